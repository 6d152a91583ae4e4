// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The similar pages of one result row, opened by a double-click on the row;
// its title names the segment and Esc closes it.
// It remembers its screen position between openings in a small file in the
// user's own temporary folder.

#include <QWidget>
#include "check/Finding.h"
#include "check/ResultList.h"
#include "common/Text.h"
#include "sources/Verify.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace tallowin::app {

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

class DetailsWindow : public QWidget {
public:
    // Shows the selected row (null when none is selected) and places itself.
    // The row's finding, when given, tells each page's title, site and real
    // address; without one the pages are the addresses of column 0. With the
    // verified sources, each page shows its share of the article.
    DetailsWindow(QWidget* owner, const check::ResultRow* row,
                  const check::SegmentFinding* finding = nullptr,
                  const sources::SourcesReport* sources = nullptr);
    ~DetailsWindow() override;

    void OnDetailsWindowCreated(const check::ResultRow* row, const check::SegmentFinding* finding);
    void OnSimilarPageDoubleClicked();
    void OnOpenComparisonClicked();
    void OnDetailsWindowDestroying();

    QGroupBox* 分组框1 = nullptr;
    QTableWidget* 超级列表框1 = nullptr;
    QPushButton* 按钮1 = nullptr;
    // Shown over the list when the segment has no similar page.
    QLabel* 标签_无网页 = nullptr;

    // Columns of 超级列表框1.
    static constexpr int kColumnTitle = 1;
    static constexpr int kColumnSite = 2;
    static constexpr int kColumnAddress = 3;
    // Shown beside the number.
    static constexpr int kColumnShare = 4;

private:
    void AddPage(const check::FoundPage& page);

    bool saved_ = false;
    const sources::SourcesReport* sources_ = nullptr;  // while the window is filled
};

}  // namespace tallowin::app
