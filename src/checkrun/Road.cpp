// SPDX-License-Identifier: GPL-3.0-or-later
#include "checkrun/Road.h"

#include <algorithm>
#include <utility>

#include "check/Segmentation.h"
#include "checkrun/Reuse.h"
#include "checkrun/SharedSearches.h"
#include "support/CodePages.h"

namespace tallowin::checkrun {

// Between the run and the caller's observer: keeps each finding in the
// history before the caller hears of it, and notes who ended the run.
class Road::Relay final : public check::RunObserver {
public:
    Relay(Road& road, Observer& observer) : road_(road), observer_(observer) {}

    void OnSegmentsCut(const std::vector<check::SegmentFinding>& findings) override {
        observer_.OnSegmentsCut(findings);
    }
    void OnSegmentEnded(const check::SegmentFinding& finding, const check::RunProgress& progress) override {
        road_.RecordFinding(finding, observer_);
        observer_.OnSegmentEnded(finding, progress);
    }
    void OnWaitingForPacer(std::int64_t secondsLeft, std::int64_t intervalMs,
                           const check::RunProgress& progress) override {
        observer_.OnWaitingForPacer(secondsLeft, intervalMs, progress);
    }
    void OnRobotCheck(int number, bool prompted) override {
        // Without anyone to pass it, it is the engine that ended the run, not a person.
        if (!prompted) engineEnded_ = true;
        observer_.OnRobotCheck(number, prompted);
    }
    void OnFinished(check::CheckRunOutcome outcome, const std::vector<check::SegmentFinding>& findings) override {
        observer_.OnFinished(outcome, findings);
    }
    check::RunCommand Command() const override {
        const check::RunCommand command = observer_.Command();
        if (command != check::RunCommand::Go) personEnded_ = true;
        return command;
    }

