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
#include "app/SourcesView.h"
#include "check/ResultList.h"
#include "desktop/Settings.h"
#include "history/Store.h"
#include "history/Team.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "platform/QtText.h"
#include "platform/Shell.h"
#include "platform/Windows.h"
#include "report/ArticleLayout.h"
#include "report/Report.h"
#include "support/BrowserControl.h"
#include "support/BrowserDocument.h"
#include "support/CodePages.h"
#include "update/UpdateCheck.h"
#include "app/Captions.h"

namespace tallowin::app {

using platform_gui::FromQString;
using platform_gui::ToQString;

void MainWindow::ShowSavingNotice(bool saving, const QString& message) {
    标签_历史->setVisible(!saving);
    标签_历史->setToolTip(message);
    if (!saving && !message.isEmpty()) 标签2->setText(message);
}

void MainWindow::FollowController() {
    CheckController& c = *controller_;
    connect(&c, &CheckController::stateChanged, this, [this](CheckController::State state) {
        // The check button shows the command that applies: stopping, while a run goes on.
        按钮2->SetAction(state == CheckController::State::Idle ? 动作_检查 : 动作_停止);
        if (state == CheckController::State::Idle) {
            progressTicker_.stop();
            进度条_check->hide();
        }
        UpdateActions();
    });
    connect(&c, &CheckController::summaryChanged, this, [this] { ShowSummary(); });
    connect(&c, &CheckController::articleRunStarted, this,
            [this](int segments) { OnArticleRunStarted(segments); });
    connect(&c, &CheckController::progressChanged, this, [this] {
        sinceProgress_.restart();
        ShowProgressLine();
    });
    connect(&c, &CheckController::segmentEnded, this, [this](int row) {
        // The row just read is the current one, and in view.
        SelectRow(row);
        超级列表框_result->scrollTo(model_->index(row, check::kColumnNumber));
    });
    connect(&c, &CheckController::waitingForPacer, this, [this](qint64 seconds, qint64 interval) {
        const std::optional<check::EngineWait> pacer = controller_->WaitFor(check::EngineWait::For::Pacer);
        const QString engine = pacer ? ToQString(pacer->engine->name) : u"搜索引擎"_qs;
        标签2->setText(u"%1要求放慢检索：%2 秒后检索下一段（间隔 %3 秒）"_qs.arg(engine).arg(seconds).arg(
            interval / 1000));
    });
    connect(&c, &CheckController::enginesChanged, this, [this] { ShowEngines(); });
    connect(&c, &CheckController::waitChanged, this, [this] { ShowWait(); });
    connect(&c, &CheckController::runFinished, this, [this] {
        ShowStateLine();
        OnRunEnded();
    });
    connect(&c, &CheckController::findingsLoaded, this, [this] { OnRunEnded(); });
    connect(&c, &CheckController::cleared, this, [this] { OnCleared(); });
    connect(&c, &CheckController::undoChanged, this, [this](bool available) {
        编辑框_article->setPlaceholderText(available ? u"已清空。按 Ctrl+Z 恢复文章和检查结果。"_qs : QString());
        if (controller_->ShownOrigin() == CheckController::Origin::Nothing) ShowStateLine();
        UpdateActions();
    });
    connect(&c, &CheckController::resetUndone, this, [this](const QString& text, const QString& file) {
        SetArticle(text);
        articleFile_ = file;
        reportFile_ = file;
    });
    connect(&c, &CheckController::savingChanged, this,
            [this](bool saving, const QString& message) { ShowSavingNotice(saving, message); });
    connect(&c, &CheckController::findingsReplaced, this, [this] {
        // A run tells its progress on its bar; any other check on screen is told here.
        if (controller_->FindingsFinal()) ShowStateLine();
        FitNumberColumn();
        UpdateActions();
    });
    connect(&c, &CheckController::sourcesChanged, this, [this] {
        ShowVerdict();
        ShowStateLine();
        UpdateActions();
    });
}

void MainWindow::ShowVerdict() {
    // The one answer from the engine and the pages, under the engine's figures
    // it reconciles; nothing at all until the sources are verified.
    const QString caption = QString::fromStdString(controller_->VerdictCaption());
    标签_核对结论->setVisible(!caption.isEmpty());
    FitCaption(标签_核对结论, caption, YaHei(12));
    if (caption.isEmpty()) return;
    // Why it may read otherwise than the engine's figure above it.
    const QString cut = 标签_核对结论->toolTip();
    标签_核对结论->setToolTip((cut.isEmpty() ? QString() : cut + u'\n') +
                           u"按字计：搜索引擎标红、网页上也找到的文字是已核实抄袭；网页打不开的按搜索引擎计（未核实）；"_qs
                           u"网页都核对过却没有的，只是搜索引擎标红，计为原创。上面的文章原创度是搜索引擎按段计的。"_qs);
}

QString MainWindow::StateLine() const {
    const CheckController& c = *controller_;
    const std::vector<check::SegmentFinding>& findings = c.Findings();
    QString line;
    switch (c.ShownOrigin()) {
        case CheckController::Origin::Nothing:
            return c.CanUndoReset() ? u"检查结果已清空（按 Ctrl+Z 恢复）"_qs : QString();
        case CheckController::Origin::Run:
            line = RunEndLine(c.RunOutcome(), findings);
            // After a recheck the last figure is read here too: its label has no room for it.
            if (const std::optional<int> before = c.PreviousOriginality()) line += u" · 上次原创度 %1%"_qs.arg(*before);
            break;
        case CheckController::Origin::History:
            line = FindingsLine(u"已打开 %1 的检查"_qs.arg(c.CheckedAt().toString(u"yyyy-MM-dd HH:mm:ss"_qs)),
                                findings);
            break;
        case CheckController::Origin::Restored: line = FindingsLine(u"已恢复"_qs, findings); break;
    }
    QString verified;
    switch (c.CurrentSourcesState()) {
        case CheckController::SourcesState::NotVerified: {
            // Said only where there is something to verify.
            const bool similar = std::any_of(findings.begin(), findings.end(), [](const check::SegmentFinding& f) {
                return f.state == check::SegmentState::Similar;
            });
            return similar ? line + u" · 来源未核对"_qs : line;
        }
        case CheckController::SourcesState::Failed: return line + u" · 来源核对未能完成"_qs;
        case CheckController::SourcesState::Verifying:
        case CheckController::SourcesState::Stopping:
            verified = u"核对来源：%1/%2 个网页"_qs.arg(c.SourcesDone()).arg(c.SourcesTotal());
            break;
        case CheckController::SourcesState::Verified:
            verified = (c.Sources()->stopped ? u"来源核对已停止：总文字复制比 %1"_qs : u"来源核对完毕：总文字复制比 %1"_qs)
                          .arg(QString::fromStdString(sources::SharePercent(c.Sources()->total.totalShare)));
            if (!c.VerdictCaption().empty()) verified += u" · "_qs + QString::fromStdString(c.VerdictCaption());
            break;
    }
    // What is wrong in the settings stays in view while it matters.
    const QString notice = c.SourcesSettingsNotice();
    return line + u" · "_qs + verified + (notice.isEmpty() ? QString() : u" · "_qs + notice);
}

void MainWindow::ShowStateLine() {
    // A run tells where it stands on its bar and here as it waits.
    if (controller_->IsBusy()) return;
    标签2->setText(StateLine());
}

void MainWindow::VerifySources() {
    if (!动作_核对来源->isEnabled()) return;
    选项卡_right->setCurrentWidget(来源页);
    if (!controller_->VerifySources(desktop::LoadExcludedSites())) 标签2->setText(u"没有需要核对的相似网页"_qs);
}

void MainWindow::UpdateActions() {
    const CheckController::State state = controller_->CurrentState();
    const bool idle = state == CheckController::State::Idle;
    const int row = SelectedRow();
    动作_检查->setEnabled(idle);
    动作_全部重新检索->setEnabled(idle);
    动作_历史->setEnabled(idle && store_ != nullptr);
    const CheckController::SourcesState sourcesState = controller_->CurrentSourcesState();
    const bool verifying = sourcesState == CheckController::SourcesState::Verifying ||
                           sourcesState == CheckController::SourcesState::Stopping;
    动作_停止->setEnabled(state == CheckController::State::Running ||
                         sourcesState == CheckController::SourcesState::Verifying);
    动作_重置->setEnabled(state != CheckController::State::Resetting);
    动作_撤销重置->setEnabled(controller_->CanUndoReset());
    动作_导出->setEnabled(idle && !controller_->Findings().empty());
    动作_重新检索->setEnabled(controller_->CanRecheck(row));
    动作_详情->setEnabled(row >= 0);
    动作_打开页面文件夹->setEnabled(!KeptPageOf(row).IsEmpty());
    动作_核对来源->setEnabled(idle && !verifying && !controller_->Findings().empty());
    动作_停止核对->setEnabled(sourcesState == CheckController::SourcesState::Verifying);
    // A file opened during a run would stand beside findings of another article.
    动作_打开->setEnabled(idle);
}

void MainWindow::ShowSummary() {
    const QFont font14 = YaHei(14);
    FitCaption(标签_分段数量, ToQString(controller_->SegmentCountCaption()), font14);
    FitCaption(标签_文章原创度, ToQString(controller_->OriginalityCaption()), font14);
    FitCaption(标签_相似数, ToQString(controller_->SimilarCaption()), font14);
}

void MainWindow::ShowWait() {
    if (const std::optional<check::EngineWait> person = controller_->WaitFor(check::EngineWait::For::Person)) {
        标签2->setText(u"等待%1的安全验证…（第 %2 段）：请在弹出的窗口中完成验证，或按 Esc 停止检查"_qs
                          .arg(ToQString(person->engine->name))
                          .arg(person->segment));
    }
    if (进度条_check->isVisible()) ShowProgressLine();
}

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
        update::UpdateChannel channel;
        channel.host = settings_.updateHost;
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir().mkpath(data);
        channel.sequenceFile = platform_gui::FromQString(data + u"/update-sequence"_qs);
        update::CheckForUpdate(CurrentVersion, UpdateKey, channel);
    }
    StartHistory();
}

