// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The only top-level window: the article, the check and reset buttons, the
// result list, the summary labels, the information panel and, above the
// client area where nobody sees it, the search browser the check drives.
// A view: the controller owns the run and its findings, the model turns
// them into the list's rows, and the commands are actions whose enabled
// state follows the controller.

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ActionButton.h"
#include "check/CheckRun.h"
#include "check/Finding.h"
#include "check/QueryPacing.h"
#include "checkrun/Road.h"
#include "common/BuildConstants.h"
#include "common/Text.h"
#include "history/Result.h"

class QAction;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableView;
class QTextBrowser;

namespace tallowin::support {
class BrowserControl;
}

namespace tallowin::history {
class Store;
class TeamStore;
}

namespace tallowin::app {

class ArticleEdit;
class CheckController;
class DetailsWindow;
class ExcludedSitesDialog;
class HistoryDialog;
class ReportView;
class SegmentResultsModel;
class SourcesView;
class SourceVerification;

// The hosts the window talks to; the build constants unless a test points
// the window at a local stand-in.
struct MainWindowSettings {
    common::Text searchHost = common::kSearchHost;  // Baidu's
    common::Text infoHost = common::kInfoHost;
    common::Text updateHost = common::kUpdateHost;
    // Where the search browser keeps its cookies; the user's data folder when empty.
    QString searchProfileFolder = {};
    // The history of checks (as the file system spells it); the shared one when empty.
    std::string historyPath = {};
    // The hosts of the other engines, by id; an engine not named asks its own.
    std::map<std::string, common::Text, std::less<>> engineHosts = {};
    // The team's store (a PostgreSQL address); none: as the settings and
    // TALLOWIN_STORE say. When it cannot be had the history file stands in.
    std::optional<std::string> storeUrl = {};
};

// The rectangles LayoutMainWindow gives for a client area of cw x ch.
struct MainWindowLayout {
    QRect left, right, article, result, info;
    int resultColumnWidth = 0;  // columns 2 to 4
};
MainWindowLayout ComputeMainWindowLayout(int cw, int ch);

inline constexpr int kMinimumWidth = 1024;
// The result list's number column, wider only for the mark of a row taken over.
inline constexpr int kNumberColumnWidth = 40;
inline constexpr int kMinimumHeight = 600;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // Without engines the window makes its own: a hidden search browser per
    // engine (Baidu's at once, the others' when a check first asks them) with
    // the process's document reader, its verification window and pacer, the
    // paced wait and the steady clock. Given them (they must outlive the
    // window), runs drive those and the window makes no web view at all,
    // neither the search browsers nor the information page.
    explicit MainWindow(MainWindowSettings settings = {}, const checkrun::Engines* engines = nullptr);
    ~MainWindow() override;

    // Handlers.
    void OnMainWindowCreated();
    void OnSizeChanged();
    [[noreturn]] void OnCloseRequested();
    void RunCheck();
    void OnResetClicked();
    // Ctrl+Z after "重 置": the article and the results it cleared come back,
    // until the article is edited or a new run starts.
    void UndoReset();
    void OnRewriteClicked();
    // The search browser's status text in the status strip, unless the run
    // waits for a person; Baidu's, or the browser's that changed it.
    void OnStatusTextChanged();
    void ShowStatusText(const support::BrowserControl& browser);
    void OpenDetailsWindow();
    // Searches the selected row again once a run is over ("重新检索").
    void RecheckSelectedRow();
    void ShowResultMenu(const QPoint& at);
    // Ends the running check after the page it waits for ("停止检查", Esc).
    void StopCheck();
    // Opens the list of the user's own sites; saved when accepted.
    ExcludedSitesDialog* OpenExcludedSitesDialog();
    // Writes the last run's report to `path`: CSV or JSON by the file's suffix,
    // HTML otherwise; the status strip says where it went. False, after
    // telling the user, when it cannot be written.
    bool ExportReport(const QString& path);
    // Where the export dialog starts: the user's documents folder (home when
    // there is none), named after the article's first words and the date.
    QString DefaultReportPath() const;
    // "导出报告…": asks for the file, then ExportReport.
    void ExportReportWithDialog();
    // Replaces the article with a text file (UTF-8, or GBK when it is not valid
    // UTF-8), undoably. False, after telling the user, when it cannot be read;
    // the article is then left as it was.
    bool LoadArticleFile(const QString& path);
    // Ctrl+O: asks for the file, then LoadArticleFile.
    void OpenArticleWithDialog();
    // "核对来源": fetches the last run's similar pages and compares them with
    // the article, in the background; the 来源 tab shows them.
    void VerifySources();
    SourceVerification& Verification() const { return *verification_; }

    // A passage of the report was clicked: its row is selected and, when it
    // has similar pages, they are listed in the details window.
    void ShowReportSegment(int number);
    // Searches the whole article again, nothing taken over ("全部重新检索").
    void RecheckAll();
    // "历史记录…" (Ctrl+H): the past checks.
    HistoryDialog* OpenHistoryDialog();
    // Shows a check of the history: its article, rows and report, without a
    // query. False, after telling the user, when it cannot be read.
    bool OpenCheck(std::int64_t checkId);
    // At start-up: tells what opening the history found, then offers the
    // check a closed window, a crash or a kill cut short.
    void StartHistory();

    void LayoutMainWindow();
    void FitResultColumns();
    // Widens the number column so that a marked row shows its number too.
    void FitNumberColumn();

