// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The only top-level window: the article, the check and reset buttons, the
// result list, the summary labels, the information panel and, above the
// client area where nobody sees it, the search browser the check drives.

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "check/CheckRun.h"
#include "check/ResultList.h"
#include "common/BuildConstants.h"
#include "common/Text.h"

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTextBrowser;

namespace tallowin::support {
class BrowserControl;
}

namespace tallowin::app {

class DetailsWindow;
class ExcludedSitesDialog;

// The hosts the window talks to; the build constants unless a test points
// the window at a local stand-in.
struct MainWindowSettings {
    common::Text searchHost = common::kSearchHost;
    common::Text infoHost = common::kInfoHost;
    common::Text updateHost = common::kUpdateHost;
    // Where the search browser keeps its cookies; the user's data folder when empty.
    QString searchProfileFolder = {};
};

// The rectangles LayoutMainWindow gives for a client area of cw x ch.
struct MainWindowLayout {
    QRect left, right, article, result, info;
    int resultColumnWidth = 0;  // columns 2 to 4
};
MainWindowLayout ComputeMainWindowLayout(int cw, int ch);

inline constexpr int kMinimumWidth = 1024;
inline constexpr int kMinimumHeight = 600;

class MainWindow : public QWidget {
public:
    explicit MainWindow(MainWindowSettings settings = {});
    ~MainWindow() override;

    // Handlers.
    void OnMainWindowCreated();
    void OnSizeChanged();
    [[noreturn]] void OnCloseRequested();
    void RunCheck();
    void OnResetClicked();
    void OnRewriteClicked();
    void OnStatusTextChanged();
    void OpenDetailsWindow();
    // Searches the selected row again once a run is over ("重新检索").
    void RecheckSelectedRow();
    void ShowResultMenu(const QPoint& at);
    // Ends the running check after the page it waits for ("停止检查", Esc).
    void StopCheck();
    // Opens the list of the user's own sites; saved when accepted.
    ExcludedSitesDialog* OpenExcludedSitesDialog();
    // Writes the last run's report to `path`: CSV or JSON by the file's suffix,
    // HTML otherwise. False, after telling the user, when it cannot be written.
    bool ExportReport(const QString& path);
    // "导出报告…": asks for the file, then ExportReport.
    void ExportReportWithDialog();
    // Replaces the article with a text file (UTF-8, or GBK when it is not valid
    // UTF-8), undoably. False, after telling the user, when it cannot be read;
    // the article is then left as it was.
    bool LoadArticleFile(const QString& path);
    // Ctrl+O: asks for the file, then LoadArticleFile.
    void OpenArticleWithDialog();
    // A passage of the report was clicked: its row is selected and, when it
    // has similar pages, they are listed in the details window.
    void ShowReportSegment(int number);

    void LayoutMainWindow();
    void FitResultColumns();

    bool IsCheckRunning() const { return running_; }
    check::ResultList& ResultRows() { return *rows_; }
    const std::vector<check::SegmentFinding>& Findings() const { return findings_; }
    const check::QueryPacer& Pacer() const { return pacer_; }
    DetailsWindow* OpenDetails() const;
    support::BrowserControl& SearchBrowser() const { return *超文本浏览框_baidu; }
    std::uint32_t WindowHandle() const { return window_; }

    QLabel* 标签2 = nullptr;
    QGroupBox* 分组框1 = nullptr;
    support::BrowserControl* 超文本浏览框_baidu = nullptr;
    QGroupBox* 分组框_left = nullptr;
    QLabel* 标签1 = nullptr;
    QPlainTextEdit* 编辑框_article = nullptr;
    QLabel* 标签_分段数量 = nullptr;
    QLabel* 标签_文章原创度 = nullptr;
    QLabel* 标签_相似数 = nullptr;
    QPushButton* 按钮2 = nullptr;
    QPushButton* 按钮3 = nullptr;
    QPushButton* 按钮4 = nullptr;
    QTableWidget* 超级列表框_result = nullptr;
    QPushButton* 按钮_排除网站 = nullptr;
    // Over the two empty summary labels while a run goes on.
    QProgressBar* 进度条_check = nullptr;
    QGroupBox* 分组框_right = nullptr;
    // The information page and the report of the last run.
    QTabWidget* 选项卡_right = nullptr;
    support::BrowserControl* 超文本浏览框_info = nullptr;
    QTextBrowser* 报告框 = nullptr;
    QPushButton* 按钮_导出报告 = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ClearResults();
    check::CheckRunTargets RunTargets();
    // Brackets every run: the button, the progress line, then the row states
    // and the report.
    void BeginRun(int segments);
    void EndRun(check::CheckRunOutcome outcome);
    void OnRunProgress(const check::RunProgress& progress);
    void ShowProgressLine();
    void ShowRowState(int row, bool runEnded);
    void ShowReport();

    MainWindowSettings settings_;
    std::unique_ptr<check::ResultList> rows_;
    std::unique_ptr<check::Label> countLabel_, originalityLabel_, similarLabel_, statusLabel_;
    std::unique_ptr<check::SearchBrowser> browser_;
    std::unique_ptr<check::PageDocument> document_;
    std::unique_ptr<check::PageWait> wait_;
    std::unique_ptr<check::Verification> verification_;
    std::vector<check::SegmentFinding> findings_;
    std::vector<common::Text> excludedSites_;
    // The file the article came from, while it is unedited; the report names it.
    QString articleFile_;
    QString reportFile_;
    QDateTime checkedAt_;
    // The progress line between two reports of the run.
    QTimer progressTicker_;
    QElapsedTimer runClock_, sinceProgress_;
    check::RunProgress lastProgress_;
    // Kept while the tool runs: the engine remembers a fast client.
    check::QueryPacer pacer_;
    check::SteadyClock clock_;
    QPointer<DetailsWindow> details_;
    std::uint32_t window_ = 0;
    bool running_ = false;
    bool stopRequested_ = false;
    bool resetAfterStop_ = false;
    bool stopAfterPage_ = false;
};

}  // namespace tallowin::app
