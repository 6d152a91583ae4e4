// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The report tab: the summary, the article with each passage tinted by its
// state (a click on a passage names its segment), the legend and the export
// button.

#include <QWidget>
#include <vector>

#include "check/Finding.h"
#include "sources/Verify.h"

class QPushButton;
class QTextBrowser;
class QLabel;

namespace tallowin::app {

class ReportView : public QWidget {
    Q_OBJECT

public:
    explicit ReportView(QWidget* parent = nullptr);

    // With the verified sources, each passage names its sources and their shares.
    void ShowFindings(const std::vector<check::SegmentFinding>& findings,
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
};

}  // namespace tallowin::app
