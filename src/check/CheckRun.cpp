// SPDX-License-Identifier: GPL-3.0-or-later
#include "check/CheckRun.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "check/PageReading.h"
#include "check/Segmentation.h"
#include "check/Sites.h"

namespace tallowin::check {

namespace {

RunCommand CommandOf(const RunObserver* observer) {
    return observer != nullptr ? observer->Command() : RunCommand::Go;
}

// One step of a wait; false when the run must end at once.
bool StepOn(PageWait& wait, const RunObserver* observer) {
    return wait.Step() && CommandOf(observer) != RunCommand::StopNow;
}

enum class PageWaitResult { Complete, TimedOut, Stopped };

PageWaitResult WaitForPage(SearchBrowser& browser, PageWait& wait, const RunObserver* observer) {
    // The first step always happens: right after Navigate the old page may
    // still read as complete.
    for (int step = 0; step < kMaxWaitSteps; ++step) {
        if (!StepOn(wait, observer)) {
            return PageWaitResult::Stopped;
        }
        if (browser.IsComplete()) {
            return PageWaitResult::Complete;
        }
    }
    return PageWaitResult::TimedOut;
}

// When a page was read, for findings kept beyond the run.
std::int64_t WallClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void Fail(SegmentFinding& finding, FailReason reason) {
    finding.state = SegmentState::Failed;
    finding.reason = reason;
}

// A page the reader could not read (of an unknown kind, or one that hit a
// limit) is kept for mending the reader; with KeepPages::Every, every page.
void KeepPage(PageKeeper* keeper, SegmentFinding& finding, const Text& html) {
    if (keeper == nullptr) return;
    const bool unread =
        finding.reason == FailReason::UnknownPage || finding.reason == FailReason::ReadLimit;
    if (!unread && keeper->Which() != KeepPages::Every) return;
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    finding.keptPage = keeper->Keep(html, finding.pageAddress, finding.number, now.count());
}

}  // namespace

bool SearchSegment(int number, const Text& segment, const Engine& engine, const Text& searchHost,
                   SearchBrowser& browser, PageDocument& document, PageWait& wait,
                   SegmentFinding& out, const std::vector<Text>* excludedSites,
                   const RunObserver* observer, PageKeeper* pageKeeper) {
    browser.Navigate(engine.SearchAddress(searchHost, segment));
    const PageWaitResult waited = WaitForPage(browser, wait, observer);
    if (waited == PageWaitResult::Stopped) return false;

    SegmentFinding finding;
    finding.number = number;
    finding.text = segment;
    finding.pageAddress = browser.CurrentAddress();
    finding.searchedAt = WallClockMs();
    if (waited == PageWaitResult::TimedOut) {
        Fail(finding, FailReason::Timeout);
    } else if (!browser.LastLoadSucceeded()) {
        Fail(finding, FailReason::LoadFailed);
    } else {
        document.Bind(browser.WindowHandle());
        const Text html = document.GetOuterHtml();
        const PageReading page = engine.Read(html, finding.pageAddress);
        const bool read = page.kind == PageKind::Results || page.kind == PageKind::NoResults;
        if (page.kind == PageKind::RobotCheck) {
            Fail(finding, FailReason::RobotCheck);
        } else if (page.limitHit) {
            Fail(finding, FailReason::ReadLimit);
        } else if (!read || !engine.IsResultPageAddress(finding.pageAddress, searchHost)) {
            // A page of another kind, or a redirect away from the result pages,
            // must not pass for an original segment.
            Fail(finding, FailReason::UnknownPage);
        } else {
            bool counts = false;
            for (const PageResult& result : page.results) {
                if (!result.page.similar) continue;
                FoundPage found = result.page;
                found.excluded = excludedSites != nullptr &&
                                 IsExcludedSite(SiteOf(found.url), *excludedSites);
                counts = counts || !found.excluded;
                finding.similarPages.push_back(std::move(found));
            }
            finding.state = counts ? SegmentState::Similar : SegmentState::Original;
        }
        KeepPage(pageKeeper, finding, html);
    }
    out = std::move(finding);
    return true;
}

namespace {

// A round of segments others are searching is asked again after this many steps.
constexpr int kStepsBetweenLedgerRounds = 10;

// One run over the findings it is given: searches, paces, lets the user pass
// a robot check, keeps the time and tells the observer.
class Runner {
public:
    Runner(std::vector<SegmentFinding> findings, const RunEngine& engine,
           const RunOptions& options, RunObserver& observer)
        : findings_(std::move(findings)),
          e_(engine),
          o_(options),
          engine_(options.engine != nullptr ? *options.engine : BaiduEngine()),
          observer_(observer) {
        total_ = static_cast<int>(findings_.size());
        if (e_.clock != nullptr) started_ = e_.clock->NowMs();
    }

