// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CheckController.h"

#include <QStandardPaths>
#include <algorithm>

#include "app/ExcludedSites.h"
#include "app/WindowHistory.h"
#include "check/Summary.h"
#include "platform/QtText.h"
#include "common/TextOps.h"
#include "history/HistoryStore.h"
#include "history/Reuse.h"
#include "report/Report.h"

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

// What the run tells, turned into the controller's findings and signals; what
// the run asks, answered from the controller's state.
class CheckController::Observer final : public check::RunObserver {
public:
    explicit Observer(CheckController& c) : c_(c) {}

    void OnSegmentsCut(const std::vector<check::SegmentFinding>& findings) override {
        c_.ReplaceFindings(findings, false);
        c_.countCaption_ = CountCaption(static_cast<int>(findings.size()));
        c_.originalityCaption_ = common::Text();
        c_.similarCaption_ = common::Text();
        emit c_.summaryChanged();
        c_.progress_ = check::RunProgress{0, c_.planned_, 0, -1};
        emit c_.articleRunStarted(c_.planned_);
        emit c_.progressChanged(c_.progress_);
    }
    void OnSegmentEnded(const check::SegmentFinding& finding,
                        const check::RunProgress& progress) override {
        const int row = finding.number - 1;
        if (row < 0 || row >= c_.RowCount()) return;
        c_.findings_[static_cast<std::size_t>(row)] = finding;
        c_.progress_ = progress;
        if (c_.history_ != nullptr) c_.history_->Save(finding);
        c_.SetWait(Wait::Nothing);
        emit c_.segmentEnded(row, c_.findings_[static_cast<std::size_t>(row)]);
        emit c_.progressChanged(progress);
    }
    void OnWaitingForPacer(std::int64_t secondsLeft, std::int64_t intervalMs,
                           const check::RunProgress& progress) override {
        c_.progress_ = progress;
        c_.SetWait(Wait::Pacer, secondsLeft);
        emit c_.waitingForPacer(secondsLeft, intervalMs);
        emit c_.progressChanged(progress);
    }
    void OnRobotCheck(int number, bool prompted) override {
        // Passed, the same segment waits for the pacer: that wait replaces this one.
        if (prompted) c_.SetWait(Wait::Verification, 0, number);
        emit c_.robotCheckAsked(number);
    }
    check::RunCommand Command() const override {
        switch (c_.state_) {
            case State::Stopping:
                return check::RunCommand::StopAfterPage;
            case State::Resetting:
                return check::RunCommand::StopNow;
            case State::Idle:
            case State::Running:
                break;
        }
        return check::RunCommand::Go;
    }

private:
    CheckController& c_;
};

CheckController::CheckController(check::RunEngine engine, common::Text searchHost, QObject* parent)
    : QObject(parent),
      engine_(engine),
      searchHost_(std::move(searchHost)),
      observer_(std::make_unique<Observer>(*this)),
      countCaption_(kNoSegments),
      originalityCaption_(kNoOriginality),
      similarCaption_(kNoSimilar),
      pageKeeper_(KeptPagesFolder(), check::KeepPages::Unread) {}

CheckController::~CheckController() = default;

check::ResultRow CheckController::Row(int row) const {
    if (row < 0 || row >= RowCount()) return {};
    return check::RowOf(findings_[static_cast<std::size_t>(row)], findingsFinal_);
}

bool CheckController::CanRecheck(int row) const {
    return state_ == State::Idle && findingsFinal_ && row >= 0 && row < RowCount();
}

void CheckController::SetState(State state) {
    if (state_ == state) return;
    state_ = state;
    emit stateChanged(state);
}

void CheckController::SetWait(Wait wait, qint64 pacerSeconds, int segment) {
    if (wait_ == wait && pacerSecondsLeft_ == pacerSeconds && verificationSegment_ == segment) {
        return;
    }
    wait_ = wait;
    pacerSecondsLeft_ = pacerSeconds;
    verificationSegment_ = segment;
    emit waitChanged();
}

bool CheckController::RowsInOrder(const std::vector<check::SegmentFinding>& findings) {
    for (std::size_t i = 0; i < findings.size(); ++i) {
        if (findings[i].number != static_cast<int>(i) + 1) return false;
    }
    return true;
}

check::RunOptions CheckController::Options() {
    // Read at every run: the list may have been edited meanwhile, here or by
    // tallowin-check.
    check::RunOptions options{searchHost_, LoadExcludedSites(), &pacer_};
    options.pageKeeper = &pageKeeper_;
    return options;
}

void CheckController::ReplaceFindings(std::vector<check::SegmentFinding> findings, bool final) {
    emit findingsAboutToBeReplaced();
    findings_ = std::move(findings);
    findingsFinal_ = final;
    emit findingsReplaced();
}

void CheckController::ShowSummary() {
    // Each page once, however many segments it turns up for: the per-row
    // counts of the list stay as the engine gave them.
    const report::Figures figures = report::FiguresOf(findings_);
    originalityCaption_ = figures.originalityCaption;
    similarCaption_ = figures.similarCaption;
    if (previous_ && previous_->originality) {
        originalityCaption_ += "（上次 " + common::NumberText(*previous_->originality) + "%）";
        similarCaption_ += "（上次 " + common::NumberText(previous_->similar) + "篇）";
    }
    emit summaryChanged();
}

