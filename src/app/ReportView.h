// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The report tab: the summary, the article with each passage tinted by its
// state (a click on a passage names its segment), the legend and the export
// button.

#include <QWidget>
#include <vector>

#include "check/Finding.h"

class QPushButton;
class QTextBrowser;
class QLabel;

namespace tallowin::app {

class ReportView : public QWidget {
    Q_OBJECT

public:
    explicit ReportView(QWidget* parent = nullptr);

    void ShowFindings(const std::vector<check::SegmentFinding>& findings);
    void Clear();

    QLabel* 标签_图例 = nullptr;
    QPushButton* 按钮_导出报告 = nullptr;
    QTextBrowser* 报告框 = nullptr;

signals:
    void segmentClicked(int number);
    void exportRequested();
};

}  // namespace tallowin::app