    bool IsCheckRunning() const;
    CheckController& Controller() const { return *controller_; }
    SegmentResultsModel& Results() const { return *model_; }
    const std::vector<check::SegmentFinding>& Findings() const;
    // The selected row of the result list, or -1.
    int SelectedRow() const;
    void SelectRow(int row);
    DetailsWindow* OpenDetails() const;
    std::uint32_t WindowHandle() const { return window_; }

    QLabel* 标签2 = nullptr;
    QGroupBox* 分组框1 = nullptr;
    // Null when the window was given its engine.
    support::BrowserControl* 超文本浏览框_baidu = nullptr;
    QGroupBox* 分组框_left = nullptr;
    QLabel* 标签1 = nullptr;
    QPlainTextEdit* 编辑框_article = nullptr;
    QLabel* 标签_分段数量 = nullptr;
    QLabel* 标签_文章原创度 = nullptr;
    QLabel* 标签_相似数 = nullptr;
    // Under the three figures once the sources are verified: the one answer
    // of the engine's highlights and the pages read; hidden before.
    QLabel* 标签_核对结论 = nullptr;
    // The buttons are views of the commands: 按钮2 shows 动作_检查, or
    // 动作_停止 while a run goes on.
    ActionButton* 按钮2 = nullptr;
    ActionButton* 按钮3 = nullptr;
    ActionButton* 按钮4 = nullptr;
    QTableView* 超级列表框_result = nullptr;
    ActionButton* 按钮_排除网站 = nullptr;
    // Over the two empty summary labels while a run goes on.
    QProgressBar* 进度条_check = nullptr;
    QGroupBox* 分组框_right = nullptr;
    // The information page and the report of the last run.
    QTabWidget* 选项卡_right = nullptr;
    // Null when the window was given its engine.
    support::BrowserControl* 超文本浏览框_info = nullptr;
    ReportView* 报告页 = nullptr;
    QTextBrowser* 报告框 = nullptr;
    QPushButton* 按钮_导出报告 = nullptr;
    SourcesView* 来源页 = nullptr;

    // The commands, in the menu bar and the result list's context menu.
    QAction* 动作_检查 = nullptr;
    QAction* 动作_停止 = nullptr;
    QAction* 动作_重置 = nullptr;
    QAction* 动作_撤销重置 = nullptr;
    QAction* 动作_打开 = nullptr;
    QAction* 动作_导出 = nullptr;
    QAction* 动作_排除网站 = nullptr;
    QAction* 动作_重新检索 = nullptr;
    QAction* 动作_打开页面文件夹 = nullptr;
    QAction* 动作_详情 = nullptr;
    QAction* 动作_全部重新检索 = nullptr;
    QAction* 动作_历史 = nullptr;
    // In the menu bar's corner while the history is not being saved.
    QLabel* 标签_历史 = nullptr;
    QAction* 动作_核对来源 = nullptr;
    QAction* 动作_停止核对 = nullptr;
    QAction* 动作_伪原创 = nullptr;
    // Checked: the sources are verified after every finished run.
    QAction* 动作_检查后核对来源 = nullptr;
    // The 搜索引擎 menu of 检查: an engine per action ("动作_引擎_" and its id),
    // checked when a check asks it, and whether every one searches every segment.
    QMenu* 菜单_搜索引擎 = nullptr;
    QAction* 动作_每个引擎全部检索 = nullptr;
    QAction* EngineAction(std::string_view id) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct OwnEngines;

    void BuildControls(bool ownBrowsers);
    void BuildActions();
    void FollowController();
    void UpdateActions();
    void ShowSummary();
    void OnArticleRunStarted(int segments);
    void OnRunEnded();
    void OnCleared();
    void ShowProgressLine();
    void ShowSavingNotice(bool saving, const QString& message);
    // Puts a check of the history in the article box.
    void ShowArticle(const std::string& article, const std::string& source);
    // The article in the box, as a run takes it.
    checkrun::Article ArticleShown() const;
    // What the status strip says of the check on screen and of its sources,
    // as the controller has them; ShowStateLine puts it there unless a run goes on.
    QString StateLine() const;
    void ShowStateLine();
    // The line of the verdicts under the three figures, as the controller has it.
    void ShowVerdict();
    void ShowWait();
    // The menu's engines as the controller has them.
    void ShowEngines();
    // The file a row's unreadable page was kept in; empty when none was.
    common::Text KeptPageOf(int row) const;
    void ShowKeptPage();
    void SetArticle(const QString& text);

    MainWindowSettings settings_;
    QWidget* client_ = nullptr;
    ArticleEdit* article_ = nullptr;  // 编辑框_article
    // Kept while the window lives: an engine remembers a fast client.
    std::unique_ptr<OwnEngines> ownEngines_;
    // The history; null when it could not be opened (storeNotice_ says why).
    std::unique_ptr<history::Store> store_;
    // The same store when it is the team's; null for the user's own file.
    history::TeamStore* team_ = nullptr;
    history::StoreError storeNotice_;
    // The team's store was asked for and could not be had: the file stands in.
    bool storeFellBack_ = false;
    // While the team's store keeps writes for a server that went away, asks it again.
    QTimer teamFlush_;
    CheckController* controller_ = nullptr;
    SegmentResultsModel* model_ = nullptr;
    SourceVerification* verification_ = nullptr;
    // The file the article came from, while it is unedited; the report names it.
    QString articleFile_;
    QString reportFile_;
    bool settingArticle_ = false;
    // The progress line between two reports of the run.
    QTimer progressTicker_;
    QElapsedTimer runClock_, sinceProgress_;
    QPointer<DetailsWindow> details_;
    std::uint32_t window_ = 0;
};

}  // namespace tallowin::app
