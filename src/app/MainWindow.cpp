// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainWindow.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QSaveFile>
#include <QShortcut>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTextCursor>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "app/CheckRunAdapters.h"
#include "app/DetailsWindow.h"
#include "app/ExcludedSites.h"
#include "app/ExcludedSitesDialog.h"
#include "app/Globals.h"
#include "check/Segmentation.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "platform/QtText.h"
#include "platform/Shell.h"
#include "platform/Windows.h"
#include "report/Report.h"
#include "support/BrowserControl.h"
#include "support/BrowserDocument.h"
#include "support/CodePages.h"
#include "support/PacedWait.h"
#include "update/UpdateCheck.h"

namespace tallowin::app {

using platform_gui::FromQString;
using platform_gui::ToQString;

namespace {

// The document reader of the process, as the run reads pages through it.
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

class TableRows final : public check::ResultList {
public:
    explicit TableRows(QTableWidget* table) : table_(table) {}
    int RowCount() const override { return table_->rowCount(); }
    common::Text CellText(int row, int column) const override {
        const QTableWidgetItem* item = table_->item(row, column);
        return item ? FromQString(item->text()) : common::Text();
    }
    void SetCellText(int row, int column, const common::Text& text) override {
        if (row < 0 || row >= table_->rowCount()) return;
        QTableWidgetItem* item = table_->item(row, column);
        if (!item) {
            item = new QTableWidgetItem;
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            table_->setItem(row, column, item);
        }
        item->setText(ToQString(text));
    }
    int AppendRow() override {
        const int row = table_->rowCount();
        table_->insertRow(row);
        return row;
    }
    void DeleteAllRows() override { table_->setRowCount(0); }
    int CurrentSelection() const override {
        const QList<QTableWidgetSelectionRange> ranges = table_->selectedRanges();
        return ranges.isEmpty() ? -1 : ranges.first().topRow();
    }
    void SetCurrentSelection(int row) override { table_->selectRow(row); }
    void ScrollIntoView(int row) override {
        if (QTableWidgetItem* item = table_->item(row, check::kColumnNumber))
            table_->scrollToItem(item);
    }

private:
    QTableWidget* table_;
};

class LabelCaption final : public check::Label {
public:
    explicit LabelCaption(QLabel* label) : label_(label) {}
    common::Text Caption() const override { return FromQString(label_->text()); }
    void SetCaption(const common::Text& caption) override { label_->setText(ToQString(caption)); }

private:
    QLabel* label_;
};

// The article box; a text file dropped on it (or pasted as a file) is loaded
// in place of the article instead of inserting the file's address.
class ArticleEdit final : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;
    std::function<void(const QString&)> onFile;

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override {
        return !LocalFile(source).isEmpty() || QPlainTextEdit::canInsertFromMimeData(source);
    }
    void insertFromMimeData(const QMimeData* source) override {
        const QString file = LocalFile(source);
        if (file.isEmpty() || !onFile) {
            QPlainTextEdit::insertFromMimeData(source);
        } else {
            onFile(file);
        }
    }

private:
    static QString LocalFile(const QMimeData* source) {
        if (source == nullptr || !source->hasUrls() || source->urls().isEmpty()) return {};
        const QUrl url = source->urls().first();
        return url.isLocalFile() ? url.toLocalFile() : QString();
    }
};

// Row tints by state: similar red, original green, the rest grey.
QColor StateColor(check::SegmentState state) {
    switch (state) {
        case check::SegmentState::Similar:
            return QColor(0xff, 0xd6, 0xd6);
        case check::SegmentState::Original:
            return QColor(0xd9, 0xf2, 0xd9);
        case check::SegmentState::Failed:
        case check::SegmentState::Unchecked:
            break;
    }
    return QColor(0xe4, 0xe4, 0xe4);
}

QString MinutesSeconds(std::int64_t ms) {
    const std::int64_t seconds = std::max<std::int64_t>(0, ms) / 1000;
    return QString::number(seconds / 60) + u':' +
           QString::number(seconds % 60).rightJustified(2, u'0');
}

// An article file is text of a sensible size; anything else is refused
// before it replaces what the user has in the box.
constexpr qint64 kLargestArticleFile = qint64{16} * 1024 * 1024;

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

MainWindow::MainWindow(MainWindowSettings settings) : settings_(std::move(settings)) {
    setObjectName(u"MainWindow"_qs);
    setWindowTitle(u"Tallowin  "_qs + QString::fromLatin1(common::kVersionNumber));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    window_ = platform_gui::CreateWindow("MainWindow", 0, {}, this);
    platform::SetMessageBoxOwner(window_);

    const QFont font14 = YaHei(14);

    标签2 = Make<QLabel>(this, u"标签2"_qs, {0, 0, 832, 16});
    标签2->setText(u"标签"_qs);
    QFont font10;
    font10.setPixelSize(10);
    标签2->setFont(font10);

    分组框1 = Make<QGroupBox>(this, u"分组框1"_qs, {640, -136, 112, 72});
    分组框1->setTitle(u"check_baidu"_qs);
    if (settings_.searchProfileFolder.isEmpty()) {
        settings_.searchProfileFolder =
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
            u"/search-browser"_qs;
    }
    超文本浏览框_baidu = new support::BrowserControl(
        分组框1, "http://" + settings_.searchHost + "/", settings_.searchProfileFolder);
    超文本浏览框_baidu->setObjectName(u"超文本浏览框_baidu"_qs);
    超文本浏览框_baidu->MoveAndSize(8, 16, 96, 48);

    分组框_left = Make<QGroupBox>(this, u"分组框_left"_qs, {});
    标签1 = Make<QLabel>(分组框_left, u"标签1"_qs, {16, 16, 232, 24});
    标签1->setText(u"将整片文章粘贴与此："_qs);
    auto* article = Make<ArticleEdit>(分组框_left, u"编辑框_article"_qs, {16, 48, 0, 144});
    article->onFile = [this](const QString& file) { LoadArticleFile(file); };
    编辑框_article = article;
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

    超级列表框_result = Make<QTableWidget>(分组框_left, u"超级列表框_result"_qs, {16, 296, 0, 0});
    超级列表框_result->setColumnCount(check::kResultColumns);
    超级列表框_result->setHorizontalHeaderLabels(
        {QString(), QString(), u"分段文本"_qs, u"飘红数量"_qs, u"实时对比地址"_qs});
    for (int c = 0; c < check::kResultColumns; ++c) {
        超级列表框_result->horizontalHeaderItem(c)->setTextAlignment(Qt::AlignLeft |
                                                                     Qt::AlignVCenter);
    }
    超级列表框_result->verticalHeader()->hide();
    超级列表框_result->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    超级列表框_result->horizontalHeader()->setMinimumSectionSize(0);
    超级列表框_result->horizontalHeader()->setStretchLastSection(false);
    超级列表框_result->setSelectionBehavior(QAbstractItemView::SelectRows);
    超级列表框_result->setSelectionMode(QAbstractItemView::SingleSelection);
    超级列表框_result->setEditTriggers(QAbstractItemView::NoEditTriggers);
    超级列表框_result->setSortingEnabled(false);
    超级列表框_result->setShowGrid(true);
    超级列表框_result->setWordWrap(false);
    超级列表框_result->setColumnWidth(0, 0);
    超级列表框_result->setColumnHidden(0, true);
    超级列表框_result->setColumnWidth(1, 40);
    for (int c = 2; c < check::kResultColumns; ++c) 超级列表框_result->setColumnWidth(c, 50);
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

    分组框_right = Make<QGroupBox>(this, u"分组框_right"_qs, {});
    选项卡_right = Make<QTabWidget>(分组框_right, u"选项卡_right"_qs, {16, 16, 0, 0});
    auto* infoPage = new QWidget;
    auto* infoLayout = new QVBoxLayout(infoPage);
    infoLayout->setContentsMargins(0, 0, 0, 0);
    超文本浏览框_info =
        new support::BrowserControl(infoPage, "http://" + settings_.infoHost + "/page");
    超文本浏览框_info->setObjectName(u"超文本浏览框_info"_qs);
    infoLayout->addWidget(超文本浏览框_info->Widget());
    选项卡_right->addTab(infoPage, u"信息"_qs);
    auto* reportPage = new QWidget;
    auto* reportLayout = new QVBoxLayout(reportPage);
    reportLayout->setContentsMargins(6, 6, 6, 6);
    auto* reportBar = new QHBoxLayout;
    auto* legend = new QLabel(
        u"<span style='background:#ffd6d6'>&nbsp;相似&nbsp;</span> "
        "<span style='background:#d9f2d9'>&nbsp;原创&nbsp;</span> "
        "<span style='background:#e4e4e4'>&nbsp;未能检索 / 未检查&nbsp;</span>"_qs,
        reportPage);
    legend->setWordWrap(true);
    reportBar->addWidget(legend, 1);
    按钮_导出报告 = new QPushButton(u"导出报告…"_qs, reportPage);
    按钮_导出报告->setObjectName(u"按钮_导出报告"_qs);
    按钮_导出报告->setToolTip(u"保存为 HTML、CSV 或 JSON（Ctrl+S）"_qs);
    reportBar->addWidget(按钮_导出报告);
    reportLayout->addLayout(reportBar);
    报告框 = new QTextBrowser(reportPage);
    报告框->setObjectName(u"报告框"_qs);
    报告框->setOpenLinks(false);
    报告框->setFont(font14);
    reportLayout->addWidget(报告框, 1);
    选项卡_right->addTab(reportPage, u"检查报告"_qs);

    rows_ = std::make_unique<TableRows>(超级列表框_result);
    statusLabel_ = std::make_unique<LabelCaption>(标签2);
    browser_ = std::make_unique<BrowserAdapter>(*超文本浏览框_baidu);
    document_ = std::make_unique<SearchDocumentAdapter>();
    wait_ = std::make_unique<StoppableWait>(stopRequested_);
    progressTicker_.setInterval(1000);
    connect(&progressTicker_, &QTimer::timeout, this, [this] { ShowProgressLine(); });
    verification_ = std::make_unique<VerificationPrompt>(this, *超文本浏览框_baidu);
    countLabel_ = std::make_unique<LabelCaption>(标签_分段数量);
    originalityLabel_ = std::make_unique<LabelCaption>(标签_文章原创度);
    similarLabel_ = std::make_unique<LabelCaption>(标签_相似数);
    ClearResults();

    // During a run the check button stops it.
    connect(按钮2, &QPushButton::clicked, this, [this] { running_ ? StopCheck() : RunCheck(); });
    connect(按钮_排除网站, &QPushButton::clicked, this, [this] { OpenExcludedSitesDialog(); });
    connect(按钮_导出报告, &QPushButton::clicked, this, [this] { ExportReportWithDialog(); });
    connect(报告框, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        if (link.scheme() == u"segment") ShowReportSegment(link.path().toInt());
    });
    connect(编辑框_article, &QPlainTextEdit::textChanged, this, [this] { articleFile_.clear(); });
    const auto shortcut = [this](const QKeySequence& keys, std::function<void()> action) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this, std::move(action));
    };
    shortcut(QKeySequence(Qt::Key_Escape), [this] { StopCheck(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), [this] { RunCheck(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), [this] { RunCheck(); });
    shortcut(QKeySequence::Open, [this] { OpenArticleWithDialog(); });
    shortcut(QKeySequence::Save, [this] { ExportReportWithDialog(); });
    connect(按钮3, &QPushButton::clicked, this, [this] { OnResetClicked(); });
    connect(按钮4, &QPushButton::clicked, this, [this] { OnRewriteClicked(); });
    connect(超文本浏览框_baidu, &support::BrowserControl::StatusTextChanged, this,
            [this] { OnStatusTextChanged(); });
    connect(超级列表框_result, &QTableWidget::cellDoubleClicked, this,
            [this] { OpenDetailsWindow(); });
    超级列表框_result->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(超级列表框_result, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ShowResultMenu(at); });

    // Centred at its design size; the design width is below the minimum, so
    // the first size change widens the window, keeping its left edge.
    const platform::ScreenSize screen = platform::PrimaryScreenSize();
    move((screen.width - kDesignWidth) / 2, (screen.height - kDesignHeight) / 2);
    resize(kDesignWidth, kDesignHeight);
    LayoutMainWindow();
}

