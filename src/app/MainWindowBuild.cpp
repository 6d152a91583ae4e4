// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's controls, their layout and its commands: how the window
// is put together, apart from how it follows a run.
#include "app/MainWindow.h"


#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "app/ActionButton.h"
#include "app/ArticleEdit.h"
#include "app/CheckController.h"
#include "app/DetailsWindow.h"
#include "app/ExcludedSitesDialog.h"
#include "app/Globals.h"
#include "app/HistoryDialog.h"
#include "app/ReportFile.h"
#include "app/ReportView.h"
#include "app/SegmentResultsModel.h"
#include "app/SourceVerification.h"
#include "app/SourcesView.h"
#include "check/ResultList.h"
#include "desktop/BrowserEngine.h"
#include "desktop/History.h"
#include "desktop/Settings.h"
#include "history/Store.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "platform/QtText.h"
#include "platform/Shell.h"
#include "platform/Windows.h"
#include "report/Report.h"
#include "support/BrowserControl.h"
#include "support/BrowserDocument.h"
#include "update/UpdateCheck.h"
#include "app/Captions.h"

namespace tallowin::app {

using platform_gui::FromQString;
using platform_gui::ToQString;

namespace {

// The document reader of the process, as the run reads pages through it.
// Looked up at every call: the globals may be made anew meanwhile.
class SearchDocumentAdapter final : public check::PageDocument {
public:
    // Builds a new adapter around whatever SearchDocument holds at this moment and forwards the
    // window handle to it. A reader replaced between two calls is therefore the one used, and the
    // result is whatever that adapter's Bind reports.
    bool Bind(std::uint32_t handle) override {
        return desktop::DocumentAdapter(SearchDocument.get()).Bind(handle);
    }
    // Uses the same per-call lookup as Bind, so the markup comes from the reader SearchDocument
    // holds when this is called.
    common::Text GetOuterHtml() override {
        return desktop::DocumentAdapter(SearchDocument.get()).GetOuterHtml();
    }
};

// The constructor centres the window at this size and resizes it to it once; being in an unnamed
// namespace, nothing outside this file reads these two values.
constexpr int kDesignWidth = 939;
constexpr int kDesignHeight = 622;

// The client area: the controls are laid out over it, below the menu bar.
class ClientArea final : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
    // Set by BuildControls to call LayoutMainWindow. While empty, a resize gets only the base
    // handling.
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // Runs after every resize of the client area, not of the whole window, so the layout works
        // from the space below the menu bar.
        if (onResize) onResize();
    }
};

// Creates the widget as a child of parent, gives it its object name and places it at rect in the
// parent's coordinates. Many controls start with a width or height of 0, and LayoutMainWindow
// sizes them later.
template <typename W>
W* Make(QWidget* parent, const QString& name, QRect rect) {
    W* widget = new W(parent);
    widget->setObjectName(name);
    widget->setGeometry(rect);
    return widget;
}

}  // namespace

// Left and right panes are in client coordinates; article and result are relative to the left
// group box, and info to the right one. For cw=1024, ch=600: left is (8,16,540,568) and right is
// x=8+540+8=556 with width 460, ending at 1016. Article is (16,48,508,144), result is
// (16,296,508,568-296-16=256) and info is (16,16,428,536). Nothing here clamps, so a cw under 484
// gives negative widths.
MainWindowLayout ComputeMainWindowLayout(int cw, int ch) {
    MainWindowLayout l;
    l.left = QRect(8, 16, cw - 484, ch - 32);
    l.right = QRect(l.left.left() + l.left.width() + 8, 16, 460, ch - 32);
    l.article = QRect(16, 48, l.left.width() - 2 * 16, 144);
    l.result = QRect(16, 296, l.left.width() - 2 * 16, l.left.height() - 296 - 16);
    l.info = QRect(16, 16, l.right.width() - 2 * 16, l.right.height() - 2 * 16);
    // Whatever the number column (40) leaves is shared by three columns, minus 20 each. For a
    // result width of 508 that gives (508-40)/3-20 = 156-20 = 136, truncated toward zero.
    l.resultColumnWidth = static_cast<int>((l.result.width() - 40) / 3.0 - 20);
    return l;
}

