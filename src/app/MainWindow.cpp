// SPDX-License-Identifier: GPL-3.0-or-later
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

#include "app/ArticleEdit.h"
#include "app/CheckController.h"
#include "app/CheckRunAdapters.h"
#include "app/DetailsWindow.h"
#include "app/ExcludedSites.h"
#include "app/ExcludedSitesDialog.h"
#include "app/Globals.h"
#include "app/HistoryDialog.h"
#include "app/ReportFile.h"
#include "app/ReportView.h"
#include "app/SegmentResultsModel.h"
#include "app/WindowHistory.h"
#include "app/SourceVerification.h"
#include "app/SourcesView.h"
#include "check/ResultList.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "platform/QtText.h"
#include "platform/Shell.h"
#include "platform/Windows.h"
#include "report/Report.h"
#include "support/BrowserControl.h"
#include "support/BrowserDocument.h"
#include "update/UpdateCheck.h"

namespace tallowin::app {

using platform_gui::FromQString;
using platform_gui::ToQString;

namespace {

// The document reader of the process, as the run reads pages through it.
// Looked up at every call: the globals may be made anew meanwhile.
class SearchDocumentAdapter final : public check::PageDocument {
public:
    bool Bind(std::uint32_t handle) override {
        return DocumentAdapter(SearchDocument.get()).Bind(handle);
    }
    common::Text GetOuterHtml() override {
        return DocumentAdapter(SearchDocument.get()).GetOuterHtml();
    }
};

constexpr int kDesignWidth = 939;
constexpr int kDesignHeight = 622;

QFont YaHei(int pixels) {
    QFont font;
    // Where the Windows face is missing, a Chinese face of the desktop stands in.
    font.setFamilies({u"微软雅黑"_qs, u"Microsoft YaHei"_qs, u"WenQuanYi Micro Hei"_qs});
    font.setPixelSize(pixels);
    font.setWeight(QFont::Normal);
    return font;
}

// The client area: the controls are laid out over it, below the menu bar.
class ClientArea final : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (onResize) onResize();
    }
};

// The summary labels keep their places and widths; a caption longer than its
// label keeps its figure in view: the note in brackets goes to the tooltip
// (the status strip tells it after a run), then the face shrinks a little,
// and only then is the end elided.
constexpr int kSmallestCaptionPixels = 11;

// Up to this many segments (18,000 characters) the report is laid out anew as
// each segment ends.
constexpr int kReportUpdatedEverySegment = 500;

void FitCaption(QLabel* label, const QString& caption, const QFont& font) {
    const int room = label->contentsRect().width();
    const auto fits = [room](const QFont& f, const QString& text) {
        return QFontMetrics(f).horizontalAdvance(text) <= room;
    };
    QString shown = caption;
    QFont face = font;
    const qsizetype note = caption.indexOf(u'（');
    if (!fits(face, shown) && note > 0) shown = caption.left(note);
    while (!fits(face, shown) && face.pixelSize() > kSmallestCaptionPixels) {
        face.setPixelSize(face.pixelSize() - 1);
    }
    if (!fits(face, shown)) shown = QFontMetrics(face).elidedText(shown, Qt::ElideRight, room);
    label->setFont(face);
    label->setText(shown);
    label->setToolTip(shown == caption ? QString() : caption);
}

// What the status strip says when a run has ended: the unread segments and
// what the originality was computed from.
QString RunEndLine(check::CheckRunOutcome outcome,
                   const std::vector<check::SegmentFinding>& findings) {
    const int total = static_cast<int>(findings.size());
    const auto read = static_cast<int>(
        std::count_if(findings.begin(), findings.end(), [](const check::SegmentFinding& f) {
            return f.state == check::SegmentState::Similar ||
                   f.state == check::SegmentState::Original;
        }));
    QString line = outcome == check::CheckRunOutcome::Finished ? u"检查完成"_qs : u"检查已停止"_qs;
    if (total == 0) return line + u"：文章里没有可检查的文字"_qs;
    line += u"：共 %1 段"_qs.arg(total);
    if (read == 0) return line + u"，没有一段检索成功，无法计算原创度"_qs;
    if (read < total) {
        line += u"，%1 段未能检索（原因见该行的提示），原创度按其余 %2 段计算"_qs.arg(total - read)
                    .arg(read);
    }
    return line;
}

QString MinutesSeconds(std::int64_t ms) {
    const std::int64_t seconds = std::max<std::int64_t>(0, ms) / 1000;
    return QString::number(seconds / 60) + u':' +
           QString::number(seconds % 60).rightJustified(2, u'0');
}

template <typename W>
W* Make(QWidget* parent, const QString& name, QRect rect) {
    W* widget = new W(parent);
    widget->setObjectName(name);
    widget->setGeometry(rect);
    return widget;
}

}  // namespace