MainWindow::~MainWindow() { delete details_; }

DetailsWindow* MainWindow::OpenDetails() const { return details_; }

void MainWindow::OnMainWindowCreated() {
    CurrentVersion = common::kProductVersion;
    UpdateKey = common::kUpdateKey;
    // A build without an update host leaves new versions to the package manager.
    if (!update::HasUpdateChannel(settings_.updateHost)) return;
    // Runs to its end before the user can work; may end the process.
    update::CheckForUpdate(CurrentVersion, UpdateKey, settings_.updateHost);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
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
    const MainWindowLayout l = ComputeMainWindowLayout(width(), height());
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
    // The controls stay enabled while a run waits; a second press would write
    // into the list the first run is still filling.
    if (running_) return;
    const common::Text article =
        FromQString(编辑框_article->toPlainText().replace(u'\n', u"\r\n"_qs));
    common::TextArray segments;
    check::SegmentArticle(article, segments);
    reportFile_ = articleFile_;
    BeginRun(static_cast<int>(segments.size()));
    const check::CheckRunOutcome outcome =
        check::RunCheck(article, settings_.searchHost, RunTargets());
    EndRun(outcome);
}

void MainWindow::StopCheck() {
    if (running_) stopAfterPage_ = true;
}

void MainWindow::BeginRun(int segments) {
    running_ = true;
    stopRequested_ = false;
    stopAfterPage_ = false;
    按钮2->setText(u"停止检查"_qs);
    lastProgress_ = check::RunProgress{};
    lastProgress_.total = segments;
    lastProgress_.remainingMs = -1;  // not known before the first page
    runClock_.start();
    sinceProgress_.start();
    if (segments > 0) {
        ShowProgressLine();
        进度条_check->show();
        progressTicker_.start();
    }
}

