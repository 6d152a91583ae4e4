// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The report tab: the summary, the article in its paragraphs with each
// passage tinted by its state and numbered where it begins (a click on a
// passage names its segment), the legend and the export button. It follows
// the check on screen, its findings and verified sources, itself.

#include <QString>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

#include "check/Finding.h"
#include "sources/Verify.h"

class QPushButton;
class QTextBrowser;
class QLabel;

namespace tallowin::app {

class CheckController;

class ReportView : public QWidget {
    Q_OBJECT

public:
    explicit ReportView(QWidget* parent = nullptr);

    // Shows the check on screen of `controller` from now on, as it changes
    // (the controller must outlive the view).
    void Follow(const CheckController& controller);

    // The article (line breaks "\n" or "\r\n") is laid out in its own
    // paragraphs when the findings are its segments; otherwise the passages
    // follow one another. Until `final`, only the segments a run has ended show.
    // With the verified sources, each passage names its sources and their shares.
    void ShowFindings(const std::vector<check::SegmentFinding>& findings,
                      const QString& article = {}, bool final = true,
                      const sources::SourcesReport* sources = nullptr);
    void Clear();

    QLabel* 标签_图例 = nullptr;
    QPushButton* 按钮_导出报告 = nullptr;
    QTextBrowser* 报告框 = nullptr;

signals:
    void segmentClicked(int number);
    // A passage's source was clicked: its place in the sources' report.
    void sourceClicked(int index);
    void exportRequested();

private:
    // Lays the findings followed out again.
    void Show();

    const CheckController* controller_ = nullptr;
    // The sources last laid out: a verification's progress changes nothing here.
    std::shared_ptr<const sources::SourcesReport> shownSources_;
    // Gathers the updates of a very long article a moment first: each lays the
    // whole article out again.
    QTimer pending_;
};

}  // namespace tallowin::app