void CheckController::ClearFindings() {
    ReplaceFindings({}, true);
    article_ = common::Text();
    checkedAt_ = QDateTime();
    previous_.reset();
    if (history_ != nullptr) history_->Show(std::nullopt);
    progress_ = check::RunProgress{};
    countCaption_ = kNoSegments;
    originalityCaption_ = kNoOriginality;
    similarCaption_ = kNoSimilar;
    emit summaryChanged();
}

CheckController::Figures CheckController::CurrentFigures() const {
    const report::Figures figures = report::FiguresOf(findings_);
    return Figures{figures.originality, figures.distinctPages};
}

check::CheckRunOutcome CheckController::Check(const common::Text& article, bool searchAll,
                                              const common::Text& source) {
    // The controls stay live while a run waits; a second run would write
    // into the findings the first is still filling.
    if (state_ != State::Idle) return check::CheckRunOutcome::Stopped;
    SetState(State::Running);
    cleared_.reset();
    const check::RunOptions options = Options();
    // Against what is shown: a later version of the same article keeps some of it.
    check::RecheckPlan plan = check::PlanRecheck(article, article_, findings_);
    const bool again = std::any_of(plan.findings.begin(), plan.findings.end(),
                                   [](const check::SegmentFinding& f) { return f.reused; });
    previous_.reset();
    if (again) previous_ = CurrentFigures();
    if (searchAll) {
        plan = check::PlanRecheck(article, "", {});
    } else {
        history::ReuseFreshFindings(plan, history_ != nullptr ? history_->Store() : nullptr,
                                    history::ReuseSince(WindowHistory::ReuseDays(),
                                                        history::NowMilliseconds()),
                                    searchHost_, options.excludedSites);
    }
    article_ = article;
    if (history_ != nullptr) history_->Begin(article, searchHost_, source, plan.findings);
    return RunPlan(plan, options);
}

check::CheckRunOutcome CheckController::RunPlan(const check::RecheckPlan& plan,
                                               const check::RunOptions& options) {
    planned_ = static_cast<int>(plan.toSearch.size());
    const check::CheckRunResult result = check::RunPlannedCheck(plan, engine_, options, *observer_);
    if (history_ != nullptr) history_->Finish(result.outcome);
    return EndRun(result.outcome);
}

bool CheckController::LoadCheck(const history::StoredCheck& stored) {
    const std::int64_t at = stored.info.endedAt != 0 ? stored.info.endedAt : stored.info.startedAt;
    // With its article, so that every view lays the findings over its paragraphs.
    if (!LoadFindings(stored.findings, QDateTime::fromMSecsSinceEpoch(at), stored.article)) return false;
    if (history_ != nullptr) history_->Show(stored.info.id);
    return true;
}

check::CheckRunOutcome CheckController::Continue(const history::StoredCheck& stored) {
    if (state_ != State::Idle || !RowsInOrder(stored.findings)) return check::CheckRunOutcome::Stopped;
    SetState(State::Running);
    const check::RunOptions options = Options();
    check::RecheckPlan plan{stored.findings, {}};
    for (std::size_t i = 0; i < plan.findings.size(); ++i) {
        if (!check::WasRead(plan.findings[i])) plan.toSearch.push_back(static_cast<int>(i));
    }
    previous_.reset();
    article_ = stored.article;
    if (history_ != nullptr) history_->Resume(stored.info.id);
    return RunPlan(plan, options);
}

check::CheckRunOutcome CheckController::Recheck(int row) {
    if (!CanRecheck(row)) return check::CheckRunOutcome::Stopped;
    SetState(State::Running);
    const check::RunOptions options = Options();
    const check::CheckRunResult result = check::RecheckSegment(
        findings_[static_cast<std::size_t>(row)], engine_, options, *observer_);
    return EndRun(result.outcome);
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
    findingsFinal_ = true;
    emit findingsFinalChanged();
    checkedAt_ = QDateTime::currentDateTime();
    ShowSummary();
    SetState(State::Idle);
    emit runFinished(outcome);
    return outcome;
}

void CheckController::Stop() {
    if (state_ == State::Running) SetState(State::Stopping);
}

void CheckController::Reset() {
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
        case State::Resetting:
            break;
    }
}

void CheckController::KeepForUndo() {
    // A reset of an empty window leaves the earlier reset to undo.
    if (findings_.empty() && article_.IsEmpty()) return;
    cleared_ = Cleared{findings_, checkedAt_, article_};
}

bool CheckController::CanUndoReset() const { return state_ == State::Idle && cleared_.has_value(); }

bool CheckController::UndoReset() {
    if (!CanUndoReset()) return false;
    Cleared back = std::move(*cleared_);
    cleared_.reset();
    // Segments a stopped run never reached read as a stopped run's do.
    return LoadFindings(std::move(back.findings), back.checkedAt, std::move(back.article));
}

bool CheckController::LoadFindings(std::vector<check::SegmentFinding> findings,
                                   const QDateTime& checkedAt, common::Text article) {
    if (state_ != State::Idle || !RowsInOrder(findings)) return false;
    cleared_.reset();
    article_ = std::move(article);
    ReplaceFindings(std::move(findings), true);
    checkedAt_ = checkedAt;
    previous_.reset();
    if (history_ != nullptr) history_->Show(std::nullopt);
    progress_ = check::RunProgress{};
    countCaption_ = CountCaption(RowCount());
    ShowSummary();
    emit findingsLoaded();
    return true;
}

}  // namespace tallowin::app