    // Deferred: another searches the same text now; asked again later.
    enum class Result { Searched, Stopped, Interrupted, Deferred };

    int Count() const { return static_cast<int>(findings_.size()); }

    // Searches finding r until it is read or has failed for a reason a new
    // query would not mend (a robot check is passed first, if a person can).
    Result Search(int r) {
        const SegmentFinding& segment = findings_[static_cast<std::size_t>(r)];
        if (o_.ledger != nullptr) {
            SearchLedger::Answer answer = o_.ledger->Before(segment);
            if (answer.turn == SearchLedger::Turn::Later) return Result::Deferred;
            if (answer.turn == SearchLedger::Turn::Found) {
                lastReason_ = FailReason::None;
                ++done_;
                End(r, ReuseFinding(std::move(answer.finding), segment.number, o_.excludedSites));
                return Result::Searched;
            }
        }
        // The ledger hears the search is over once its finding was told, however it ends.
        struct Over {
            SearchLedger* ledger;
            SegmentFinding segment;
            ~Over() {
                if (ledger != nullptr) ledger->After(segment);
            }
        } over{o_.ledger, o_.ledger != nullptr ? segment : SegmentFinding{}};
        for (;;) {
            const Result paced = WaitForPace();
            if (paced != Result::Searched) return paced;
            const std::int64_t began = Now();
            if (o_.pacer != nullptr) {
                // Another process of the machine may have taken the turn meanwhile.
                if (e_.clock != nullptr && !o_.pacer->TakeTurn(began)) continue;
                if (e_.clock == nullptr) o_.pacer->OnQuery(began);
            }
            SegmentFinding found;
            if (!SearchSegment(segment.number, segment.text, engine_, o_.searchHost, e_.browser,
                               e_.document, e_.wait, found, &o_.excludedSites, &observer_,
                               o_.pageKeeper)) {
                return Result::Stopped;
            }
            searchMs_ += Now() - began;
            ++searches_;
            if (found.reason == FailReason::RobotCheck) {
                if (o_.pacer != nullptr) o_.pacer->OnRobotCheck();
                observer_.OnRobotCheck(segment.number, e_.verification != nullptr);
                if (e_.verification != nullptr) {
                    const Result passed = AwaitVerification();
                    if (passed != Result::Searched) return passed;
                    continue;  // the same segment again
                }
            }
            lastReason_ = found.reason;
            ++done_;
            End(r, std::move(found));
            return lastReason_ == FailReason::RobotCheck ? Result::Interrupted : Result::Searched;
        }
    }

    // These findings fail for the same reason as the last search, unsearched.
    void FailRows(const std::vector<int>& rows) {
        for (const int r : rows) {
            SegmentFinding failed = findings_[static_cast<std::size_t>(r)];
            failed.state = SegmentState::Failed;
            failed.reason = lastReason_;
            End(r, std::move(failed));
        }
    }

    // Why the last searched segment failed (None when it was read).
    FailReason LastReason() const { return lastReason_; }

