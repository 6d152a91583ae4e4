// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The similar pages of one result row, opened by a double-click on the row;
// its title names the segment and Esc closes it. It follows its row and the
// verified sources of the check on screen as they change, and closes when
// another check is on screen.
// It remembers its screen position between openings in a small file in the
// user's own temporary folder.

#include <QWidget>
#include <memory>

#include "check/Finding.h"
#include "check/ResultList.h"
#include "common/Text.h"
#include "sources/Verify.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace tallowin::app {

class CheckController;

inline constexpr int kDetailsWidth = 478;
inline constexpr int kDetailsHeight = 302;

// Full path of the position file.
common::Text DetailsPositionFile();

// The position stored in the file, when it passes the screen test.
struct StoredPosition {
    bool valid = false;
    int left = 0;
    int top = 0;
};
StoredPosition ParseStoredPosition(const common::Text& content, int screenWidth, int screenHeight);

// Each engine's search of a segment, a line each: "搜狗微信：1 个相似网页（今天检索）",
// "搜狗微信：未能检索，需要安全验证".
QString SearchesLine(const check::SegmentFinding& finding);

class DetailsWindow : public QWidget {
    Q_OBJECT

public:
    // Shows row `row` of the controller's findings and places itself; with
    // sources verified, each page shows its share of the article. The
    // controller must outlive the window.
    DetailsWindow(QWidget* owner, const CheckController& controller, int row);
    ~DetailsWindow() override;

    // Shows the row (null when none is selected) and places itself. The row's
    // finding, when given, tells each page's title, site and real address;
    // without one the pages are the addresses of column 0.
    void OnDetailsWindowCreated(const check::ResultRow* row, const check::SegmentFinding* finding);
    void OnSimilarPageDoubleClicked();
    void OnOpenComparisonClicked();
    void OnDetailsWindowDestroying();

    QGroupBox* 分组框1 = nullptr;
    QTableWidget* 超级列表框1 = nullptr;
    QPushButton* 按钮1 = nullptr;
    // Shown over the list when the segment has no similar page.
    QLabel* 标签_无网页 = nullptr;
    // Each engine's search of the segment: what it found, when, or why it could not.
    QLabel* 标签_检索 = nullptr;

    // Columns of 超级列表框1.
    static constexpr int kColumnTitle = 1;
    static constexpr int kColumnSite = 2;
    static constexpr int kColumnAddress = 3;
    // Shown beside the number.
    static constexpr int kColumnShare = 4;
    // The engine that found the page, shown after its title.
    static constexpr int kColumnEngine = 5;
    static constexpr int kColumns = 6;

private:
    // The row's pages and the window's title.
    void ShowRow(const check::ResultRow* row, const check::SegmentFinding* finding);
    // The row and the sources as the controller has them now.
    void Refill();
    void AddPage(const check::FoundPage& page);
    // What the empty list says of segment `number`: that the engine found no
    // page, and which verified source holds some of it after all.
    QString NoPageText(int number) const;

    const CheckController& controller_;
    int row_;
    bool saved_ = false;
    std::shared_ptr<const sources::SourcesReport> sources_;
};

}  // namespace tallowin::app