void MainWindow::EndRun(check::CheckRunOutcome outcome) {
    running_ = false;
    stopAfterPage_ = false;
    progressTicker_.stop();
    进度条_check->hide();
    按钮2->setText(u"检查原创度"_qs);
    if (outcome == check::CheckRunOutcome::Stopped && resetAfterStop_) {
        resetAfterStop_ = false;
        OnResetClicked();
        return;
    }
    checkedAt_ = QDateTime::currentDateTime();
    for (int row = 0; row < rows_->RowCount(); ++row) ShowRowState(row, true);
    ShowReport();
    if (!findings_.empty()) 选项卡_right->setCurrentIndex(1);
}

void MainWindow::OnRunProgress(const check::RunProgress& progress) {
    lastProgress_ = progress;
    sinceProgress_.restart();
    ShowProgressLine();
    if (progress.finished != nullptr) ShowRowState(progress.finished->number - 1, false);
}

void MainWindow::ShowProgressLine() {
    const check::RunProgress& p = lastProgress_;
    const int total = std::max(p.total, 1);
    进度条_check->setRange(0, total);
    进度条_check->setValue(std::clamp(p.done, 0, total));
    QString line = u"第 %1/%2 段 · 已用 %3"_qs.arg(p.done).arg(p.total).arg(
        MinutesSeconds(runClock_.elapsed()));
    // The estimate counts down between two reports of the run.
    if (p.remainingMs >= 0) {
        line += u" · 预计剩余 "_qs + MinutesSeconds(p.remainingMs - sinceProgress_.elapsed());
    }
    // The bar's own format treats "%" specially.
    line.replace(u'%', u"%%"_qs);
    进度条_check->setFormat(line);
}