// The window's own engines: Chromium in 超文本浏览框_baidu for Baidu, in a
// browser of its own beside it for each other engine once a check asks it.
struct MainWindow::OwnEngines {
    // Members are built in declaration order, so document exists before engines is given a
    // reference to it, and it is destroyed after them; swapping the two declarations would hand
    // the engines an unbuilt object.
    explicit OwnEngines(desktop::DesktopEngines::Setup setup) : engines(std::move(setup), document) {}
    SearchDocumentAdapter document;
    desktop::DesktopEngines engines;
};

MainWindow::MainWindow(MainWindowSettings settings, const checkrun::Engines* engines)
    : settings_(std::move(settings)) {
    setObjectName(u"MainWindow"_qs);
    setWindowTitle(u"Tallowin  "_qs + QString::fromLatin1(common::kVersionNumber));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // The handle is stored in window_ and made the owner of message boxes before any control is
    // built, so dialogs raised during construction already have an owner.
    window_ = platform_gui::CreateWindow("MainWindow", 0, {}, this);
    platform::SetMessageBoxOwner(window_);

    // Has to run before the engine setup below, which needs 分组框1 as the browsers' parent and
    // 超文本浏览框_baidu, both made here.
    BuildControls(engines == nullptr);
    if (engines == nullptr) {
        desktop::DesktopEngines::Setup setup;
        setup.owner = this;
        setup.browserParent = 分组框1;
        // Captured by value after BuildControls has filled in an empty folder, so the default
        // applies here too. Each engine gets the folder, a '-' and its id, e.g.
        // ".../search-browser" with "-" and the id appended.
        setup.profileFolder = [folder = settings_.searchProfileFolder](const check::Engine& engine) {
            return folder + u'-' + QString::fromUtf8(engine.id.data(), static_cast<qsizetype>(engine.id.size()));
        };
        setup.hosts = settings_.engineHosts;
        // Written after the copy of engineHosts, so searchHost wins over any "baidu" entry there.
        setup.hosts["baidu"] = settings_.searchHost;
        setup.baidu = 超文本浏览框_baidu;
        // Each browser the engines make later gets the same status-text hookup that Baidu's gets
        // in BuildControls.
        setup.made = [this](const check::Engine&, support::BrowserControl& browser) {
            connect(&browser, &support::BrowserControl::StatusTextChanged, this,
                    [this, &browser] { ShowStatusText(browser); });
        };
        ownEngines_ = std::make_unique<OwnEngines>(std::move(setup));
    }
    // ownEngines_ is non-null exactly when engines was null, so this dereference only happens
    // after the block above has made it.
    checkrun::Engines searched = engines != nullptr ? *engines : ownEngines_->engines.Engines();
    // An explicit storeUrl wins over desktop::StoreUrl(). The result carries the store, a team
    // pointer into that same store, the notice and whether the file stood in.
    desktop::History history =
        desktop::OpenHistory(settings_.storeUrl ? *settings_.storeUrl : desktop::StoreUrl(), settings_.historyPath);
    store_ = std::move(history.store);
    team_ = history.team;
    storeNotice_ = std::move(history.notice);
    storeFellBack_ = history.fellBack;
    // Pages that need a browser get one of their own; a window given its
    // engines has no browser at all. The engines' hosts may be reached though private.
    std::vector<common::Text> hosts;
    for (const checkrun::Engine& engine : searched.engines) hosts.push_back(engine.Host());
    // The first argument is true only for a window with its own engines; the engine hosts are
    // handed to the verification as well.
    verification_ = new SourceVerification(engines == nullptr, hosts, this);
    // store_.get() is null when the history could not be opened; the road gets that null as it is.
    controller_ = new CheckController(checkrun::Road(std::move(searched), {store_.get(), verification_, team_}),
                                      verification_, this);
    model_ = new SegmentResultsModel(*controller_, this);
    超级列表框_result->setModel(model_);
    // Column 0 is both hidden and given width 0; column 1 is the number column, and columns 2 up
    // to check::kResultColumns start at 50 until fitted.
    超级列表框_result->setColumnWidth(0, 0);
    超级列表框_result->setColumnHidden(0, true);
    超级列表框_result->setColumnWidth(1, kNumberColumnWidth);
    for (int c = 2; c < check::kResultColumns; ++c) 超级列表框_result->setColumnWidth(c, 50);
    // Must follow setModel: BuildActions connects to the table's selectionModel(), which setModel
    // replaces, so an earlier connection would watch a selection model that is no longer used.
    BuildActions();
    // The views follow the controller before ShowSummary and UpdateActions, so the first summary
    // and enabled states already come from the controller.
    报告页->Follow(*controller_);
    来源页->Follow(*controller_);
    FollowController();
    ShowSummary();
    UpdateActions();

    // Centred at its design size; the design width is below the minimum, so
    // the first size change widens the window, keeping its left edge.
    const platform::ScreenSize screen = platform::PrimaryScreenSize();
    // Integer centring: on a 1920x1080 screen the window goes to (490, 229).
    move((screen.width - kDesignWidth) / 2, (screen.height - kDesignHeight) / 2);
    resize(kDesignWidth, kDesignHeight);
    // Lays the controls out for the current client size right away, without waiting for a resize
    // event.
    LayoutMainWindow();
}