MainWindowLayout ComputeMainWindowLayout(int cw, int ch) {
    MainWindowLayout l;
    l.left = QRect(8, 16, cw - 484, ch - 32);
    l.right = QRect(l.left.left() + l.left.width() + 8, 16, 460, ch - 32);
    l.article = QRect(16, 48, l.left.width() - 2 * 16, 144);
    l.result = QRect(16, 296, l.left.width() - 2 * 16, l.left.height() - 296 - 16);
    l.info = QRect(16, 16, l.right.width() - 2 * 16, l.right.height() - 2 * 16);
    l.resultColumnWidth = static_cast<int>((l.result.width() - 40) / 3.0 - 20);
    return l;
}

// The window's own engine: Chromium in 超文本浏览框_baidu.
struct MainWindow::OwnEngine {
    OwnEngine(QWidget* owner, support::BrowserControl& control)
        : browser(control), verification(owner, control) {}
    BrowserAdapter browser;
    SearchDocumentAdapter document;
    PacedStep wait;
    check::SteadyClock clock;
    VerificationPrompt verification;

    check::RunEngine Engine() {
        return check::RunEngine{browser, document, wait, &clock, &verification};
    }
};

MainWindow::MainWindow(MainWindowSettings settings, const check::RunEngine* engine)
    : settings_(std::move(settings)) {
    setObjectName(u"MainWindow"_qs);
    setWindowTitle(u"Tallowin  "_qs + QString::fromLatin1(common::kVersionNumber));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    window_ = platform_gui::CreateWindow("MainWindow", 0, {}, this);
    platform::SetMessageBoxOwner(window_);

    BuildControls(engine == nullptr);
    if (engine == nullptr) ownEngine_ = std::make_unique<OwnEngine>(this, *超文本浏览框_baidu);
    controller_ = new CheckController(engine != nullptr ? *engine : ownEngine_->Engine(),
                                      settings_.searchHost, this);
    history_ = new WindowHistory(settings_.historyPath, this);
    controller_->SetHistory(history_);
    model_ = new SegmentResultsModel(*controller_, this);
    // Pages that need a browser get one of their own profile; a window given
    // its engine has no browser at all.
    verification_ = new SourceVerification(
        engine != nullptr ? QString()
                          : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                                u"/source-pages"_qs,
        this);
    超级列表框_result->setModel(model_);
    超级列表框_result->setColumnWidth(0, 0);
    超级列表框_result->setColumnHidden(0, true);
    超级列表框_result->setColumnWidth(1, 40);
    for (int c = 2; c < check::kResultColumns; ++c) 超级列表框_result->setColumnWidth(c, 50);
    BuildActions();
    FollowController();
    FollowVerification();
    ShowSummary();
    UpdateActions();

    // Centred at its design size; the design width is below the minimum, so
    // the first size change widens the window, keeping its left edge.
    const platform::ScreenSize screen = platform::PrimaryScreenSize();
    move((screen.width - kDesignWidth) / 2, (screen.height - kDesignHeight) / 2);
    resize(kDesignWidth, kDesignHeight);
    LayoutMainWindow();
}