void MainWindow::ShowRowState(int row, bool runEnded) {
    if (row < 0 || row >= rows_->RowCount() || row >= static_cast<int>(findings_.size())) return;
    const check::SegmentFinding& finding = findings_[row];
    if (finding.state == check::SegmentState::Unchecked && runEnded &&
        rows_->CellText(row, check::kColumnRedCount).IsEmpty()) {
        rows_->SetCellText(row, check::kColumnRedCount, check::kNotSearched);
    }
    const QString tip = finding.state == check::SegmentState::Failed
                            ? ToQString(check::ReasonText(finding.reason))
                            : QString();
    for (int c = 0; c < check::kResultColumns; ++c) {
        if (超级列表框_result->item(row, c) == nullptr) {
            rows_->SetCellText(row, c, rows_->CellText(row, c));
        }
        QTableWidgetItem* item = 超级列表框_result->item(row, c);
        item->setBackground(StateColor(finding.state));
        item->setToolTip(tip);
    }
}

check::CheckRunTargets MainWindow::RunTargets() {
    check::CheckRunTargets t{
        *rows_, *countLabel_, *originalityLabel_, *similarLabel_, *browser_, *document_, *wait_};
    t.findings = &findings_;
    t.verification = verification_.get();
    t.pacer = &pacer_;
    t.clock = &clock_;
    t.status = statusLabel_.get();
    // Read at every run: the list may have been edited meanwhile.
    excludedSites_ = LoadExcludedSites();
    t.excludedSites = &excludedSites_;
    t.stopAfterPage = &stopAfterPage_;
    t.onProgress = [this](const check::RunProgress& p) { OnRunProgress(p); };
    return t;
}