// details_ is a QPointer and reads null once the details window is gone, so only a live one is
// deleted; deleting null does nothing.
MainWindow::~MainWindow() { delete details_; }

void MainWindow::BuildControls(bool ownBrowsers) {
    auto* client = new ClientArea(this);
    client->setObjectName(u"client"_qs);
    client->onResize = [this] { LayoutMainWindow(); };
    client_ = client;
    setCentralWidget(client_);
    const QFont font14 = YaHei(14);

    // Fixed design coordinates; unlike the panes, these controls are not moved by
    // LayoutMainWindow's rectangles.
    标签2 = Make<QLabel>(client_, u"标签2"_qs, {0, 0, 832, 16});
    标签2->setText(u"标签"_qs);
    QFont font10;
    font10.setPixelSize(10);
    标签2->setFont(font10);

    // At y=-136 the box sits above the client area; it also becomes the parent of the other
    // engines' browsers through setup.browserParent.
    分组框1 = Make<QGroupBox>(client_, u"分组框1"_qs, {640, -136, 112, 72});
    分组框1->setTitle(u"check_baidu"_qs);
    if (ownBrowsers) {
        // Written back into settings_, so both this browser and the per-engine folders built in
        // the constructor use the default.
        if (settings_.searchProfileFolder.isEmpty()) {
            settings_.searchProfileFolder =
                QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                u"/search-browser"_qs;
        }
        超文本浏览框_baidu = new support::BrowserControl(
            分组框1, "http://" + settings_.searchHost + "/", settings_.searchProfileFolder);
        超文本浏览框_baidu->setObjectName(u"超文本浏览框_baidu"_qs);
        超文本浏览框_baidu->MoveAndSize(8, 16, 96, 48);
        connect(超文本浏览框_baidu, &support::BrowserControl::StatusTextChanged, this,
                [this] { ShowStatusText(*超文本浏览框_baidu); });
    }

    分组框_left = Make<QGroupBox>(client_, u"分组框_left"_qs, {});
    标签1 = Make<QLabel>(分组框_left, u"标签1"_qs, {16, 16, 232, 24});
    标签1->setText(u"将整片文章粘贴与此："_qs);
    // Width 0 until the layout gives it the article rectangle; LoadArticleFile's result is ignored
    // here because it tells the user itself.
    article_ = Make<ArticleEdit>(分组框_left, u"编辑框_article"_qs, {16, 48, 0, 144});
    article_->onFile = [this](const QString& file) { LoadArticleFile(file); };
    编辑框_article = article_;
    编辑框_article->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    编辑框_article->setFrameShape(QFrame::StyledPanel);
    编辑框_article->setFrameShadow(QFrame::Sunken);
    编辑框_article->setStyleSheet(u"QPlainTextEdit { color: black; background: white; }"_qs);
    标签_分段数量 = Make<QLabel>(分组框_left, u"标签_分段数量"_qs, {16, 208, 104, 24});
    标签_文章原创度 = Make<QLabel>(分组框_left, u"标签_文章原创度"_qs, {136, 208, 120, 24});
    标签_相似数 = Make<QLabel>(分组框_left, u"标签_相似数"_qs, {272, 208, 232, 24});
    // In the room between the figures and the buttons.
    标签_核对结论 = Make<QLabel>(分组框_left, u"标签_核对结论"_qs, {16, 231, 0, 16});
    标签_核对结论->setTextFormat(Qt::PlainText);
    标签_核对结论->setStyleSheet(u"QLabel { color: #8b0000; }"_qs);
    标签_核对结论->hide();
    按钮2 = Make<ActionButton>(分组框_left, u"按钮2"_qs, {16, 247, 80, 32});
    按钮3 = Make<ActionButton>(分组框_left, u"按钮3"_qs, {120, 247, 80, 32});
    按钮3->setText(u"重 置"_qs);
    按钮4 = Make<ActionButton>(分组框_left, u"按钮4"_qs, {224, 247, 80, 32});
    按钮_排除网站 = Make<ActionButton>(分组框_left, u"按钮_排除网站"_qs, {328, 247, 96, 32});
    // Placed over 标签_文章原创度 at the same x and y, and hidden until a run shows it.
    进度条_check = Make<QProgressBar>(分组框_left, u"进度条_check"_qs, {136, 208, 0, 24});
    进度条_check->setTextVisible(true);
    进度条_check->setAlignment(Qt::AlignCenter);
    进度条_check->hide();

    超级列表框_result = Make<QTableView>(分组框_left, u"超级列表框_result"_qs, {16, 296, 0, 0});
    超级列表框_result->verticalHeader()->hide();
    超级列表框_result->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    超级列表框_result->horizontalHeader()->setMinimumSectionSize(0);
    超级列表框_result->horizontalHeader()->setStretchLastSection(false);
    超级列表框_result->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    超级列表框_result->setSelectionBehavior(QAbstractItemView::SelectRows);
    超级列表框_result->setSelectionMode(QAbstractItemView::SingleSelection);
    超级列表框_result->setEditTriggers(QAbstractItemView::NoEditTriggers);
    超级列表框_result->setSortingEnabled(false);
    超级列表框_result->setShowGrid(true);
    超级列表框_result->setWordWrap(false);
    {
        // The selection stays visible when the list has no focus.
        QPalette palette = 超级列表框_result->palette();
        // Copies the active highlight colours into the inactive group, so a selected row keeps the
        // same look without focus.
        palette.setColor(QPalette::Inactive, QPalette::Highlight,
                         palette.color(QPalette::Active, QPalette::Highlight));
        palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                         palette.color(QPalette::Active, QPalette::HighlightedText));
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Text, Qt::black);
        超级列表框_result->setPalette(palette);
    }

    // 标签2 keeps its 10-pixel font and 标签_核对结论 its default one; they are left out of this list.
    for (QWidget* w : std::initializer_list<QWidget*>{
             按钮2, 按钮3, 按钮4, 按钮_排除网站, 标签1, 标签_分段数量, 标签_文章原创度, 标签_相似数,
             进度条_check, 编辑框_article, 超级列表框_result}) {
        w->setFont(font14);
    }

    分组框_right = Make<QGroupBox>(client_, u"分组框_right"_qs, {});
    选项卡_right = Make<QTabWidget>(分组框_right, u"选项卡_right"_qs, {16, 16, 0, 0});
    // Parentless until addTab takes it; without own browsers the information tab stays an empty
    // page.
    auto* infoPage = new QWidget;
    auto* infoLayout = new QVBoxLayout(infoPage);
    infoLayout->setContentsMargins(0, 0, 0, 0);
    if (ownBrowsers) {
        超文本浏览框_info =
            new support::BrowserControl(infoPage, "http://" + settings_.infoHost + "/page");
        超文本浏览框_info->setObjectName(u"超文本浏览框_info"_qs);
        infoLayout->addWidget(超文本浏览框_info->Widget());
    }
    选项卡_right->addTab(infoPage, u"信息"_qs);
    报告页 = new ReportView;
    报告页->setObjectName(u"报告页"_qs);
    // 报告框 and 按钮_导出报告 are the report view's own members, aliased here.
    报告框 = 报告页->报告框;
    报告框->setFont(font14);
    按钮_导出报告 = 报告页->按钮_导出报告;
    选项卡_right->addTab(报告页, u"检查报告"_qs);
    来源页 = new SourcesView;
    来源页->setObjectName(u"来源页"_qs);
    选项卡_right->addTab(来源页, u"来源"_qs);

    // Ticks once a second while running; this only sets the interval and the handler.
    progressTicker_.setInterval(1000);
    connect(&progressTicker_, &QTimer::timeout, this, [this] { ShowProgressLine(); });
    connect(报告页, &ReportView::exportRequested, this, [this] { ExportReportWithDialog(); });
    connect(报告页, &ReportView::sourceClicked, this, [this](int index) {
        // Switches to the sources tab first, so the selection is made on the visible page.
        选项卡_right->setCurrentWidget(来源页);
        来源页->SelectSource(index);
    });
    connect(报告页, &ReportView::segmentClicked, this,
            [this](int number) { ShowReportSegment(number); });
    connect(编辑框_article, &QPlainTextEdit::textChanged, this, [this] {
        // While settingArticle_ is set, a change counts as the window's own: the file name and the
        // reset that can be undone are kept.
        if (settingArticle_) return;
        articleFile_.clear();
        // Once the user writes again, Ctrl+Z is the box's own undo.
        controller_->ForgetReset();
    });
    // The box takes Ctrl+Z for itself; right after a reset it means the reset.
    编辑框_article->installEventFilter(this);
    // A double-click opens the details for the selected row, the same as 动作_详情.
    connect(超级列表框_result, &QTableView::doubleClicked, this, [this] { OpenDetailsWindow(); });
    超级列表框_result->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(超级列表框_result, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ShowResultMenu(at); });
}