void MainWindow::BuildControls(bool ownBrowsers) {
    auto* client = new ClientArea(this);
    client->setObjectName(u"client"_qs);
    client->onResize = [this] { LayoutMainWindow(); };
    client_ = client;
    setCentralWidget(client_);
    const QFont font14 = YaHei(14);

    标签2 = Make<QLabel>(client_, u"标签2"_qs, {0, 0, 832, 16});
    标签2->setText(u"标签"_qs);
    QFont font10;
    font10.setPixelSize(10);
    标签2->setFont(font10);

    分组框1 = Make<QGroupBox>(client_, u"分组框1"_qs, {640, -136, 112, 72});
    分组框1->setTitle(u"check_baidu"_qs);
    if (ownBrowsers) {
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
                [this] { OnStatusTextChanged(); });
    }

    分组框_left = Make<QGroupBox>(client_, u"分组框_left"_qs, {});
    标签1 = Make<QLabel>(分组框_left, u"标签1"_qs, {16, 16, 232, 24});
    标签1->setText(u"将整片文章粘贴与此："_qs);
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
    按钮2 = Make<QPushButton>(分组框_left, u"按钮2"_qs, {16, 247, 80, 32});
    按钮2->setText(u"检查原创度"_qs);
    按钮3 = Make<QPushButton>(分组框_left, u"按钮3"_qs, {120, 247, 80, 32});
    按钮3->setText(u"重 置"_qs);
    按钮4 = Make<QPushButton>(分组框_left, u"按钮4"_qs, {224, 247, 80, 32});
    按钮4->setText(u"伪原创处理"_qs);
    按钮_排除网站 = Make<QPushButton>(分组框_left, u"按钮_排除网站"_qs, {328, 247, 96, 32});
    按钮_排除网站->setText(u"排除网站…"_qs);
    按钮_排除网站->setToolTip(u"自己网站上的网页不计为相似"_qs);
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
        palette.setColor(QPalette::Inactive, QPalette::Highlight,
                         palette.color(QPalette::Active, QPalette::Highlight));
        palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                         palette.color(QPalette::Active, QPalette::HighlightedText));
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Text, Qt::black);
        超级列表框_result->setPalette(palette);
    }

    for (QWidget* w : std::initializer_list<QWidget*>{
             按钮2, 按钮3, 按钮4, 按钮_排除网站, 标签1, 标签_分段数量, 标签_文章原创度, 标签_相似数,
             进度条_check, 编辑框_article, 超级列表框_result}) {
        w->setFont(font14);
    }

    分组框_right = Make<QGroupBox>(client_, u"分组框_right"_qs, {});
    选项卡_right = Make<QTabWidget>(分组框_right, u"选项卡_right"_qs, {16, 16, 0, 0});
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
    报告框 = 报告页->报告框;
    报告框->setFont(font14);
    按钮_导出报告 = 报告页->按钮_导出报告;
    选项卡_right->addTab(报告页, u"检查报告"_qs);
    来源页 = new SourcesView;
    来源页->setObjectName(u"来源页"_qs);
    选项卡_right->addTab(来源页, u"来源"_qs);

    progressTicker_.setInterval(1000);
    connect(&progressTicker_, &QTimer::timeout, this, [this] { ShowProgressLine(); });
    // During a run the check button stops it.
    connect(按钮2, &QPushButton::clicked, this,
            [this] { IsCheckRunning() ? StopCheck() : RunCheck(); });
    connect(按钮3, &QPushButton::clicked, this, [this] { OnResetClicked(); });
    connect(按钮4, &QPushButton::clicked, this, [this] { OnRewriteClicked(); });
    connect(按钮_排除网站, &QPushButton::clicked, this, [this] { OpenExcludedSitesDialog(); });
    connect(报告页, &ReportView::exportRequested, this, [this] { ExportReportWithDialog(); });
    connect(报告页, &ReportView::sourceClicked, this, [this](int index) {
        选项卡_right->setCurrentWidget(来源页);
        来源页->SelectSource(index);
    });
    connect(来源页, &SourcesView::verifyRequested, this, [this] { VerifySources(); });
    connect(来源页, &SourcesView::stopRequested, this, [this] { verification_->Stop(); });
    connect(报告页, &ReportView::segmentClicked, this,
            [this](int number) { ShowReportSegment(number); });
    connect(编辑框_article, &QPlainTextEdit::textChanged, this, [this] {
        if (settingArticle_) return;
        articleFile_.clear();
        // Once the user writes again, Ctrl+Z is the box's own undo.
        ForgetReset();
    });
    // The box takes Ctrl+Z for itself; right after a reset it means the reset.
    编辑框_article->installEventFilter(this);
    connect(超级列表框_result, &QTableView::doubleClicked, this, [this] { OpenDetailsWindow(); });
    超级列表框_result->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(超级列表框_result, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ShowResultMenu(at); });
}

void MainWindow::BuildActions() {
    const auto make = [this](const QString& name, const QString& text,
                             const QList<QKeySequence>& keys, std::function<void()> handler) {
        auto* action = new QAction(text, this);
        action->setObjectName(name);
        action->setShortcuts(keys);
        connect(action, &QAction::triggered, this, std::move(handler));
        // Shortcuts work wherever the focus is in the window.
        addAction(action);
        return action;
    };
    动作_打开 = make(u"动作_打开"_qs, u"打开文章…"_qs, {QKeySequence::Open},
                     [this] { OpenArticleWithDialog(); });
    动作_导出 = make(u"动作_导出"_qs, u"导出报告…"_qs, {QKeySequence::Save},
                     [this] { ExportReportWithDialog(); });
    动作_检查 =
        make(u"动作_检查"_qs, u"检查原创度"_qs,
             {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)},
             [this] { RunCheck(); });
    动作_停止 = make(u"动作_停止"_qs, u"停止检查"_qs, {QKeySequence(Qt::Key_Escape)},
                     [this] { StopCheck(); });
    动作_重置 = make(u"动作_重置"_qs, u"重置"_qs, {}, [this] { OnResetClicked(); });
    动作_撤销重置 =
        make(u"动作_撤销重置"_qs, u"撤销重置"_qs, {QKeySequence::Undo}, [this] { UndoReset(); });
    动作_重新检索 = make(u"动作_重新检索"_qs, u"重新检索"_qs, {}, [this] { RecheckSelectedRow(); });
    动作_详情 = make(u"动作_详情"_qs, u"查看相似网页"_qs, {}, [this] { OpenDetailsWindow(); });
    动作_打开页面文件夹 = make(u"动作_打开页面文件夹"_qs, u"打开页面文件夹"_qs, {},
                              [this] { ShowKeptPage(); });
    动作_排除网站 = make(u"动作_排除网站"_qs, u"排除网站…"_qs, {},
                        [this] { OpenExcludedSitesDialog(); });
    动作_全部重新检索 = make(u"动作_全部重新检索"_qs, u"全部重新检索"_qs, {}, [this] { RecheckAll(); });
    动作_历史 = make(u"动作_历史"_qs, u"历史记录…"_qs, {QKeySequence(Qt::CTRL | Qt::Key_H)},
                    [this] { OpenHistoryDialog(); });
    动作_核对来源 = make(u"动作_核对来源"_qs, u"核对来源"_qs, {}, [this] { VerifySources(); });
    动作_检查后核对来源 = make(u"动作_检查后核对来源"_qs, u"检查后自动核对来源"_qs, {}, [this] {
        SourceVerification::SetVerifiesAfterRun(动作_检查后核对来源->isChecked());
    });
    动作_检查后核对来源->setCheckable(true);
    动作_检查后核对来源->setChecked(SourceVerification::VerifiesAfterRun());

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
    check->addAction(动作_排除网站);

    connect(超级列表框_result->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { UpdateActions(); });

    标签_历史 = new QLabel(menuBar());
    标签_历史->setObjectName(u"标签_历史"_qs);
    标签_历史->setText(u"历史记录没有保存"_qs);
    标签_历史->setStyleSheet(u"QLabel { color: #b00000; padding: 0 8px; }"_qs);
    menuBar()->setCornerWidget(标签_历史);
    ShowSavingNotice(history_->Saving(), platform_gui::ToQString(history_->OpenError().message));
    connect(history_, &WindowHistory::savingChanged, this,
            [this](bool saving, const QString& message) { ShowSavingNotice(saving, message); });
}

