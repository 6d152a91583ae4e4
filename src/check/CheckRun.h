// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The check run: cuts the article into segments, searches each in the hidden
// search browser and reads what its result page shows into the segment's
// finding. It tells an observer what happens and returns the findings; who
// shows them (the window's model, the command line) is the observer's affair.
// No Qt: the browser, the page document and the wait reach it through the
// small interfaces below.

#include <cstdint>
#include <vector>

#include "check/Engine.h"
#include "check/Finding.h"
#include "check/PageKeeper.h"
#include "check/QueryPacing.h"
#include "check/Recheck.h"
#include "common/Text.h"

namespace tallowin::check {

// The browser the run drives.
class SearchBrowser {
public:
    virtual ~SearchBrowser() = default;
    // Starts loading the address and returns at once.
    virtual void Navigate(const Text& address) = 0;
    // True once the page last navigated to has loaded (or failed to).
    virtual bool IsComplete() const = 0;
    // No navigation error and no HTTP error status on the completed page.
    virtual bool LastLoadSucceeded() const = 0;
    virtual Text CurrentAddress() const = 0;
    virtual std::uint32_t WindowHandle() const = 0;
};

// The document of the page shown in a browser window.
class PageDocument {
public:
    virtual ~PageDocument() = default;
    virtual bool Bind(std::uint32_t windowHandle) = 0;
    virtual Text GetOuterHtml() = 0;
};

// One 100 ms step of the run's waits, serving the GUI meanwhile. False when
// the wait cannot go on; the run then ends at once.
class PageWait {
public:
    virtual ~PageWait() = default;
    virtual bool Step() = 0;
};

// Lets a person pass the engine's robot check in the search browser. The run
// keeps stepping its wait meanwhile and closes the prompt once the browser
// shows a result page again.
class Verification {
public:
    virtual ~Verification() = default;
    virtual void Show() = 0;
    virtual bool GaveUp() const = 0;
    virtual void Close() = 0;
};

// Between the searches of a run whose texts others may be searching too (a
// team sharing one store): whether a segment is searched now, taken from a
// search someone finished meanwhile, or left for later while someone else
// searches it.
class SearchLedger {
public:
    enum class Turn { Search, Found, Later };
    struct Answer {
        Turn turn = Turn::Search;
        SegmentFinding finding;  // Found: what that search read
    };
    virtual ~SearchLedger() = default;
    virtual Answer Before(const SegmentFinding& segment) = 0;
    // The search Before allowed is over: its finding was told, or it was given up.
    virtual void After(const SegmentFinding& segment) = 0;
};

// What a run waits for on one of its engines.
struct EngineWait {
    enum class For { Page, Pacer, Person };
    const Engine* engine = nullptr;
    For what = For::Page;
    int segment = 0;               // the segment's number
    std::int64_t secondsLeft = 0;  // until the pacer lets the next query go
};

// Where a run stands, after each segment and while it waits.
struct RunProgress {
    int done = 0;   // segments searched (the retry pass counts again from the start)
    int total = 0;
    std::int64_t elapsedMs = 0;
    std::int64_t remainingMs = 0;  // estimate, pacing waits included
    // What it waits for, engine by engine, in the engines' order.
    std::vector<EngineWait> waits = {};
};

enum class CheckRunOutcome {
    Finished,     // every segment searched
    Stopped,      // ended at once (StopNow, or the wait failed), mid-page
    Interrupted,  // stopped after a page or during a pause, or the robot check was
                  // not passed: what was read stands
};

// What the observer wants of the run, asked at every wait step and between segments.
enum class RunCommand {
    Go,
    // Ends the run once the page it waits for is read; a wait for the pacer
    // or for the robot check ends at once (the verification closes).
    StopAfterPage,
    // Ends the run at the next step, whatever it waits for.
    StopNow,
};

// Hears what a run does, on the run's own thread, while the run waits.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    // The article is cut: one unchecked finding per segment, in order. Comes
    // first, also for an article without segments.
    virtual void OnSegmentsCut(const std::vector<SegmentFinding>& /*findings*/) {}
    // One segment's finding for this run: read, failed, or failed unsearched
    // after a robot check nobody could pass. A page that did not load comes
    // again after the retry pass; the later finding replaces the earlier.
    virtual void OnSegmentEnded(const SegmentFinding& /*finding*/, const RunProgress& /*progress*/) {}
    // The next query waits for the pacer; told again as the whole seconds left change.
    virtual void OnWaitingForPacer(std::int64_t /*secondsLeft*/, std::int64_t /*intervalMs*/,
                                   const RunProgress& /*progress*/) {}
    // The engine asked for its robot check while segment `number` was searched;
    // `prompted` when the verification is shown to a person.
    virtual void OnRobotCheck(int /*number*/, bool /*prompted*/) {}
    // What the run waits for changed: an engine began a page, a pause for its
    // pacer or a verification, or ended one.
    virtual void OnProgress(const RunProgress& /*progress*/) {}
    // The run is over; the findings are the ones it returns.
    virtual void OnFinished(CheckRunOutcome /*outcome*/,
                            const std::vector<SegmentFinding>& /*findings*/) {}
    virtual RunCommand Command() const { return RunCommand::Go; }
};