void MainWindow::StartHistory() {
    const history::StoreError& error = storeNotice_;
    if (storeFellBack_) {
        // One line: the check goes on, kept in the user's own file this time.
        标签2->setText(QString::fromStdString(error.message) + u"本次检查保存在本机的历史记录里。"_qs);
        标签2->setToolTip(QString::fromStdString(error.detail));
    } else if (error.kind == history::ErrorKind::Damaged || error.kind == history::ErrorKind::NewerVersion) {
        platform::ShowMessageBox(FromQString(QString::fromStdString(error.message)), "提示",
                                 error.kind == history::ErrorKind::Damaged ? platform::kMbIconInformation
                                                                           : platform::kMbIconError);
    }
    if (!store_) return;
    const history::Result<std::optional<history::CheckId>> id = store_->FindUnfinished();
    if (!id || !*id) return;
    const history::Result<history::StoredCheck> unfinished = store_->LoadCheck(**id);
    if (!unfinished) return;
    // Kept in the history, but not offered again.
    const auto setAside = [this, &unfinished] {
        (void)store_->FinishCheck(unfinished->info.id, history::CheckState::Stopped, history::NowMilliseconds());
    };
    if (platform::ShowMessageBox("上次的检查没有完成，是否继续？", "提示",
                                 platform::kMbYesNoInformation) != platform::kIdYes) {
        setAside();
        return;
    }
    if (!CheckController::RowsInOrder(unfinished->findings)) {
        // Damaged rows: said, and set aside rather than offered at every start.
        platform::ShowMessageBox("无法读取历史记录。", "提示", platform::kMbIconError);
        setAside();
        return;
    }
    ShowArticle(unfinished->article, unfinished->info.source);
    controller_->Continue(*unfinished);
}