void MainWindow::ShowSavingNotice(bool saving, const QString& message) {
    标签_历史->setVisible(!saving);
    标签_历史->setToolTip(message);
    if (!saving && !message.isEmpty()) 标签2->setText(message);
}

void MainWindow::FollowController() {
    CheckController& c = *controller_;
    connect(&c, &CheckController::stateChanged, this, [this](CheckController::State state) {
        按钮2->setText(state == CheckController::State::Idle ? u"检查原创度"_qs : u"停止检查"_qs);
        if (state == CheckController::State::Idle) {
            progressTicker_.stop();
            进度条_check->hide();
        }
        // A recheck changes a row the sources were verified for.
        if (state == CheckController::State::Running) verification_->Clear();
        UpdateActions();
    });
    connect(&c, &CheckController::summaryChanged, this, [this] { ShowSummary(); });
    connect(&c, &CheckController::articleRunStarted, this,
            [this](int segments) { OnArticleRunStarted(segments); });
    connect(&c, &CheckController::progressChanged, this, [this] {
        sinceProgress_.restart();
        ShowProgressLine();
    });
    // The report follows the findings. Each update lays the whole article out
    // again: for a very long one, updates are gathered a moment first.
    reportTicker_.setSingleShot(true);
    reportTicker_.setInterval(250);
    connect(&reportTicker_, &QTimer::timeout, this, [this] { ShowReport(); });
    // A run's start clears it; loaded findings and a reset show when they are complete.
    connect(&c, &CheckController::findingsReplaced, this, [this] {
        if (!controller_->FindingsFinal()) ShowReport();
    });
    connect(&c, &CheckController::segmentEnded, this, [this] {
        if (controller_->RowCount() <= kReportUpdatedEverySegment) {
            ShowReport();
        } else if (!reportTicker_.isActive()) {
            reportTicker_.start();
        }
    });
    connect(&c, &CheckController::segmentEnded, this, [this](int row) {
        // The row just read is the current one, and in view.
        SelectRow(row);
        超级列表框_result->scrollTo(model_->index(row, check::kColumnNumber));
    });
    connect(&c, &CheckController::waitingForPacer, this, [this](qint64 seconds, qint64 interval) {
        标签2->setText(u"搜索引擎要求放慢检索：%1 秒后检索下一段（间隔 %2 秒）"_qs.arg(seconds).arg(
            interval / 1000));
    });
    connect(&c, &CheckController::waitChanged, this, [this] { ShowWait(); });
    connect(&c, &CheckController::runFinished, this, [this](check::CheckRunOutcome outcome) {
        QString line = RunEndLine(outcome, controller_->Findings());
        // After a recheck the last figure is read here too: its label has no room for it.
        const QString caption = ToQString(controller_->OriginalityCaption());
        const qsizetype last = caption.indexOf(u"（上次 "_qs);
        if (last >= 0) line += u" · 上次原创度 "_qs + caption.mid(last + 4).chopped(1);
        标签2->setText(line);
        OnRunEnded();
        // A run the user stopped is not followed by page fetches they did not ask for.
        if (outcome == check::CheckRunOutcome::Finished && SourceVerification::VerifiesAfterRun())
            StartVerification(false);
    });
    connect(&c, &CheckController::findingsLoaded, this, [this] {
        ForgetReset();
        OnRunEnded();
    });
    connect(&c, &CheckController::cleared, this, [this] { OnCleared(); });
    connect(&c, &CheckController::findingsReplaced, this, [this] {
        // Sources belong to the findings they were verified for.
        verification_->Clear();
        UpdateActions();
    });
}