void MainWindow::RecheckSelectedRow() {
    const int row = rows_->CurrentSelection();
    if (running_ || row < 0) return;
    // One page: no progress line over the summary it keeps.
    BeginRun(0);
    const check::CheckRunOutcome outcome =
        check::RecheckRow(row, settings_.searchHost, RunTargets());
    EndRun(outcome);
}

void MainWindow::OnResetClicked() {
    if (running_) {
        // The run stops at its next wait step and the reset follows.
        stopRequested_ = true;
        resetAfterStop_ = true;
        return;
    }
    编辑框_article->setPlainText(QString());
    ClearResults();
}

void MainWindow::ClearResults() {
    rows_->DeleteAllRows();
    findings_.clear();
    reportFile_.clear();
    报告框->clear();
    选项卡_right->setCurrentIndex(0);
    countLabel_->SetCaption("分段数量：0");
    originalityLabel_->SetCaption("文章原创度：0%");
    similarLabel_->SetCaption("该文章在网络上有：0篇相似文章");
}

void MainWindow::OnRewriteClicked() {
    platform::ShowMessageBox("功能开发中，敬请期待！", "提示", platform::kMbIconInformation);
}

void MainWindow::ShowResultMenu(const QPoint& at) {
    const int row = 超级列表框_result->rowAt(at.y());
    if (row < 0) return;
    rows_->SetCurrentSelection(row);
    QMenu menu(this);
    QAction* recheck = menu.addAction(u"重新检索"_qs);
    // Only a finished row of a finished run can be searched again.
    recheck->setEnabled(!running_ && !rows_->CellText(row, check::kColumnRedCount).IsEmpty());
    connect(recheck, &QAction::triggered, this, [this] { RecheckSelectedRow(); });
    menu.exec(超级列表框_result->viewport()->mapToGlobal(at));
}