    // Whether a person ended the run early: a stop, a reset, an interrupt, the
    // robot check given up.
    bool StoppedByPerson(check::CheckRunOutcome outcome) const {
        if (personEnded_ || observer_.Command() != check::RunCommand::Go) return true;
        return outcome == check::CheckRunOutcome::Stopped ||
               (outcome == check::CheckRunOutcome::Interrupted && !engineEnded_);
    }

private:
    Road& road_;
    Observer& observer_;
    bool engineEnded_ = false;
    mutable bool personEnded_ = false;
};

Road::Road(Engine engine, Ports ports) : engine_(std::move(engine)), ports_(ports) {}

check::RunOptions Road::RunOptionsOf(const Options& options) const {
    check::RunOptions run{engine_.host, options.excludedSites, engine_.pacer};
    run.pageKeeper = options.pageKeeper;
    return run;
}

void Road::Wrote(const history::StoreError& error, Observer& observer) {
    if (error.kind == lastError_) return;
    lastError_ = error.kind;
    observer.OnHistoryChanged(error);
}

std::optional<history::CheckId> Road::EarlierVersionOf(const Article& article, Observer& observer) {
    if (!article.source.empty()) {
        const history::Result<std::optional<history::CheckId>> last =
            ports_.store->LatestCheckOf(article.source, engine_.host.View());
        if (!last) {
            Wrote(last.Error(), observer);
            return std::nullopt;
        }
        if (*last) return *last;
    }
    // Moved, renamed, pasted, or a colleague's: the check sharing the most
    // segments, each found by every run of a segment's length in the article.
    const common::Text cleaned = check::CleanArticle(article.text);
    const std::vector<std::size_t> starts = check::CharacterStarts(cleaned);
    constexpr std::size_t kLength = static_cast<std::size_t>(check::SegmentLength);
    if (starts.size() < kLength) return std::nullopt;
    std::vector<common::Text> runs;
    runs.reserve(starts.size() - kLength + 1);
    for (std::size_t i = 0; i + kLength <= starts.size(); ++i) {
        const std::size_t end = i + kLength < starts.size() ? starts[i + kLength] : cleaned.Bytes().size();
        runs.emplace_back(cleaned.View().substr(starts[i], end - starts[i]));
    }
    std::sort(runs.begin(), runs.end(), [](const common::Text& a, const common::Text& b) { return a.View() < b.View(); });
    runs.erase(std::unique(runs.begin(), runs.end()), runs.end());
    // More than half of its segments: an article that quotes another is no version of it.
    const int segments = static_cast<int>((starts.size() + kLength - 1) / kLength);
    const history::Result<std::optional<history::CheckId>> alike =
        ports_.store->CheckMostAlike(runs, engine_.host.View(), segments / 2 + 1);
    if (!alike) {
        Wrote(alike.Error(), observer);
        return std::nullopt;
    }
    return *alike;
}

check::RecheckPlan Road::PlanAgainst(const Article& article, const std::optional<Earlier>& earlier,
                                     Observer& observer) {
    if (earlier) return check::PlanRecheck(article.text, earlier->text, earlier->findings);
    if (ports_.store != nullptr) {
        if (const std::optional<history::CheckId> last = EarlierVersionOf(article, observer)) {
            const history::Result<history::StoredCheck> stored = ports_.store->LoadCheck(*last);
            if (!stored) {
                Wrote(stored.Error(), observer);
            } else {
                return check::PlanRecheck(article.text, support::Utf8ToGbk(common::Text(stored->article)),
                                          stored->findings);
            }
        }
    }
    return check::PlanRecheck(article.text, common::Text(), {});
}

check::CheckRunResult Road::Check(const Article& article, const std::optional<Earlier>& earlier,
                                  const Options& options, Observer& observer) {
    check::RecheckPlan plan = PlanAgainst(article, earlier, observer);
    const int keptFromEarlier = static_cast<int>(std::count_if(
        plan.findings.begin(), plan.findings.end(), [](const check::SegmentFinding& f) { return f.reused; }));
    if (options.fresh) {
        plan = check::PlanRecheck(article.text, common::Text(), {});
    } else {
        const history::Result<void> reused = ReuseFreshFindings(
            plan, ports_.store, ReuseSince(options.reuseDays, history::NowMilliseconds()), engine_.host.View(),
            options.excludedSites);
        if (!reused) Wrote(reused.Error(), observer);
    }
    observer.OnPlanned(plan, keptFromEarlier);
    Show(std::nullopt);
    // Stopped before it began (an interrupt between two articles): no empty
    // check in the history to stand for the article's last one.
    if (observer.Command() == check::RunCommand::Go) RecordBegun(article, plan, observer);
    return Run(plan, article, options, observer);
}

check::CheckRunResult Road::Resume(const history::StoredCheck& stored, const Options& options,
                                   Observer& observer) {
    check::RecheckPlan plan{stored.findings, {}};
    for (std::size_t i = 0; i < plan.findings.size(); ++i) {
        if (!check::WasRead(plan.findings[i])) plan.toSearch.push_back(static_cast<int>(i));
    }
    observer.OnPlanned(plan, 0);
    check_ = stored.info.id;
    recording_ = false;
    if (ports_.store != nullptr) {
        const history::Result<void> resumed = ports_.store->ResumeCheck(stored.info.id);
        recording_ = resumed.Ok();
        Wrote(resumed.Error(), observer);
        if (recording_) observer.OnRecorded(stored.info.id);
    }
    const Article article{support::Utf8ToGbk(common::Text(stored.article)), stored.article, stored.info.source};
    return Run(plan, article, options, observer);
}

check::CheckRunResult Road::Recheck(const Article& article, const std::vector<check::SegmentFinding>& findings,
                                    int row, const Options& options, Observer& observer) {
    Relay relay(*this, observer);
    check::CheckRunResult result = check::RecheckSegment(findings.at(static_cast<std::size_t>(row)),
                                                         engine_.driver, RunOptionsOf(options), relay);
    std::vector<check::SegmentFinding> all = findings;
    all[static_cast<std::size_t>(row)] = result.findings.front();
    VerifyAfter({result.outcome, std::move(all)}, relay.StoppedByPerson(result.outcome), article, options);
    return result;
}

void Road::Show(std::optional<history::CheckId> check) {
    check_ = check;
    recording_ = false;
}

check::CheckRunResult Road::Run(const check::RecheckPlan& plan, const Article& article, const Options& options,
                                Observer& observer) {
    Relay relay(*this, observer);
    check::RunOptions run = RunOptionsOf(options);
    std::optional<SharedSearches> shared;
    if (ports_.team != nullptr && ports_.store != nullptr && !options.fresh) {
        shared.emplace(*ports_.store, *ports_.team, ReuseSince(options.reuseDays, history::NowMilliseconds()),
                       engine_.host.Bytes());
        run.ledger = &*shared;
    }
    check::CheckRunResult result = check::RunPlannedCheck(plan, engine_.driver, run, relay);
    RecordEnded(result.outcome, observer);
    VerifyAfter(result, relay.StoppedByPerson(result.outcome), article, options);
    return result;
}

void Road::RecordBegun(const Article& article, const check::RecheckPlan& plan, Observer& observer) {
    if (ports_.store == nullptr) return;
    const history::Result<history::CheckId> begun = ports_.store->BeginCheck(
        {article.written, engine_.host.Bytes(), article.source, history::NowMilliseconds()}, plan.findings);
    Wrote(begun.Error(), observer);
    if (begun) {
        check_ = *begun;
        recording_ = true;
        observer.OnRecorded(*begun);
    }
}

void Road::RecordFinding(const check::SegmentFinding& finding, Observer& observer) {
    if (ports_.store == nullptr || !check_) return;
    SavedInto(ports_.store->SaveFinding(*check_, finding), observer);
}

void Road::SavedInto(const history::Result<void>& saved, Observer& observer) {
    if (saved.Error().kind == history::ErrorKind::NotFound) {
        // Deleted meanwhile (the history dialog, another instance): nothing to save into.
        Show(std::nullopt);
        return;
    }
    Wrote(saved.Error(), observer);
}

void Road::RecordEnded(check::CheckRunOutcome outcome, Observer& observer) {
    if (ports_.store == nullptr || !check_ || !recording_) return;
    recording_ = false;
    const history::CheckState state = outcome == check::CheckRunOutcome::Finished ? history::CheckState::Finished
                                                                                  : history::CheckState::Stopped;
    Wrote(ports_.store->FinishCheck(*check_, state, history::NowMilliseconds()).Error(), observer);
}

void Road::KeepSources(const sources::SourcesReport& sources, Observer& observer) {
    if (ports_.store == nullptr || !check_) return;
    SavedInto(ports_.store->SaveSources(*check_, sources), observer);
}

void Road::VerifyAfter(const check::CheckRunResult& run, bool stoppedByPerson, const Article& article,
                       const Options& options) {
    // A run someone stopped is not followed by page fetches nobody asked for.
    if (!options.verifySources || ports_.sources == nullptr || stoppedByPerson) return;
    ports_.sources->Verify(article.written, run.findings, options.excludedSites);
}

}  // namespace tallowin::checkrun