void MainWindow::FollowVerification() {
    SourceVerification& v = *verification_;
    connect(&v, &SourceVerification::stateChanged, this, [this](SourceVerification::State state) {
        来源页->SetBusy(state != SourceVerification::State::Idle);
        UpdateActions();
    });
    connect(&v, &SourceVerification::progressChanged, this, [this](int done, int total) {
        标签2->setText(u"核对来源：%1/%2 个网页"_qs.arg(done).arg(total));
        来源页->ShowProgress(done, total);
    });
    connect(&v, &SourceVerification::finished, this, [this] {
        const std::shared_ptr<const sources::SourcesReport> report = verification_->Report();
        来源页->SetReport(report, EngineFigures());
        ShowReport();
        if (report == nullptr) {
            标签2->setText(u"来源核对未能完成"_qs);
        } else {
            标签2->setText((report->stopped ? u"来源核对已停止：总文字复制比 %1"_qs
                                            : u"来源核对完毕：总文字复制比 %1"_qs)
                               .arg(QString::fromStdString(
                                   sources::SharePercent(report->total.totalShare))));
        }
        UpdateActions();
    });
    connect(&v, &SourceVerification::cleared, this, [this] {
        来源页->SetReport(nullptr, EngineFigures());
        ShowReport();
    });
}

QString MainWindow::EngineFigures() const {
    if (controller_->Findings().empty()) return {};
    return ToQString(controller_->OriginalityCaption()) + u" · "_qs +
           ToQString(controller_->SimilarCaption());
}

void MainWindow::VerifySources() { StartVerification(true); }

void MainWindow::StartVerification(bool showTab) {
    if (!动作_核对来源->isEnabled()) return;
    common::Text article = controller_->Article();
    // Findings kept elsewhere come without their article: the segments make it up.
    if (article.IsEmpty()) {
        for (const check::SegmentFinding& f : Findings()) article += f.text;
    }
    if (showTab) 选项卡_right->setCurrentWidget(来源页);
    if (!verification_->Start(article, Findings(), LoadExcludedSites())) {
        标签2->setText(u"没有需要核对的相似网页"_qs);
    }
}

void MainWindow::UpdateActions() {
    const CheckController::State state = controller_->CurrentState();
    const bool idle = state == CheckController::State::Idle;
    const int row = SelectedRow();
    动作_检查->setEnabled(idle);
    动作_全部重新检索->setEnabled(idle);
    动作_历史->setEnabled(idle && history_->Store() != nullptr);
    const bool verifying = verification_->IsBusy();
    动作_停止->setEnabled(state == CheckController::State::Running ||
                         verification_->CurrentState() == SourceVerification::State::Running);
    动作_重置->setEnabled(state != CheckController::State::Resetting);
    动作_撤销重置->setEnabled(idle && articleBeforeReset_.has_value());
    动作_导出->setEnabled(idle && !controller_->Findings().empty());
    动作_重新检索->setEnabled(controller_->CanRecheck(row));
    动作_详情->setEnabled(row >= 0);
    动作_打开页面文件夹->setEnabled(!KeptPageOf(row).IsEmpty());
    动作_核对来源->setEnabled(idle && !verifying && !controller_->Findings().empty());
}

void MainWindow::ShowSummary() {
    const QFont font14 = YaHei(14);
    FitCaption(标签_分段数量, ToQString(controller_->SegmentCountCaption()), font14);
    FitCaption(标签_文章原创度, ToQString(controller_->OriginalityCaption()), font14);
    FitCaption(标签_相似数, ToQString(controller_->SimilarCaption()), font14);
}

void MainWindow::ShowWait() {
    if (controller_->CurrentWait() == CheckController::Wait::Verification) {
        标签2->setText(
            u"等待安全验证…（第 %1 段）：请在弹出的窗口中完成验证，或按 Esc 停止检查"_qs.arg(
                controller_->VerificationSegment()));
    }
    if (进度条_check->isVisible()) ShowProgressLine();
}

MainWindow::~MainWindow() { delete details_; }

DetailsWindow* MainWindow::OpenDetails() const { return details_; }

bool MainWindow::IsCheckRunning() const { return controller_->IsBusy(); }

const std::vector<check::SegmentFinding>& MainWindow::Findings() const {
    return controller_->Findings();
}