// What a run drives.
struct RunEngine {
    SearchBrowser& browser;
    PageDocument& document;
    PageWait& wait;
    // Time for pacing and estimates; without it the run keeps no time.
    const Clock* clock = nullptr;
    // Without it a robot check fails the rest of the article.
    Verification* verification = nullptr;
};

struct RunOptions {
    // Host (and port) of the engine's result pages; its own host when empty.
    Text searchHost;
    // Pages on these sites (and their subdomains) never count as similar.
    std::vector<Text> excludedSites = {};
    // Spaces the queries once the engine pushed back; needs the clock.
    QueryPacer* pacer = nullptr;
    // Keeps the pages the run reads (those it could not read, or all): the
    // finding names the file.
    PageKeeper* pageKeeper = nullptr;
    // The engine asked; Baidu when none is given.
    const Engine* engine = nullptr;
    // Asked before each search; none: every planned segment is searched.
    SearchLedger* ledger = nullptr;
};

struct CheckRunResult {
    CheckRunOutcome outcome = CheckRunOutcome::Finished;
    // One per segment, in segment order; unchecked where the run never got.
    std::vector<SegmentFinding> findings;
};

// A page that is not complete after this many steps (30 seconds) is given up.
inline constexpr int kMaxWaitSteps = 300;

// SearchSegment's first phase: the browser starts loading the segment's result page.
void BeginSearch(const Text& segment, const Engine& engine, const Text& searchHost, SearchBrowser& browser);
// Its last: what the browser shows once the page has completed, or once the
// wait gave it up (`timedOut`), read into the segment's finding on this engine.
SegmentFinding ReadSearch(int number, const Text& segment, const Engine& engine, const Text& searchHost,
                          SearchBrowser& browser, PageDocument& document, bool timedOut,
                          const std::vector<Text>* excludedSites = nullptr, PageKeeper* pageKeeper = nullptr);

// Searches one segment on the engine at `searchHost`: loads its result page,
// waits for it and reads it. False when the wait was stopped (the run must
// end); `out` is then unchanged.
bool SearchSegment(int number, const Text& segment, const Engine& engine, const Text& searchHost,
                   SearchBrowser& browser, PageDocument& document, PageWait& wait,
                   SegmentFinding& out, const std::vector<Text>* excludedSites = nullptr,
                   const RunObserver* observer = nullptr, PageKeeper* pageKeeper = nullptr);

CheckRunResult RunCheck(const Text& article, const RunEngine& engine, const RunOptions& options,
                        RunObserver& observer);

// Searches one segment of an earlier run again; the result holds its one finding
// (unchanged when the run was stopped before the page was read).
CheckRunResult RecheckSegment(const SegmentFinding& segment, const RunEngine& engine,
                              const RunOptions& options, RunObserver& observer);

// The same run over a planned cut: the observer hears every segment at once,
// those kept from an earlier check with what was read then, and only the
// planned ones are searched (progress counts those).
CheckRunResult RunPlannedCheck(const RecheckPlan& plan, const RunEngine& engine,
                               const RunOptions& options, RunObserver& observer);

}  // namespace tallowin::check