// An empty handler makes an action with no triggered connection. The engine actions below use this
// and connect their own bool-taking slot.
void MainWindow::BuildActions() {
    const auto make = [this](const QString& name, const QString& text,
                             const QList<QKeySequence>& keys, std::function<void()> handler) {
        auto* action = new QAction(text, this);
        action->setObjectName(name);
        action->setShortcuts(keys);
        if (handler) connect(action, &QAction::triggered, this, std::move(handler));
        // Shortcuts work wherever the focus is in the window.
        addAction(action);
        return action;
    };
    动作_打开 = make(u"动作_打开"_qs, u"打开文章…"_qs, {QKeySequence::Open},
                     [this] { OpenArticleWithDialog(); });
    动作_导出 = make(u"动作_导出"_qs, u"导出报告…"_qs, {QKeySequence::Save},
                     [this] { ExportReportWithDialog(); });
    // Both Return and Enter (the keypad key) run the check with Ctrl.
    动作_检查 =
        make(u"动作_检查"_qs, u"检查原创度"_qs,
             {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)},
             [this] { RunCheck(); });
    动作_停止 = make(u"动作_停止"_qs, u"停止检查"_qs, {QKeySequence(Qt::Key_Escape)},
                     [this] { StopCheck(); });
    动作_重置 = make(u"动作_重置"_qs, u"重置"_qs, {}, [this] { OnResetClicked(); });
    // Shares the Undo shortcut with the article box; the event filter installed on the box decides
    // which one a Ctrl+Z goes to.
    动作_撤销重置 =
        make(u"动作_撤销重置"_qs, u"撤销重置"_qs, {QKeySequence::Undo}, [this] { UndoReset(); });
    动作_重新检索 = make(u"动作_重新检索"_qs, u"重新检索"_qs, {}, [this] { RecheckSelectedRow(); });
    动作_详情 = make(u"动作_详情"_qs, u"查看相似网页"_qs, {}, [this] { OpenDetailsWindow(); });
    动作_打开页面文件夹 = make(u"动作_打开页面文件夹"_qs, u"打开页面文件夹"_qs, {},
                              [this] { ShowKeptPage(); });
    动作_排除网站 = make(u"动作_排除网站"_qs, u"排除网站…"_qs, {},
                        [this] { OpenExcludedSitesDialog(); });
    动作_排除网站->setToolTip(u"自己网站上的网页不计为相似"_qs);
    动作_伪原创 = make(u"动作_伪原创"_qs, u"伪原创处理"_qs, {}, [this] { OnRewriteClicked(); });
    动作_全部重新检索 = make(u"动作_全部重新检索"_qs, u"全部重新检索"_qs, {}, [this] { RecheckAll(); });
    动作_历史 = make(u"动作_历史"_qs, u"历史记录…"_qs, {QKeySequence(Qt::CTRL | Qt::Key_H)},
                    [this] { OpenHistoryDialog(); });
    动作_核对来源 = make(u"动作_核对来源"_qs, u"核对来源"_qs, {}, [this] { VerifySources(); });
    动作_核对来源->setToolTip(u"打开每个相似网页，与文章逐字比对"_qs);
    动作_停止核对 = make(u"动作_停止核对"_qs, u"停止核对"_qs, {}, [this] { controller_->StopSources(); });
    动作_检查后核对来源 = make(u"动作_检查后核对来源"_qs, u"检查后自动核对来源"_qs, {}, [this] {
        // triggered fires after the check state has changed, so isChecked() is the new value saved
        // to the settings.
        desktop::SetVerifiesAfterRun(动作_检查后核对来源->isChecked());
    });
    动作_检查后核对来源->setCheckable(true);
    // setChecked does not emit triggered, so loading the saved value does not write it back.
    动作_检查后核对来源->setChecked(desktop::VerifiesAfterRun());

    QMenu* file = menuBar()->addMenu(u"文件(&F)"_qs);
    file->addAction(动作_打开);
    file->addAction(动作_导出);
    file->addSeparator();
    file->addAction(动作_历史);
    QMenu* check = menuBar()->addMenu(u"检查(&C)"_qs);
    check->addAction(动作_检查);
    check->addAction(动作_全部重新检索);
    check->addAction(动作_停止);
    check->addAction(动作_重置);
    check->addAction(动作_撤销重置);
    check->addSeparator();
    check->addAction(动作_重新检索);
    check->addAction(动作_详情);
    check->addAction(动作_核对来源);
    check->addAction(动作_检查后核对来源);
    check->addSeparator();
    // Which engines a check asks: the first every segment, each further one
    // where those before it found no similar page, unless every one is to
    // search every segment.
    菜单_搜索引擎 = check->addMenu(u"搜索引擎"_qs);
    菜单_搜索引擎->setObjectName(u"菜单_搜索引擎"_qs);
    for (const check::Engine* engine : check::Engines()) {
        // The id is copied into a std::string so that the lambda below owns its own copy.
        const std::string id(engine->id);
        QAction* action = make(u"动作_引擎_"_qs + QString::fromStdString(id), ToQString(engine->name), {}, {});
        action->setCheckable(true);
        // triggered passes the new checked state, so each click turns that engine on or off in the
        // controller.
        connect(action, &QAction::triggered, this, [this, id](bool on) { controller_->ChooseEngine(id, on); });
        菜单_搜索引擎->addAction(action);
    }
    菜单_搜索引擎->addSeparator();
    动作_每个引擎全部检索 = make(u"动作_每个引擎全部检索"_qs, u"每个引擎检索全部分段"_qs, {}, {});
    动作_每个引擎全部检索->setCheckable(true);
    动作_每个引擎全部检索->setToolTip(u"不勾选时，后面的引擎只检索前面的引擎没有找到相似网页的分段"_qs);
    connect(动作_每个引擎全部检索, &QAction::triggered, this, [this](bool on) { controller_->SetEverySegment(on); });
    菜单_搜索引擎->addAction(动作_每个引擎全部检索);
    check->addSeparator();
    check->addAction(动作_排除网站);

    // Any selection change refreshes the enabled states, since commands like 重新检索 depend on the
    // selected row.
    connect(超级列表框_result->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { UpdateActions(); });

    // Called after every engine action exists, so each one's check mark can be set from the
    // controller.
    ShowEngines();
    // Buttons are bound only now because the actions they show are created above.
    按钮2->SetAction(动作_检查);
    按钮3->SetAction(动作_重置, true);
    按钮4->SetAction(动作_伪原创);
    按钮_排除网站->SetAction(动作_排除网站);
    来源页->SetActions(动作_核对来源, 动作_停止核对);

    标签_历史 = new QLabel(menuBar());
    标签_历史->setObjectName(u"标签_历史"_qs);
    标签_历史->setText(u"历史记录没有保存"_qs);
    标签_历史->setStyleSheet(u"QLabel { color: #b00000; padding: 0 8px; }"_qs);
    menuBar()->setCornerWidget(标签_历史);
    // The corner label shows when no store was opened, carrying the notice's message.
    ShowSavingNotice(store_ != nullptr, QString::fromStdString(storeNotice_.message));

    // Findings kept while the team's server was away are written once it is back, run or no run.
    teamFlush_.setInterval(10000);
    // Every 10 seconds: skipped with no team store, nothing pending or a run going on; a
    // successful flush clears the saving notice.
    connect(&teamFlush_, &QTimer::timeout, this, [this] {
        if (team_ == nullptr || team_->Pending() == 0 || IsCheckRunning()) return;
        if (team_->Flush()) ShowSavingNotice(true, {});
    });
    // The timer only runs when the history is the team's store.
    if (team_ != nullptr) teamFlush_.start();
}

}  // namespace tallowin::app

#include "MainWindowBuild.moc"