int MainWindow::SelectedRow() const {
    const QModelIndexList rows = 超级列表框_result->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void MainWindow::SelectRow(int row) {
    if (row < 0 || row >= model_->rowCount()) {
        超级列表框_result->clearSelection();
        return;
    }
    超级列表框_result->selectRow(row);
}

void MainWindow::OnMainWindowCreated() {
    CurrentVersion = common::kProductVersion;
    UpdateKey = common::kUpdateKey;
    // A build without an update host leaves new versions to the package manager.
    if (update::HasUpdateChannel(settings_.updateHost)) {
        // Runs to its end before the user can work; may end the process.
        update::CheckForUpdate(CurrentVersion, UpdateKey, settings_.updateHost);
    }
    StartHistory();
}

void MainWindow::StartHistory() {
    const history::StoreError& error = history_->OpenError();
    if (error.kind == history::ErrorKind::Damaged || error.kind == history::ErrorKind::NewerVersion) {
        platform::ShowMessageBox(error.message, "提示",
                                 error.kind == history::ErrorKind::Damaged ? platform::kMbIconInformation
                                                                           : platform::kMbIconError);
    }
    std::optional<history::StoredCheck> unfinished = history_->Unfinished();
    if (!unfinished) return;
    if (platform::ShowMessageBox("上次的检查没有完成，是否继续？", "提示",
                                 platform::kMbYesNoInformation) != platform::kIdYes) {
        // Kept in the history, but not offered again.
        history_->SetAside(unfinished->info.id);
        return;
    }
    ShowArticle(unfinished->article, unfinished->info.source);
    controller_->Continue(*unfinished);
}

void MainWindow::ShowArticle(const common::Text& article, const common::Text& source) {
    编辑框_article->setPlainText(ToQString(article).replace(u"\r\n"_qs, u"\n"_qs));
    // Checked again, it keeps the name of the file it came from.
    articleFile_ = ToQString(source);
    reportFile_ = articleFile_;
}

bool MainWindow::OpenCheck(std::int64_t checkId) {
    const std::optional<history::StoredCheck> stored = history_->Load(checkId);
    if (!stored || !controller_->LoadCheck(*stored)) {
        const history::HistoryStore* store = history_->Store();
        platform::ShowMessageBox(store != nullptr && store->LastError() ? store->LastError().message
                                                                        : common::Text("无法读取历史记录。"),
                                 "提示", platform::kMbIconError);
        return false;
    }
    ShowArticle(stored->article, stored->info.source);
    return true;
}

HistoryDialog* MainWindow::OpenHistoryDialog() {
    if (!动作_历史->isEnabled()) return nullptr;
    auto* dialog = new HistoryDialog(*history_, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFont(YaHei(14));
    connect(dialog, &HistoryDialog::checkOpened, this, [this](qint64 id) { OpenCheck(id); });
    dialog->open();
    return dialog;
}

void MainWindow::RecheckAll() {
    if (!动作_全部重新检索->isEnabled()) return;
    const common::Text article =
        FromQString(编辑框_article->toPlainText().replace(u'\n', u"\r\n"_qs));
    reportFile_ = articleFile_;
    controller_->Check(article, true, FromQString(reportFile_));
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    OnSizeChanged();
}

void MainWindow::OnSizeChanged() {
    // The minimum is of the outer size; the frame is known once the window is shown.
    const int frameWidth = frameGeometry().width() - width();
    const int frameHeight = frameGeometry().height() - height();
    const int minWidth = kMinimumWidth - frameWidth;
    const int minHeight = kMinimumHeight - frameHeight;
    if (width() < minWidth || height() < minHeight) {
        // Raises a further size change, which finds the size within bounds.
        resize(std::max(width(), minWidth), std::max(height(), minHeight));
    }
    LayoutMainWindow();
}

void MainWindow::LayoutMainWindow() {
    const MainWindowLayout l = ComputeMainWindowLayout(client_->width(), client_->height());
    分组框_left->setGeometry(l.left);
    分组框_right->setGeometry(l.right);
    编辑框_article->setGeometry(l.article);
    超级列表框_result->setGeometry(l.result);
    进度条_check->setGeometry(136, 208, std::max(0, l.left.width() - 136 - 16), 24);
    选项卡_right->setGeometry(l.info);
    FitResultColumns();
}

void MainWindow::FitResultColumns() {
    const double each = (超级列表框_result->width() - 超级列表框_result->columnWidth(1)) / 3.0 - 20;
    for (int c = 2; c <= 4; ++c) 超级列表框_result->setColumnWidth(c, static_cast<int>(each));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    OnCloseRequested();
}

void MainWindow::OnCloseRequested() { platform::EndProcess(0); }

void MainWindow::RunCheck() {
    if (!动作_检查->isEnabled()) return;
    const common::Text article =
        FromQString(编辑框_article->toPlainText().replace(u'\n', u"\r\n"_qs));
    reportFile_ = articleFile_;
    controller_->Check(article, false, FromQString(reportFile_));
}

void MainWindow::StopCheck() {
    if (controller_->IsBusy()) {
        controller_->Stop();
    } else {
        verification_->Stop();
    }
}

void MainWindow::RecheckSelectedRow() { controller_->Recheck(SelectedRow()); }

void MainWindow::OnResetClicked() {
    // The article goes once the findings are cleared, after a run under way has stopped.
    controller_->Reset();
}

void MainWindow::SetArticle(const QString& text) {
    settingArticle_ = true;
    编辑框_article->setPlainText(text);
    settingArticle_ = false;
}

void MainWindow::ForgetReset() {
    if (!articleBeforeReset_) return;
    articleBeforeReset_.reset();
    articleFileBeforeReset_.clear();
    编辑框_article->setPlaceholderText(QString());
    UpdateActions();
}

void MainWindow::UndoReset() {
    if (!articleBeforeReset_ || IsCheckRunning()) return;
    const QString article = *articleBeforeReset_;
    const QString file = articleFileBeforeReset_;
    ForgetReset();
    // The results, when the reset cleared any; a reset of an article never
    // checked brings back the text alone.
    controller_->UndoReset();
    SetArticle(article);
    articleFile_ = file;
    reportFile_ = file;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == 编辑框_article && articleBeforeReset_ &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Undo)) {
        if (event->type() == QEvent::KeyPress) UndoReset();
        event->accept();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::OnArticleRunStarted(int segments) {
    ForgetReset();
    runClock_.start();
    sinceProgress_.start();
    if (segments > 0) {
        ShowProgressLine();
        进度条_check->show();
        progressTicker_.start();
    }
}

void MainWindow::ShowReport() {
    reportTicker_.stop();
    const std::shared_ptr<const sources::SourcesReport> sources = verification_->Report();
    报告页->ShowFindings(controller_->Findings(), ToQString(controller_->Article()),
                         controller_->FindingsFinal(), sources.get());
}

void MainWindow::OnRunEnded() {
    ShowReport();
    if (!controller_->Findings().empty()) 选项卡_right->setCurrentIndex(1);
    UpdateActions();
}

void MainWindow::OnCleared() {
    const QString article = 编辑框_article->toPlainText();
    // A second reset of the emptied window leaves the first one to undo.
    if (!article.isEmpty() || (!articleBeforeReset_ && controller_->CanUndoReset())) {
        articleBeforeReset_ = article;
        articleFileBeforeReset_ = reportFile_.isEmpty() ? articleFile_ : reportFile_;
        编辑框_article->setPlaceholderText(u"已清空。按 Ctrl+Z 恢复文章和检查结果。"_qs);
    }
    SetArticle(QString());
    reportFile_.clear();
    ShowReport();
    选项卡_right->setCurrentIndex(0);
    UpdateActions();
}

void MainWindow::ShowProgressLine() {
    const check::RunProgress& p = controller_->Progress();
    const int total = std::max(p.total, 1);
    进度条_check->setRange(0, total);
    进度条_check->setValue(std::clamp(p.done, 0, total));
    QString line = u"第 %1/%2 段 · 已用 %3"_qs.arg(p.done).arg(p.total).arg(
        MinutesSeconds(runClock_.elapsed()));
    switch (controller_->CurrentWait()) {
        // Nobody can tell how long a person takes.
        case CheckController::Wait::Verification:
            line += u" · 等待安全验证…"_qs;
            break;
        case CheckController::Wait::Pacer:
            line += u" · 放慢检索：%1 秒"_qs.arg(controller_->PacerSecondsLeft());
            [[fallthrough]];
        case CheckController::Wait::Nothing:
            if (p.remainingMs >= 0) {
                // The estimate counts down between two reports of the run, but
                // only through the segment under way: a slow page never makes
                // the rest look done.
                const int left = std::max(p.total - p.done, 1);
                const std::int64_t floor = p.remainingMs * (left - 1) / left;
                line += u" · 预计剩余 "_qs + MinutesSeconds(std::max<std::int64_t>(
                                                 floor, p.remainingMs - sinceProgress_.elapsed()));
            }
            break;
    }
    // The bar's own format treats "%" specially.
    line.replace(u'%', u"%%"_qs);
    进度条_check->setFormat(line);
}

void MainWindow::OnRewriteClicked() {
    platform::ShowMessageBox("功能开发中，敬请期待！", "提示", platform::kMbIconInformation);
}

void MainWindow::ShowResultMenu(const QPoint& at) {
    const int row = 超级列表框_result->rowAt(at.y());
    if (row < 0) return;
    SelectRow(row);
    QMenu menu(this);
    menu.addAction(动作_重新检索);
    menu.addAction(动作_详情);
    // A page the reader could not read was kept: the file to mend the reader with.
    if (动作_打开页面文件夹->isEnabled()) menu.addAction(动作_打开页面文件夹);
    menu.exec(超级列表框_result->viewport()->mapToGlobal(at));
}

common::Text MainWindow::KeptPageOf(int row) const {
    const std::vector<check::SegmentFinding>& findings = controller_->Findings();
    if (row < 0 || row >= static_cast<int>(findings.size())) return {};
    return findings[static_cast<std::size_t>(row)].keptPage;
}

void MainWindow::ShowKeptPage() {
    const common::Text page = KeptPageOf(SelectedRow());
    if (page.IsEmpty()) return;
    if (!platform::ShowInFileManager(page)) {
        platform::ShowMessageBox("无法打开页面文件夹。页面保存在：" + page, "提示",
                                 platform::kMbIconInformation);
    }
}

void MainWindow::OnStatusTextChanged() {
    // The browser's "完成" would hide that the run waits for a person.
    if (controller_->CurrentWait() == CheckController::Wait::Verification) return;
    if (超文本浏览框_baidu != nullptr) 标签2->setText(ToQString(超文本浏览框_baidu->StatusText()));
}

void MainWindow::OpenDetailsWindow() {
    const int row = SelectedRow();
    if (row == -1) return;
    // Saves the old window's place before the new one reads it.
    delete details_;
    const check::ResultRow cells = controller_->Row(row);
    details_ = new DetailsWindow(this, &cells, &Findings()[static_cast<std::size_t>(row)],
                                 verification_->Report().get());
    details_->show();
}

ExcludedSitesDialog* MainWindow::OpenExcludedSitesDialog() {
    auto* dialog = new ExcludedSitesDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFont(YaHei(14));
    dialog->open();
    return dialog;
}

void MainWindow::ShowReportSegment(int number) {
    const int row = number - 1;
    if (row < 0 || row >= controller_->RowCount()) return;
    SelectRow(row);
    超级列表框_result->scrollTo(model_->index(row, check::kColumnNumber));
    if (!Findings()[static_cast<std::size_t>(row)].similarPages.empty()) OpenDetailsWindow();
}

bool MainWindow::ExportReport(const QString& path) {
    report::ArticleReport article;
    article.file = FromQString(reportFile_);
    article.segments = Findings();
    // The article as typed, for what GBK lacks; an article edited since the run is not used.
    article.writtenSegments =
        report::WrittenSegments(article.segments, 编辑框_article->toPlainText().toStdString());
    const std::shared_ptr<const sources::SourcesReport> sources = verification_->Report();
    article.sources = sources.get();
    const QDateTime checkedAt = controller_->CheckedAt();
    const report::ReportContext context{
        settings_.searchHost, (checkedAt.isValid() ? checkedAt : QDateTime::currentDateTime())
                                  .toString(u"yyyy-MM-dd HH:mm"_qs)
                                  .toStdString()};
    QString error;
    if (WriteReportFile(path, article, context, error)) {
        标签2->setText(u"报告已保存到 "_qs +
                       QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
        return true;
    }
    platform::ShowMessageBox(
        FromQString(u"无法保存报告：\r\n"_qs + QDir::toNativeSeparators(path) + u"\r\n"_qs + error),
        "提示", platform::kMbIconError);
    return false;
}

QString MainWindow::DefaultReportPath() const {
    const QDateTime checkedAt = controller_->CheckedAt();
    const QDate date = (checkedAt.isValid() ? checkedAt : QDateTime::currentDateTime()).date();
    return app::DefaultReportPath(ToQString(controller_->Article()), date);
}

void MainWindow::ExportReportWithDialog() {
    // The button stays live; the command is not there before a run has ended.
    if (!动作_导出->isEnabled()) {
        platform::ShowMessageBox("请先完成一次检查，再导出报告。", "提示",
                                 platform::kMbIconInformation);
        return;
    }
    const QString path = AskReportPath(this, DefaultReportPath());
    if (!path.isEmpty()) ExportReport(path);
}

bool MainWindow::LoadArticleFile(const QString& path) {
    QString why;
    QString notice;
    if (!article_->LoadFile(path, why, &notice)) {
        platform::ShowMessageBox(FromQString(u"无法打开文章：\r\n"_qs +
                                             QDir::toNativeSeparators(path) + u"\r\n"_qs + why),
                                 "提示", platform::kMbIconError);
        return false;
    }
    articleFile_ = QFileInfo(path).absoluteFilePath();
    if (!notice.isEmpty()) platform::ShowMessageBox(FromQString(notice), "提示", platform::kMbIconInformation);
    return true;
}

void MainWindow::OpenArticleWithDialog() {
    const QString path = QFileDialog::getOpenFileName(
        this, u"打开文章"_qs, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
        u"文本文件 (*.txt *.text *.md);;所有文件 (*)"_qs);
    if (!path.isEmpty()) LoadArticleFile(path);
}

}  // namespace tallowin::app