void MainWindow::OnStatusTextChanged() {
    标签2->setText(ToQString(超文本浏览框_baidu->StatusText()));
}

void MainWindow::OpenDetailsWindow() {
    if (rows_->CurrentSelection() == -1) return;
    // Saves the old window's place before the new one reads it.
    delete details_;
    details_ = new DetailsWindow(this, *rows_, &findings_);
    details_->show();
}

ExcludedSitesDialog* MainWindow::OpenExcludedSitesDialog() {
    auto* dialog = new ExcludedSitesDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFont(YaHei(14));
    dialog->open();
    return dialog;
}

void MainWindow::ShowReport() {
    报告框->clear();
    if (findings_.empty()) return;
    const report::Figures figures = report::FiguresOf(findings_);
    QString html = u"<p>"_qs + ToQString(figures.originalityCaption).toHtmlEscaped() + u"　"_qs +
                   ToQString(figures.similarCaption).toHtmlEscaped() +
                   u"</p><p style=\"color:#666666\">点击标红的段落，查看它的相似网页。</p><p>"_qs;
    for (const check::SegmentFinding& s : findings_) {
        const QString color = StateColor(s.state).name();
        QString tip = u"第 %1 段"_qs.arg(s.number);
        if (s.state == check::SegmentState::Similar) {
            tip += u"：%1 个相似网页"_qs.arg(report::CountingPages(s));
        } else if (s.state == check::SegmentState::Failed) {
            tip += u"："_qs + ToQString(check::ReasonText(s.reason));
        } else if (s.state == check::SegmentState::Unchecked) {
            tip += u"：未检查"_qs;
        }
        // Every passage is a link: it selects its row; similar ones list their pages.
        html +=
            u"<a href=\"segment:%1\" title=\"%2\" style=\"color:%3; text-decoration:none\">"
            u"<span style=\"background-color:%4\">%5</span></a>"_qs.arg(
                QString::number(s.number), tip.toHtmlEscaped(),
                s.state == check::SegmentState::Failed || s.state == check::SegmentState::Unchecked
                    ? u"#555555"_qs
                    : u"#000000"_qs,
                color, ToQString(s.text).toHtmlEscaped());
    }
    html += u"</p>"_qs;
    报告框->setHtml(html);
}

void MainWindow::ShowReportSegment(int number) {
    const int row = number - 1;
    if (row < 0 || row >= rows_->RowCount()) return;
    rows_->SetCurrentSelection(row);
    rows_->ScrollIntoView(row);
    if (row < static_cast<int>(findings_.size()) && !findings_[row].similarPages.empty()) {
        OpenDetailsWindow();
    }
}

bool MainWindow::ExportReport(const QString& path) {
    report::ArticleReport article;
    article.file = FromQString(reportFile_);
    article.segments = findings_;
    // The article as typed, for what GBK lacks; an article edited since the run is not used.
    article.writtenSegments =
        report::WrittenSegments(findings_, 编辑框_article->toPlainText().toStdString());
    const report::ReportContext context{
        settings_.searchHost, (checkedAt_.isValid() ? checkedAt_ : QDateTime::currentDateTime())
                                  .toString(u"yyyy-MM-dd HH:mm"_qs)
                                  .toStdString()};
    const QString suffix = QFileInfo(path).suffix().toLower();
    std::string content;
    if (suffix == u"csv") {
        content = report::CsvReport(article);
    } else if (suffix == u"json") {
        content = report::JsonReport({article}, context);
    } else {
        content = report::HtmlReport(article, context);
    }
    // Written whole or not at all: an old report is never left half overwritten.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) &&
        file.write(content.data(), static_cast<qint64>(content.size())) ==
            static_cast<qint64>(content.size()) &&
        file.commit()) {
        return true;
    }
    platform::ShowMessageBox(FromQString(u"无法保存报告：\r\n"_qs + QDir::toNativeSeparators(path) +
                                         u"\r\n"_qs + file.errorString()),
                             "提示", platform::kMbIconError);
    return false;
}

