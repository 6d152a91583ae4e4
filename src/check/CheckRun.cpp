// SPDX-License-Identifier: GPL-3.0-or-later
#include "check/CheckRun.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "check/PageReading.h"
#include "check/SearchLane.h"
#include "check/Segmentation.h"
#include "check/Sites.h"

namespace tallowin::check {

namespace {

RunCommand CommandOf(const RunObserver* observer) {
    // Without an observer a run is never told to stop.
    return observer != nullptr ? observer->Command() : RunCommand::Go;
}

// One step of a wait; false when the run must end at once.
bool StepOn(PageWait& wait, const RunObserver* observer) {
    // Ends the wait when the wait's own step fails as well as when a stop at once is asked.
    return wait.Step() && CommandOf(observer) != RunCommand::StopNow;
}

enum class PageWaitResult { Complete, TimedOut, Stopped };

PageWaitResult WaitForPage(SearchBrowser& browser, PageWait& wait, const RunObserver* observer) {
    // The first step always happens: right after Navigate the old page may
    // still read as complete.
    for (int step = 0; step < kMaxWaitSteps; ++step) {
        // The stop check comes before the completeness check, so a stop wins even over a page that
        // has already loaded.
        if (!StepOn(wait, observer)) {
            return PageWaitResult::Stopped;
        }
        if (browser.IsComplete()) {
            return PageWaitResult::Complete;
        }
    }
    // After kMaxWaitSteps steps without a complete page, the search counts as timed out and is
    // still read as a failure.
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
    // Only pages the reader could not read, an unknown kind or a hit limit, are kept by default.
    const bool unread =
        finding.reason == FailReason::UnknownPage || finding.reason == FailReason::ReadLimit;
    if (!unread && keeper->Which() != KeepPages::Every) return;
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    // The kept page is recorded with the finding's address, number and the wall-clock time.
    finding.keptPage = keeper->Keep(html, finding.pageAddress, finding.number, now.count());
}

}  // namespace

void BeginSearch(const Text& segment, const Engine& engine, const Text& searchHost, SearchBrowser& browser) {
    browser.Navigate(engine.SearchAddress(searchHost, segment));
}

SegmentFinding ReadSearch(int number, const Text& segment, const Engine& engine, const Text& searchHost,
                          SearchBrowser& browser, PageDocument& document, bool timedOut,
                          const std::vector<Text>* excludedSites, PageKeeper* pageKeeper) {
    SegmentFinding finding;
    finding.number = number;
    finding.text = segment;
    finding.pageAddress = browser.CurrentAddress();
    finding.searchedAt = WallClockMs();
    // Failures are checked in order: a timeout, then a failed load, then what the page reads as.
    // Neither of the first two gets as far as reading the document.
    if (timedOut) {
        Fail(finding, FailReason::Timeout);
    } else if (!browser.LastLoadSucceeded()) {
        Fail(finding, FailReason::LoadFailed);
    } else {
        document.Bind(browser.WindowHandle());
        const Text html = document.GetOuterHtml();
        const PageReading page = engine.Read(html, finding.pageAddress);
        // Only a results page or a no-results page counts as read.
        const bool read = page.kind == PageKind::Results || page.kind == PageKind::NoResults;
        // A robot check is tested before the read limit, so a robot page that also hit the limit
        // still reports RobotCheck.
        if (page.kind == PageKind::RobotCheck) {
            Fail(finding, FailReason::RobotCheck);
        } else if (page.limitHit) {
            Fail(finding, FailReason::ReadLimit);
        } else if (!read || !engine.IsResultPageAddress(finding.pageAddress, searchHost)) {
            // A page of another kind, or a redirect away from the result pages,
            // must not pass for an original segment.
            Fail(finding, FailReason::UnknownPage);
        } else {
            // The segment is Similar only when at least one similar result lies outside the
            // excluded sites; when every one is excluded, the pages are still listed but the
            // segment is Original.
            bool counts = false;
            for (const PageResult& result : page.results) {
                // Results not marked similar are dropped and never stored.
                if (!result.page.similar) continue;
                FoundPage found = result.page;
                found.excluded = excludedSites != nullptr &&
                                 IsExcludedSite(SiteOf(found.url), *excludedSites);
                found.engine = engine.id;
                counts = counts || !found.excluded;
                finding.similarPages.push_back(std::move(found));
            }
            finding.state = counts ? SegmentState::Similar : SegmentState::Original;
        }
        // Keeping is reached only once the document was read, so timed-out and failed loads are
        // never kept.
        KeepPage(pageKeeper, finding, html);
    }
    // The host recorded is the one searched on, or the engine's own when none was given.
    const Text host = searchHost.IsEmpty() ? Text(engine.host) : searchHost;
    // Every search appends one record with the state and reason just decided, so a finding carries
    // the history of its searches.
    finding.searches.push_back({std::string(engine.id), host.Bytes(), finding.state, finding.reason,
                                finding.pageAddress, finding.searchedAt, false});
    return finding;
}

bool SearchSegment(int number, const Text& segment, const Engine& engine, const Text& searchHost,
                   SearchBrowser& browser, PageDocument& document, PageWait& wait,
                   SegmentFinding& out, const std::vector<Text>* excludedSites,
                   const RunObserver* observer, PageKeeper* pageKeeper) {
    BeginSearch(segment, engine, searchHost, browser);
    const PageWaitResult waited = WaitForPage(browser, wait, observer);
    // A stop leaves `out` untouched and returns false; a timeout still yields a finding and
    // returns true.
    if (waited == PageWaitResult::Stopped) return false;
    out = ReadSearch(number, segment, engine, searchHost, browser, document, waited == PageWaitResult::TimedOut,
                     excludedSites, pageKeeper);
    return true;
}

namespace {

// One run over the findings it is given, searched on one lane: the observer
// hears each finding and says when to stop; the wait is stepped here.
class Runner final : public SearchLane::Listener {
public:
    Runner(std::vector<SegmentFinding> findings, const RunEngine& engine, const RunOptions& options,
           RunObserver& observer, bool retries)
        : findings_(std::move(findings)), e_(engine), lane_(engine, options, *this, retries), observer_(observer) {
        // Without a clock the start stays 0 and the progress shows no elapsed time.
        if (e_.clock != nullptr) started_ = e_.clock->NowMs();
    }