    bool StopAfterPage() const { return observer_.Command() != RunCommand::Go; }

    // Lets a second of steps pass while others finish what this run waits
    // for; false when the run must end at once.
    bool PauseForOthers() {
        for (int step = 0; step < kStepsBetweenLedgerRounds; ++step) {
            if (!StepOn(e_.wait, &observer_)) return false;
        }
        return true;
    }
    void SetTotal(int total) { total_ = total; }

    CheckRunResult Finish(CheckRunOutcome outcome) {
        observer_.OnFinished(outcome, findings_);
        return {outcome, std::move(findings_)};
    }

private:
    std::int64_t Now() const { return e_.clock != nullptr ? e_.clock->NowMs() : 0; }

    void End(int r, SegmentFinding finding) {
        SegmentFinding& kept = findings_[static_cast<std::size_t>(r)];
        kept = std::move(finding);
        observer_.OnSegmentEnded(kept, Progress());
    }

    RunProgress Progress() const {
        RunProgress p;
        p.done = done_;
        p.total = total_;
        p.elapsedMs = Now() - started_;
        const std::int64_t perSearch = searches_ > 0 ? searchMs_ / searches_ : 0;
        // After a robot check each query waits the interval and a sixth on average.
        const std::int64_t pace = o_.pacer != nullptr ? o_.pacer->IntervalMs() * 7 / 6 : 0;
        p.remainingMs = std::max(0, total_ - done_) * (perSearch + pace);
        return p;
    }

    // Holds the next query back until the pacer allows it, serving the GUI.
    Result WaitForPace() {
        if (o_.pacer == nullptr || e_.clock == nullptr) return Result::Searched;
        std::int64_t lastShown = -1;
        while (Now() < o_.pacer->NextQueryAtMs()) {
            const std::int64_t seconds = (o_.pacer->NextQueryAtMs() - Now() + 999) / 1000;
            if (seconds != lastShown) {
                observer_.OnWaitingForPacer(seconds, o_.pacer->IntervalMs(), Progress());
                lastShown = seconds;
            }
            // A stop need not sit out the pause: no page is on its way.
            if (observer_.Command() == RunCommand::StopAfterPage) return Result::Interrupted;
            if (!StepOn(e_.wait, &observer_)) return Result::Stopped;
        }
        return Result::Searched;
    }

    // Shows the browser to the user until it is back on a result page.
    Result AwaitVerification() {
        e_.verification->Show();
        Text lastRead;
        bool wasComplete = false;
        for (;;) {
            if (!StepOn(e_.wait, &observer_)) {
                e_.verification->Close();
                return Result::Stopped;
            }
            if (e_.verification->GaveUp() || observer_.Command() == RunCommand::StopAfterPage) {
                e_.verification->Close();
                return Result::Interrupted;
            }
            const bool complete = e_.browser.IsComplete();
            const Text address = e_.browser.CurrentAddress();
            // Each page the user's clicks lead to is read once.
            if (complete && (!wasComplete || address != lastRead)) {
                lastRead = address;
                e_.document.Bind(e_.browser.WindowHandle());
                const PageKind kind = engine_.Read(e_.document.GetOuterHtml(), address).kind;
                if (kind == PageKind::Results || kind == PageKind::NoResults) {
                    e_.verification->Close();
                    return Result::Searched;
                }
            }
            wasComplete = complete;
        }
    }