void MainWindow::ExportReportWithDialog() {
    if (running_ || findings_.empty()) {
        platform::ShowMessageBox("请先完成一次检查，再导出报告。", "提示",
                                 platform::kMbIconInformation);
        return;
    }
    const QString html = u"HTML 网页 (*.html *.htm)"_qs;
    const QString csv = u"CSV 表格 (*.csv)"_qs;
    const QString json = u"JSON 数据 (*.json)"_qs;
    QString base = reportFile_.isEmpty()
                       ? u"原创度报告"_qs
                       : QFileInfo(reportFile_).completeBaseName() + u"-原创度报告"_qs;
    QString folder = reportFile_.isEmpty()
                         ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                         : QFileInfo(reportFile_).absolutePath();
    QString filter = html;
    QString path =
        QFileDialog::getSaveFileName(this, u"导出报告"_qs, folder + u'/' + base + u".html"_qs,
                                     html + u";;"_qs + csv + u";;"_qs + json, &filter);
    if (path.isEmpty()) return;
    // A name typed without a known suffix takes the chosen file type's.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != u"html" && suffix != u"htm" && suffix != u"csv" && suffix != u"json") {
        path += filter == csv ? u".csv"_qs : filter == json ? u".json"_qs : u".html"_qs;
    }
    ExportReport(path);
}

bool MainWindow::LoadArticleFile(const QString& path) {
    const auto refuse = [&](const QString& why) {
        platform::ShowMessageBox(FromQString(u"无法打开文章：\r\n"_qs +
                                             QDir::toNativeSeparators(path) + u"\r\n"_qs + why),
                                 "提示", platform::kMbIconError);
        return false;
    };
    QFile file(path);
    if (QFileInfo(path).isDir()) return refuse(u"这是一个文件夹。"_qs);
    if (!file.open(QIODevice::ReadOnly)) return refuse(file.errorString());
    if (file.size() > kLargestArticleFile) return refuse(u"文件太大，不是一篇文章。"_qs);
    const QByteArray bytes = file.read(kLargestArticleFile + 1);
    if (file.error() != QFileDevice::NoError) return refuse(file.errorString());
    const support::ArticleDecoding decoded = support::DecodeArticleFile(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
        support::ArticleEncoding::Auto);
    if (decoded.refusal == support::ArticleRefusal::NotText)
        return refuse(u"不是纯文本文件（可读取 UTF-8、GBK 或带字节顺序标记的 UTF-16 编码的 .txt）。"_qs);
    if (decoded.refusal == support::ArticleRefusal::UnknownEncoding)
        return refuse(u"文件既不是 UTF-8 也不是 GBK 编码，请另存为 UTF-8 后再打开。"_qs);
    QString text = ToQString(decoded.text);
    text.replace(u"\r\n"_qs, u"\n"_qs).replace(u'\r', u'\n');
    // Through the cursor, so Ctrl+Z brings back what the box held.
    QTextCursor cursor(编辑框_article->document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    编辑框_article->moveCursor(QTextCursor::Start);
    articleFile_ = QFileInfo(path).absoluteFilePath();
    if (decoded.repaired > 0) {
        platform::ShowMessageBox(
            FromQString(u"文章按 %1 读取，其中 %2 处损坏的字符已替换为“?”。"_qs.arg(
                QString::fromLatin1(decoded.encoding), QString::number(decoded.repaired))),
            "提示", platform::kMbIconInformation);
    }
    return true;
}

void MainWindow::OpenArticleWithDialog() {
    const QString path = QFileDialog::getOpenFileName(
        this, u"打开文章"_qs, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
        u"文本文件 (*.txt *.text *.md);;所有文件 (*)"_qs);
    if (!path.isEmpty()) LoadArticleFile(path);
}

}  // namespace tallowin::app