    SearchLane& Lane() { return lane_; }

    CheckRunResult Run() {
        // Rows are added through Lane() before Run, which closes the lane first and then steps the
        // wait between advances until the lane ends.
        lane_.Close();
        for (;;) {
            if (lane_.Advance() == SearchLane::Status::Ended) break;
            if (!StepOn(e_.wait, &observer_)) {
                // When a step fails, the lane is stopped, and the outcome comes from the lane
                // rather than being set here.
                lane_.Stop();
                break;
            }
        }
        const CheckRunOutcome outcome = lane_.Outcome();
        observer_.OnFinished(outcome, findings_);
        // findings_ is moved into the result, so a Runner returns its findings only once.
        return {outcome, std::move(findings_)};
    }

    void Ended(const SearchLane&, int row, SegmentFinding finding) override {
        // The row is the one given to Add and indexes findings_; the ended finding replaces the
        // planned one in place.
        SegmentFinding& kept = findings_[static_cast<std::size_t>(row)];
        kept = std::move(finding);
        observer_.OnSegmentEnded(kept, Progress());
    }
    void WaitingForPacer(const SearchLane& lane, std::int64_t secondsLeft) override {
        observer_.OnWaitingForPacer(secondsLeft, lane.PacerIntervalMs(), Progress());
    }
    void RobotCheck(const SearchLane&, int number, bool prompted) override {
        observer_.OnRobotCheck(number, prompted);
    }
    void Changed(const SearchLane&) override { observer_.OnProgress(Progress()); }
    RunCommand Command() const override { return observer_.Command(); }

private:
    RunProgress Progress() const {
        RunProgress p;
        p.done = lane_.Done();
        p.total = lane_.Total();
        p.elapsedMs = (e_.clock != nullptr ? e_.clock->NowMs() : 0) - started_;
        // After a robot check each query waits the interval and a sixth on average.
        const std::int64_t pace = lane_.PacerIntervalMs() * 7 / 6;
        p.remainingMs = std::max(0, p.total - p.done) * (lane_.MsPerSearch() + pace);
        if (const std::optional<EngineWait> wait = lane_.Waiting()) p.waits.push_back(*wait);
        return p;
    }

    std::vector<SegmentFinding> findings_;
    const RunEngine& e_;
    SearchLane lane_;
    RunObserver& observer_;
    std::int64_t started_ = 0;
};

}  // namespace

CheckRunResult RunCheck(const Text& article, const RunEngine& engine, const RunOptions& options,
                        RunObserver& observer) {
    // A fresh check takes the same path as a recheck, with a plan built from the article and the
    // other inputs empty.
    return RunPlannedCheck(PlanRecheck(article, "", {}), engine, options, observer);
}

CheckRunResult RunPlannedCheck(const RecheckPlan& plan, const RunEngine& engine, const RunOptions& options,
                               RunObserver& observer) {
    // The observer receives every planned finding before any search. Only the rows in toSearch are
    // queued; the others come back as the plan holds them.
    observer.OnSegmentsCut(plan.findings);
    // A full run is created with retries on.
    Runner runner(plan.findings, engine, options, observer, true);
    for (const int r : plan.toSearch) runner.Lane().Add(r, plan.findings[static_cast<std::size_t>(r)]);
    return runner.Run();
}

CheckRunResult RecheckSegment(const SegmentFinding& segment, const RunEngine& engine,
                              const RunOptions& options, RunObserver& observer) {
    // One search, as asked: a page that did not load is not tried again.
    Runner runner({segment}, engine, options, observer, false);
    runner.Lane().Add(0, segment);
    return runner.Run();
}

}  // namespace tallowin::check