    std::vector<SegmentFinding> findings_;
    const RunEngine& e_;
    const RunOptions& o_;
    const Engine& engine_;
    RunObserver& observer_;
    std::int64_t started_ = 0;
    std::int64_t searchMs_ = 0;
    int searches_ = 0;
    int done_ = 0;
    int total_ = 0;
    FailReason lastReason_ = FailReason::None;
};

bool WorthRetrying(FailReason reason) {
    return reason == FailReason::LoadFailed || reason == FailReason::Timeout;
}

// Searches `rows` in order; those another searches at the moment are asked
// again after the rest, until none is left. Pages that did not load go to `retry`.
CheckRunOutcome SearchRows(Runner& runner, const std::vector<int>& rows, std::vector<int>& retry,
                           bool& stoppedAtOnce) {
    std::vector<int> pending = rows;
    while (!pending.empty()) {
        std::vector<int> deferred;
        for (std::size_t k = 0; k < pending.size(); ++k) {
            if (runner.StopAfterPage()) return CheckRunOutcome::Interrupted;
            const int r = pending[k];
            switch (runner.Search(r)) {
                case Runner::Result::Stopped: stoppedAtOnce = true; return CheckRunOutcome::Stopped;
                case Runner::Result::Interrupted:
                    // A robot check nobody could pass fails the rest; giving up leaves it unchecked.
                    if (runner.LastReason() == FailReason::RobotCheck) {
                        std::vector<int> rest(pending.begin() + static_cast<std::ptrdiff_t>(k) + 1, pending.end());
                        rest.insert(rest.end(), deferred.begin(), deferred.end());
                        std::sort(rest.begin(), rest.end());
                        runner.FailRows(rest);
                    }
                    return CheckRunOutcome::Interrupted;
                case Runner::Result::Deferred: deferred.push_back(r); break;
                case Runner::Result::Searched:
                    if (WorthRetrying(runner.LastReason())) retry.push_back(r);
                    break;
            }
        }
        // Nothing could be done this round: the others are still at it.
        if (deferred.size() == pending.size() && !runner.PauseForOthers()) {
            stoppedAtOnce = true;
            return CheckRunOutcome::Stopped;
        }
        pending = std::move(deferred);
    }
    return CheckRunOutcome::Finished;
}

}  // namespace

CheckRunResult RunCheck(const Text& article, const RunEngine& engine, const RunOptions& options,
                        RunObserver& observer) {
    return RunPlannedCheck(PlanRecheck(article, "", {}), engine, options, observer);
}

CheckRunResult RunPlannedCheck(const RecheckPlan& plan, const RunEngine& engine,
                               const RunOptions& options, RunObserver& observer) {
    observer.OnSegmentsCut(plan.findings);

    Runner runner(plan.findings, engine, options, observer);
    const std::vector<int>& rows = plan.toSearch;
    const int searched = static_cast<int>(rows.size());
    runner.SetTotal(searched);
    std::vector<int> retry;
    bool stoppedAtOnce = false;
    CheckRunOutcome outcome = SearchRows(runner, rows, retry, stoppedAtOnce);
    if (stoppedAtOnce) return runner.Finish(CheckRunOutcome::Stopped);

    // A page that did not load gets one more try once the rest is done.
    runner.SetTotal(searched + static_cast<int>(retry.size()));
    for (const int r : retry) {
        if (outcome != CheckRunOutcome::Finished) break;
        if (runner.StopAfterPage()) {
            outcome = CheckRunOutcome::Interrupted;
            break;
        }
        const Runner::Result result = runner.Search(r);
        if (result == Runner::Result::Stopped) return runner.Finish(CheckRunOutcome::Stopped);
        if (result == Runner::Result::Interrupted) outcome = CheckRunOutcome::Interrupted;
    }
    return runner.Finish(outcome);
}

CheckRunResult RecheckSegment(const SegmentFinding& segment, const RunEngine& engine,
                              const RunOptions& options, RunObserver& observer) {
    Runner runner({segment}, engine, options, observer);
    switch (runner.Search(0)) {
        case Runner::Result::Stopped: return runner.Finish(CheckRunOutcome::Stopped);
        case Runner::Result::Interrupted: return runner.Finish(CheckRunOutcome::Interrupted);
        case Runner::Result::Deferred:  // a search asked for by a person goes without a ledger
        case Runner::Result::Searched: break;
    }
    return runner.Finish(CheckRunOutcome::Finished);
}

}  // namespace tallowin::check
