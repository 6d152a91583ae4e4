// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The check run: segments the article, builds one row per segment, searches
// each segment in the hidden search browser and writes what the result page
// shows into its row, then the summary. No Qt: the browser, the page document
// and the wait reach it through the small interfaces below.

#include <cstdint>
#include <functional>
#include <vector>

#include "check/Finding.h"
#include "check/PageKeeper.h"
#include "check/QueryPacing.h"
#include "check/ResultList.h"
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

// One 100 ms step of the page wait, serving the GUI meanwhile. False when the
// run must stop (the user reset the window).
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

// Where a run stands, after each segment and while it waits.
struct RunProgress {
    int done = 0;   // segments searched (the retry pass counts again from the start)
    int total = 0;
    std::int64_t elapsedMs = 0;
    std::int64_t remainingMs = 0;  // estimate, pacing waits included
    // The segment just finished, or null while the run waits.
    const SegmentFinding* finished = nullptr;
};

struct CheckRunTargets {
    ResultList& list;
    Label& segmentCount;
    Label& originality;
    Label& similar;
    SearchBrowser& browser;
    PageDocument& document;
    PageWait& wait;
    // When given, one finding per segment, in segment order: unchecked until searched.
    std::vector<SegmentFinding>* findings = nullptr;
    // Without it a robot check fails the rest of the article.
    Verification* verification = nullptr;
    // Spaces the queries once the engine pushed back; needs the clock.
    QueryPacer* pacer = nullptr;
    // Time for pacing and estimates; without it the run keeps no time.
    const Clock* clock = nullptr;
    // Tells what the run waits for (the window's status strip).
    Label* status = nullptr;
    // Pages on these sites (and their subdomains) never count as similar.
    const std::vector<Text>* excludedSites = nullptr;
    // Keeps the pages the run reads (those it could not read, or all): the
    // finding names the file.
    PageKeeper* pageKeeper = nullptr;
    // Set while a run goes on: the run ends after the current page and the
    // segments not searched stay unchecked.
    const bool* stopAfterPage = nullptr;
    std::function<void(const RunProgress&)> onProgress = {};
};

// A page that is not complete after this many steps (30 seconds) is given up.
inline constexpr int kMaxWaitSteps = 300;

enum class CheckRunOutcome {
    Finished,     // every segment searched
    Stopped,      // the wait was stopped: the run ended at once, without summary
    Interrupted,  // stopped after a page, or the robot check was not passed: summary of what was read
};

// What searching one segment gave: its finding and the address the browser
// showed at the end.
struct SegmentSearch {
    SegmentFinding finding;
    Text pageAddress;
};

// Searches one segment: loads its result page, waits for it and reads it.
// False when the wait was stopped (the run must end); `out` is then unchanged.
bool SearchSegment(int number, const Text& segment, const Text& searchHost, SearchBrowser& browser,
                   PageDocument& document, PageWait& wait, SegmentSearch& out,
                   const std::vector<Text>* excludedSites = nullptr,
                   PageKeeper* pageKeeper = nullptr);

// searchHost: host (and port) of "https://<host>/s?wd=<query>".
CheckRunOutcome RunCheck(const Text& article, const Text& searchHost, CheckRunTargets targets);

// Searches the segment of one row of a finished run again and updates the row,
// its finding (when findings are kept) and the summary.
CheckRunOutcome RecheckRow(int row, const Text& searchHost, CheckRunTargets targets);

}  // namespace tallowin::check
