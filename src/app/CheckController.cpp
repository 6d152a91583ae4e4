// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CheckController.h"

#include <QStandardPaths>
#include <algorithm>

#include "app/SourceVerification.h"
#include "check/Summary.h"
#include "common/TextOps.h"
#include "desktop/Settings.h"
#include "history/Store.h"
#include "platform/QtText.h"
#include "report/Report.h"
#include "support/CodePages.h"

namespace tallowin::app {

namespace {

const char* const kNoSegments = "分段数量：0";
const char* const kNoOriginality = "文章原创度：0%";
const char* const kNoSimilar = "该文章在网络上有：0篇相似文章";

common::Text CountCaption(int segments) { return "分段数量：" + common::NumberText(segments); }

common::Text KeptPagesFolder() {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return cache.isEmpty() ? common::Text() : platform_gui::FromQString(cache + u"/pages"_qs);
}

}  // namespace

// What the road tells, turned into the controller's findings and signals;
// what it asks, answered from the controller's state.
class CheckController::Observer final : public checkrun::Observer {
public:
    explicit Observer(CheckController& c) : c_(c) {}

    void OnPlanned(const check::RecheckPlan& plan, int keptFromEarlier) override {
        c_.planned_ = static_cast<int>(plan.toSearch.size());
        // A later version of the finished check on screen: its figures stand
        // beside the new ones. A check cut short has no figures to compare with.
        c_.previousOfRun_.reset();
        if (keptFromEarlier > 0 && c_.ShownFinished()) c_.previousOfRun_ = c_.CurrentFigures();
    }
    void OnHistoryChanged(const history::StoreError& error) override {
        // Reading the history is not saving it: only a write's failure is told,
        // or writes kept for a team's server that went away.
        if (error.kind != history::ErrorKind::None && error.kind != history::ErrorKind::NotSaved &&
            error.kind != history::ErrorKind::Deferred) {
            return;
        }
        const bool saving = error.kind == history::ErrorKind::None;
        if (saving == c_.saving_) return;
        c_.saving_ = saving;
        emit c_.savingChanged(saving, QString::fromStdString(error.message));
    }
    void OnSegmentsCut(const std::vector<check::SegmentFinding>& findings) override {
        Shown next;
        next.findings = findings;
        next.article = c_.running_;
        next.final = false;
        next.origin = Origin::Run;
        next.previous = c_.previousOfRun_;
        c_.Replace(std::move(next));
        c_.progress_ = check::RunProgress{0, c_.planned_, 0, -1};
        emit c_.articleRunStarted(c_.planned_);
        emit c_.progressChanged(c_.progress_);
    }
    void OnSegmentEnded(const check::SegmentFinding& finding, const check::RunProgress& progress) override {
        const int row = finding.number - 1;
        if (row < 0 || row >= c_.RowCount()) return;
        c_.shown_.findings[static_cast<std::size_t>(row)] = finding;
        c_.SetProgress(progress);
        emit c_.segmentEnded(row, c_.shown_.findings[static_cast<std::size_t>(row)]);
        emit c_.progressChanged(progress);
    }
    void OnWaitingForPacer(std::int64_t secondsLeft, std::int64_t intervalMs,
                           const check::RunProgress& progress) override {
        c_.SetProgress(progress);
        emit c_.waitingForPacer(secondsLeft, intervalMs);
        emit c_.progressChanged(progress);
    }
    void OnRobotCheck(int number, bool) override {
        // The wait for a person came with the progress just before.
        emit c_.robotCheckAsked(number);
    }
    void OnProgress(const check::RunProgress& progress) override {
        c_.SetProgress(progress);
        emit c_.progressChanged(progress);
    }
    check::RunCommand Command() const override {
        switch (c_.state_) {
            case State::Stopping: return check::RunCommand::StopAfterPage;
            case State::Resetting: return check::RunCommand::StopNow;
            case State::Idle:
            case State::Running: break;
        }
        return check::RunCommand::Go;
    }

private:
    CheckController& c_;
};

CheckController::CheckController(checkrun::Road road, SourceVerification* verification, QObject* parent)
    : QObject(parent),
      road_(std::move(road)),
      verification_(verification),
      observer_(std::make_unique<Observer>(*this)),
      countCaption_(kNoSegments),
      originalityCaption_(kNoOriginality),
      similarCaption_(kNoSimilar),
      pageKeeper_(KeptPagesFolder(), check::KeepPages::Unread) {
    FollowVerification();
}

CheckController::~CheckController() = default;

void CheckController::FollowVerification() {
    if (verification_ == nullptr) return;
    connect(verification_, &SourceVerification::stateChanged, this, [this](SourceVerification::State state) {
        switch (state) {
            case SourceVerification::State::Running: SetSources(SourcesState::Verifying, nullptr); break;
            case SourceVerification::State::Stopping: SetSources(SourcesState::Stopping, nullptr); break;
            // A verification that ends says so with its report; one dropped leaves none.
            case SourceVerification::State::Idle:
                if (sourcesState_ == SourcesState::Verifying || sourcesState_ == SourcesState::Stopping)
                    SetSources(SourcesState::NotVerified, nullptr);
                break;
        }
    });
    connect(verification_, &SourceVerification::progressChanged, this, [this](int done, int total) {
        sourcesDone_ = done;
        sourcesTotal_ = total;
        if (!replacing_) emit sourcesChanged();
    });
    connect(verification_, &SourceVerification::finished, this,
            [this](const std::shared_ptr<const sources::SourcesReport>& report) {
                // Kept with the check they were verified for, to open with the same verdicts.
                if (report) road_.KeepSources(*report, *observer_);
                SetSources(report ? SourcesState::Verified : SourcesState::Failed, report);
            });
}

void CheckController::SetSources(SourcesState state, std::shared_ptr<const sources::SourcesReport> report) {
    sourcesState_ = state;
    shown_.sources = std::move(report);
    SetVerdicts();
    if (state != SourcesState::Verifying && state != SourcesState::Stopping) {
        sourcesDone_ = 0;
        sourcesTotal_ = 0;
    }
    if (!replacing_) emit sourcesChanged();
}

QString CheckController::SourcesSettingsNotice() const {
    return verification_ != nullptr ? verification_->SettingsNotice() : QString();
}

check::ResultRow CheckController::Row(int row) const {
    if (row < 0 || row >= RowCount()) return {};
    return check::RowOf(shown_.findings[static_cast<std::size_t>(row)], shown_.final);
}

bool CheckController::CanRecheck(int row) const {
    return state_ == State::Idle && shown_.final && row >= 0 && row < RowCount();
}

void CheckController::SetState(State state) {
    if (state_ == state) return;
    const bool couldUndo = CanUndoReset();
    state_ = state;
    // A run changes what the sources were verified for: a recheck a row of it.
    if (state == State::Running && verification_ != nullptr) {
        verification_->Clear();
        SetSources(SourcesState::NotVerified, nullptr);
    }
    emit stateChanged(state);
    if (CanUndoReset() != couldUndo) emit undoChanged(CanUndoReset());
}

void CheckController::SetWait(Wait wait, qint64 pacerSeconds, int segment) {
    if (wait_ == wait && pacerSecondsLeft_ == pacerSeconds && verificationSegment_ == segment) return;
    wait_ = wait;
    pacerSecondsLeft_ = pacerSeconds;
    verificationSegment_ = segment;
    emit waitChanged();
}

void CheckController::SetProgress(const check::RunProgress& progress) {
    progress_ = progress;
    // Passed, the robot check's segment waits for the pacer: that wait replaces this one.
    if (const std::optional<check::EngineWait> person = WaitFor(check::EngineWait::For::Person)) {
        SetWait(Wait::Verification, 0, person->segment);
    } else if (const std::optional<check::EngineWait> pacer = WaitFor(check::EngineWait::For::Pacer)) {
        SetWait(Wait::Pacer, pacer->secondsLeft);
    } else {
        SetWait(Wait::Nothing);
    }
}

std::optional<check::EngineWait> CheckController::WaitFor(check::EngineWait::For what) const {
    if (state_ == State::Idle) return std::nullopt;
    const auto found = std::find_if(progress_.waits.begin(), progress_.waits.end(),
                                    [what](const check::EngineWait& w) { return w.what == what; });
    return found == progress_.waits.end() ? std::nullopt : std::optional<check::EngineWait>(*found);
}

std::vector<std::string> CheckController::ChosenEngines() const {
    // Only engines the road has: a window given its engines asks no other.
    std::vector<std::string> chosen;
    for (const std::string& id : desktop::ChosenEngines()) {
        if (road_.AllEngines().Find(id) != nullptr) chosen.push_back(id);
    }
    return chosen;
}

bool CheckController::EverySegment() const { return desktop::EveryEngineSearchesEverySegment(); }

void CheckController::ChooseEngine(const std::string& id, bool chosen) {
    std::vector<std::string> engines = desktop::ChosenEngines();
    const auto at = std::find(engines.begin(), engines.end(), id);
    if (chosen && at == engines.end()) {
        engines.push_back(id);
        desktop::SetChosenEngines(engines);
    } else if (!chosen && at != engines.end() && engines.size() > 1) {
        engines.erase(at);
        desktop::SetChosenEngines(engines);
    }
    emit enginesChanged();
}

void CheckController::SetEverySegment(bool on) {
    desktop::SetEveryEngineSearchesEverySegment(on);
    emit enginesChanged();
}

bool CheckController::RowsInOrder(const std::vector<check::SegmentFinding>& findings) {
    for (std::size_t i = 0; i < findings.size(); ++i) {
        if (findings[i].number != static_cast<int>(i) + 1) return false;
    }
    return true;
}

checkrun::Options CheckController::Options() {
    checkrun::Options options;
    options.reuseDays = desktop::ReuseDays();
    // Read at every run: the list may have been edited meanwhile, here or by tallowin-check.
    options.excludedSites = desktop::LoadExcludedSites();
    options.verifySources = desktop::VerifiesAfterRun();
    options.pageKeeper = &pageKeeper_;
    options.engines = ChosenEngines();
    options.everySegment = EverySegment();
    return options;
}

void CheckController::Replace(Shown next) {
    replacing_ = true;
    // Sources being verified belong to the check replaced.
    if (verification_ != nullptr) verification_->Clear();
    emit findingsAboutToBeReplaced();
    shown_ = std::move(next);
    sourcesState_ = shown_.sources ? SourcesState::Verified : SourcesState::NotVerified;
    sourcesDone_ = 0;
    sourcesTotal_ = 0;
    SetCaptions();
    SetVerdicts();
    replacing_ = false;
    emit findingsReplaced();
    emit summaryChanged();
    emit sourcesChanged();
}

void CheckController::SetVerdicts() {
    verdicts_.reset();
    verdictCaption_.clear();
    if (!shown_.sources) return;
    sources::ArticleVerdicts verdicts = sources::JudgeArticle(shown_.findings, *shown_.sources);
    if (!verdicts.Judged()) return;
    verdictCaption_ = sources::VerdictHeadline(verdicts);
    verdicts_ = std::move(verdicts);
}

void CheckController::SetCaptions() {
    if (shown_.origin == Origin::Nothing) {
        countCaption_ = kNoSegments;
        originalityCaption_ = kNoOriginality;
        similarCaption_ = kNoSimilar;
        return;
    }
    countCaption_ = CountCaption(RowCount());
    if (!shown_.final) {
        originalityCaption_ = common::Text();
        similarCaption_ = common::Text();
        return;
    }
    // Each page once, however many segments it turns up for: the per-row
    // counts of the list stay as the engine gave them.
    const report::Figures figures = report::FiguresOf(shown_.findings);
    originalityCaption_ = check::OriginalityCaption(figures.read, figures.flagged, figures.failed, figures.unchecked);
    similarCaption_ = check::SimilarArticlesCaption(figures.distinctPages);
    if (shown_.previous && shown_.previous->originality) {
        originalityCaption_ += "（上次 " + common::NumberText(*shown_.previous->originality) + "%）";
        similarCaption_ += "（上次 " + common::NumberText(shown_.previous->similar) + "篇）";
    }
}

void CheckController::ClearFindings() {
    Replace(Shown{});
    road_.Show(std::nullopt);
    progress_ = check::RunProgress{};
}

bool CheckController::ShownFinished() const {
    return shown_.final && !shown_.findings.empty() &&
           std::none_of(shown_.findings.begin(), shown_.findings.end(),
                        [](const check::SegmentFinding& f) { return f.state == check::SegmentState::Unchecked; });
}

CheckController::Figures CheckController::CurrentFigures() const {
    const report::Figures figures = report::FiguresOf(shown_.findings);
    return Figures{figures.originality, figures.distinctPages};
}

check::CheckRunOutcome CheckController::Check(const checkrun::Article& article, bool searchAll) {
    // The controls stay live while a run waits; a second run would write
    // into the findings the first is still filling.
    if (state_ != State::Idle) return check::CheckRunOutcome::Stopped;
    SetUndo(std::nullopt);
    SetState(State::Running);
    checkrun::Options options = Options();
    options.fresh = searchAll;
    // Against what is shown: a later version of the same article keeps some
    // of it. With nothing shown, against the last check of its file.
    std::optional<checkrun::Earlier> shown;
    if (!shown_.findings.empty()) shown = checkrun::Earlier{shown_.article.text, shown_.findings};
    running_ = article;
    return EndRun(road_.Check(article, shown, options, *observer_).outcome);
}

bool CheckController::LoadCheck(const history::StoredCheck& stored) {
    const std::int64_t at = stored.info.endedAt != 0 ? stored.info.endedAt : stored.info.startedAt;
    // With its article, so that every view lays the findings over its paragraphs.
    const checkrun::Article article{support::Utf8ToGbk(common::Text(stored.article)), stored.article,
                                    stored.info.source};
    // With the sources kept for it, so that it reads as it did; without,
    // every view says they were not verified.
    std::shared_ptr<const sources::SourcesReport> sources;
    if (stored.sources) sources = std::make_shared<const sources::SourcesReport>(*stored.sources);
    if (!LoadFindings(stored.findings, QDateTime::fromMSecsSinceEpoch(at), article, std::move(sources))) return false;
    road_.Show(stored.info.id);
    return true;
}

check::CheckRunOutcome CheckController::Continue(const history::StoredCheck& stored) {
    if (state_ != State::Idle || !RowsInOrder(stored.findings)) return check::CheckRunOutcome::Stopped;
    SetUndo(std::nullopt);
    SetState(State::Running);
    running_ = {support::Utf8ToGbk(common::Text(stored.article)), stored.article, stored.info.source};
    return EndRun(road_.Resume(stored, Options(), *observer_).outcome);
}

check::CheckRunOutcome CheckController::Recheck(int row) {
    if (!CanRecheck(row)) return check::CheckRunOutcome::Stopped;
    SetState(State::Running);
    return EndRun(road_.Recheck(shown_.article, shown_.findings, row, Options(), *observer_).outcome);
}

check::CheckRunOutcome CheckController::EndRun(check::CheckRunOutcome outcome) {
    SetWait(Wait::Nothing);
    if (state_ == State::Resetting) {
        KeepForUndo();
        ClearFindings();
        SetState(State::Idle);
        emit cleared();
        return outcome;
    }
    shown_.final = true;
    shown_.checkedAt = QDateTime::currentDateTime();
    // A row searched again leaves the check it belongs to as it ended.
    if (shown_.origin == Origin::Run) shown_.outcome = outcome;
    SetCaptions();
    emit findingsFinalChanged();
    emit summaryChanged();
    SetState(State::Idle);
    emit runFinished(outcome);
    return outcome;
}

void CheckController::Stop() {
    if (state_ == State::Running) SetState(State::Stopping);
}

void CheckController::Reset(const QString& shownText, const QString& shownFile) {
    shownText_ = shownText;
    shownFile_ = shownFile;
    switch (state_) {
        case State::Idle:
            KeepForUndo();
            ClearFindings();
            emit cleared();
            break;
        case State::Running:
        case State::Stopping:
            SetState(State::Resetting);
            break;
        case State::Resetting: break;
    }
}

void CheckController::KeepForUndo() {
    // A reset of an empty window leaves the earlier reset to undo.
    if (shown_.findings.empty() && shown_.article.text.IsEmpty() && shownText_.isEmpty()) return;
    Cleared cleared{shown_, shownText_, shownFile_};
    // Segments a run under way never reached read as a stopped run's do.
    cleared.shown.final = true;
    SetUndo(std::move(cleared));
}

void CheckController::SetUndo(std::optional<Cleared> cleared) {
    const bool could = CanUndoReset();
    cleared_ = std::move(cleared);
    if (CanUndoReset() != could) emit undoChanged(CanUndoReset());
}

bool CheckController::CanUndoReset() const { return state_ == State::Idle && cleared_.has_value(); }

void CheckController::ForgetReset() { SetUndo(std::nullopt); }

bool CheckController::UndoReset() {
    if (!CanUndoReset()) return false;
    Cleared back = std::move(*cleared_);
    SetUndo(std::nullopt);
    // The results, when the reset cleared any, with their sources; a reset
    // of an article never checked brings back the text alone.
    if (!back.shown.findings.empty() || !back.shown.article.text.IsEmpty()) {
        back.shown.origin = Origin::Restored;
        Replace(std::move(back.shown));
        road_.Show(std::nullopt);
        progress_ = check::RunProgress{};
        emit findingsLoaded();
    }
    emit resetUndone(back.shownText, back.shownFile);
    return true;
}

bool CheckController::LoadFindings(std::vector<check::SegmentFinding> findings, const QDateTime& checkedAt,
                                   checkrun::Article article, std::shared_ptr<const sources::SourcesReport> sources) {
    if (state_ != State::Idle || !RowsInOrder(findings)) return false;
    SetUndo(std::nullopt);
    Shown next;
    next.findings = std::move(findings);
    next.article = std::move(article);
    next.checkedAt = checkedAt;
    next.origin = Origin::History;
    next.sources = std::move(sources);
    Replace(std::move(next));
    road_.Show(std::nullopt);
    progress_ = check::RunProgress{};
    emit findingsLoaded();
    return true;
}

bool CheckController::VerifySources(const std::vector<common::Text>& excludedSites) {
    if (verification_ == nullptr || state_ != State::Idle || shown_.findings.empty()) return false;
    std::string article = shown_.article.written;
    // Findings kept elsewhere come without their article: the segments make it up.
    if (article.empty()) {
        for (const check::SegmentFinding& f : shown_.findings) article += support::GbkToUtf8(f.text).Bytes();
    }
    if (verification_->Start(article, shown_.findings, excludedSites)) return true;
    SetSources(SourcesState::NotVerified, nullptr);
    return false;
}

void CheckController::StopSources() {
    if (verification_ != nullptr) verification_->Stop();
}

}  // namespace tallowin::app