void MainWindow::ShowArticle(const std::string& article, const std::string& source) {
    编辑框_article->setPlainText(QString::fromStdString(article).replace(u"\r\n"_qs, u"\n"_qs));
    // Checked again, it keeps the name of the file it came from.
    articleFile_ = QString::fromStdString(source);
    reportFile_ = articleFile_;
}

bool MainWindow::OpenCheck(std::int64_t checkId) {
    const history::Result<history::StoredCheck> stored =
        store_ ? store_->LoadCheck(checkId) : history::Result<history::StoredCheck>(history::Unavailable("no history"));
    if (!stored || !controller_->LoadCheck(*stored)) {
        platform::ShowMessageBox(stored ? common::Text("无法读取历史记录。")
                                        : FromQString(QString::fromStdString(stored.Error().message)),
                                 "提示", platform::kMbIconError);
        return false;
    }
    ShowArticle(stored->article, stored->info.source);
    return true;
}

HistoryDialog* MainWindow::OpenHistoryDialog() {
    if (!动作_历史->isEnabled()) return nullptr;
    auto* dialog = new HistoryDialog(*store_, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFont(YaHei(14));
    connect(dialog, &HistoryDialog::checkOpened, this, [this](qint64 id) { OpenCheck(id); });
    dialog->open();
    return dialog;
}

checkrun::Article MainWindow::ArticleShown() const {
    const QString text = 编辑框_article->toPlainText().replace(u'\n', u"\r\n"_qs);
    return {FromQString(text), text.toStdString(), articleFile_.toStdString()};
}

void MainWindow::RecheckAll() {
    if (!动作_全部重新检索->isEnabled()) return;
    reportFile_ = articleFile_;
    controller_->Check(ArticleShown(), true);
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
    标签_核对结论->setGeometry(16, 231, std::max(0, l.left.width() - 32), 16);
    // Fitted again to its new width, once there is a controller to ask.
    if (controller_ != nullptr) ShowVerdict();
    选项卡_right->setGeometry(l.info);
    FitResultColumns();
}

void MainWindow::FitNumberColumn() {
    // A row taken over from an earlier search has its mark beside its number:
    // the column holds both, for the last such row and for the last row.
    int width = kNumberColumnWidth;
    const std::vector<check::SegmentFinding>& findings = Findings();
    const auto reused = std::find_if(findings.rbegin(), findings.rend(),
                                     [](const check::SegmentFinding& f) { return f.reused; });
    if (reused != findings.rend()) {
        const int last = static_cast<int>(findings.size()) - 1;
        for (const int row : {last - static_cast<int>(reused - findings.rbegin()), last}) {
            // The grid line takes a pixel of the column.
            width = std::max(width, 超级列表框_result->sizeHintForIndex(model_->index(row, check::kColumnNumber)).width() +
                                        (超级列表框_result->showGrid() ? 1 : 0));
        }
    }
    if (超级列表框_result->columnWidth(check::kColumnNumber) == width) return;
    超级列表框_result->setColumnWidth(check::kColumnNumber, width);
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

void MainWindow::OnCloseRequested() {
    // A details window still open keeps its place for the next start, as closing it would have.
    if (details_) details_->OnDetailsWindowDestroying();
    platform::EndProcess(0);
}

void MainWindow::RunCheck() {
    if (!动作_检查->isEnabled()) return;
    reportFile_ = articleFile_;
    controller_->Check(ArticleShown());
}

void MainWindow::StopCheck() {
    if (controller_->IsBusy()) {
        controller_->Stop();
    } else {
        controller_->StopSources();
    }
}

void MainWindow::RecheckSelectedRow() { controller_->Recheck(SelectedRow()); }

void MainWindow::OnResetClicked() {
    // The article goes once the findings are cleared, after a run under way has stopped.
    controller_->Reset(编辑框_article->toPlainText(), reportFile_.isEmpty() ? articleFile_ : reportFile_);
}

void MainWindow::SetArticle(const QString& text) {
    settingArticle_ = true;
    编辑框_article->setPlainText(text);
    settingArticle_ = false;
}

void MainWindow::UndoReset() { controller_->UndoReset(); }

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == 编辑框_article && controller_->CanUndoReset() &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Undo)) {
        if (event->type() == QEvent::KeyPress) UndoReset();
        event->accept();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::OnArticleRunStarted(int segments) {
    runClock_.start();
    sinceProgress_.start();
    if (segments > 0) {
        ShowProgressLine();
        进度条_check->show();
        progressTicker_.start();
    }
}

void MainWindow::OnRunEnded() {
    if (!controller_->Findings().empty()) 选项卡_right->setCurrentIndex(1);
    UpdateActions();
}

void MainWindow::OnCleared() {
    SetArticle(QString());
    reportFile_.clear();
    选项卡_right->setCurrentIndex(0);
    UpdateActions();
}

void MainWindow::ShowProgressLine() {
    const check::RunProgress& p = controller_->Progress();
    const int total = std::max(p.total, 1);
    进度条_check->setRange(0, total);
    进度条_check->setValue(std::clamp(p.done, 0, total));
    // What the run waits for, engine by engine (its pages too once it asks
    // more than one), in place of the time it took: the bar has room for one.
    const QString waits = WaitsText(p.waits, controller_->ChosenEngines().size() > 1);
    QString line = u"第 %1/%2 段 · "_qs.arg(p.done).arg(p.total) +
                   (waits.isEmpty() ? u"已用 "_qs + MinutesSeconds(runClock_.elapsed()) : waits);
    switch (controller_->CurrentWait()) {
        // Nobody can tell how long a person takes.
        case CheckController::Wait::Verification: break;
        case CheckController::Wait::Pacer:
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
    if (超文本浏览框_baidu != nullptr) ShowStatusText(*超文本浏览框_baidu);
}

void MainWindow::ShowStatusText(const support::BrowserControl& browser) {
    // The browser's "完成" would hide that the run waits for a person.
    if (controller_->CurrentWait() == CheckController::Wait::Verification) return;
    标签2->setText(ToQString(browser.StatusText()));
}

QAction* MainWindow::EngineAction(std::string_view id) const {
    return findChild<QAction*>(u"动作_引擎_"_qs + QString::fromUtf8(id.data(), static_cast<qsizetype>(id.size())),
                               Qt::FindDirectChildrenOnly);
}

void MainWindow::ShowEngines() {
    const std::vector<std::string> chosen = controller_->ChosenEngines();
    for (const check::Engine* engine : check::Engines()) {
        QAction* action = EngineAction(engine->id);
        action->setChecked(std::find(chosen.begin(), chosen.end(), engine->id) != chosen.end());
    }
    动作_每个引擎全部检索->setChecked(controller_->EverySegment());
}

void MainWindow::OpenDetailsWindow() {
    const int row = SelectedRow();
    if (row == -1) return;
    // Saves the old window's place before the new one reads it.
    delete details_;
    details_ = new DetailsWindow(this, *controller_, row);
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
    article.file = reportFile_.toStdString();
    article.segments = Findings();
    // The article as typed, for what GBK lacks; once it was edited since the run, as it was checked.
    article.article = 编辑框_article->toPlainText().toStdString();
    if (!report::WalkArticle(article.segments, article.article, [](const report::WalkedCharacter&) {})) {
        article.article = controller_->Article().written;
    }
    const std::shared_ptr<const sources::SourcesReport> sources = controller_->Sources();
    article.sources = sources.get();
    const QDateTime checkedAt = controller_->CheckedAt();
    const report::ReportContext context{
        settings_.searchHost.Bytes(), (checkedAt.isValid() ? checkedAt : QDateTime::currentDateTime())
                                  .toString(u"yyyy-MM-dd HH:mm"_qs)
                                  .toStdString()};
    QString error;
    if (WriteReportFile(path, article, context, error)) {
        标签2->setText(SavedReportLine(path, article));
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
    return app::DefaultReportPath(QString::fromStdString(controller_->Article().written), date);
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
    if (controller_->IsBusy()) {
        // A file dropped during a run: the run's findings would stand beside another article.
        标签2->setText(u"正在检查：停止检查后再打开文章"_qs);
        return false;
    }
    QString why;
    QString notice;
    const std::optional<QString> text = ArticleEdit::ReadFile(path, why, &notice);
    if (!text) {
        platform::ShowMessageBox(FromQString(u"无法打开文章：\r\n"_qs +
                                             QDir::toNativeSeparators(path) + u"\r\n"_qs + why),
                                 "提示", platform::kMbIconError);
        return false;
    }
    const QString file = QFileInfo(path).absoluteFilePath();
    if (controller_->RowCount() > 0 && file.toStdString() != controller_->Article().source) {
        // Another article: the results of the one on screen go with it, as a
        // reset would take them, and Ctrl+Z brings both back.
        OnResetClicked();
        SetArticle(*text);
        标签2->setText(u"已打开 %1；上一篇文章的检查结果已清空（按 Ctrl+Z 恢复）"_qs.arg(QFileInfo(path).fileName()));
    } else {
        // A new version of the article on screen is checked against it, as an edit is.
        article_->ReplaceText(*text);
    }
    articleFile_ = file;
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
