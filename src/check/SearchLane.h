// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One engine's part of a run: the segments it is given, searched one after
// another in its own browser, paced by its own pacer, its robot check passed
// in its own window, and the pages that did not load searched once more at
// the end. A lane never waits by itself: whoever drives it steps the run's
// wait and advances every lane after each step, so lanes of several engines
// search side by side on one thread and none holds up another.

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "check/CheckRun.h"

namespace tallowin::check {

class SearchLane {
public:
    // What a lane tells its driver.
    class Listener {
    public:
        virtual ~Listener() = default;
        // The engine's finding of the segment given as `row`: read, failed, or
        // failed unsearched after a robot check nobody could pass.
        virtual void Ended(const SearchLane& lane, int row, SegmentFinding finding) = 0;
        // The next query waits for the pacer; told again as the whole seconds left change.
        virtual void WaitingForPacer(const SearchLane& lane, std::int64_t secondsLeft) = 0;
        // The engine asked for its robot check at segment `number`; `prompted`
        // when the verification is shown to a person.
        virtual void RobotCheck(const SearchLane& lane, int number, bool prompted) = 0;
        // The lane began or ended a page, a pause or a verification.
        virtual void Changed(const SearchLane& /*lane*/) {}
        // What the run is told to do, asked as the lane goes.
        virtual RunCommand Command() const = 0;
    };

    enum class Status {
        Busy,   // waits for a page, the pacer or a person: step the wait
        Idle,   // nothing to search until a segment is added or the lane closed
        Ended,
    };

    // `options` names the engine, its host and pacer, the excluded sites and
    // the page keeper; `driver` its browser, document, clock and verification
    // (its wait is the driver's affair). Both must outlive the lane.
    SearchLane(const RunEngine& driver, const RunOptions& options, Listener& listener, bool retries = true);

    const Engine& Description() const { return engine_; }
    const RunOptions& Options() const { return options_; }
    // Asks `ledger` (which must outlive the lane) before each search of this
    // engine; none: every segment given is searched.
    void Share(SearchLedger* ledger) { options_.ledger = ledger; }

    // Queues the segment (its number and text) to be searched, as `row`. A lane
    // blocked by a robot check nobody can pass fails it at once.
    void Add(int row, const SegmentFinding& segment);
    // No more segments will come: the retries follow, then the lane ends.
    void Close();
    bool Closed() const { return closed_; }

    // Does what can be done without waiting: once before the first step of
    // the wait, then once after each. A stop ends the lane once the page it
    // waits for is read; a pause for the pacer or a person ends at once.
    Status Advance();
    // The run ends at once: a verification shown is closed.
    void Stop();

    // What the lane waits for: a page, the pacer or a person; none when it has
    // nothing to search or has ended.
    std::optional<EngineWait> Waiting() const;
    std::int64_t PacerIntervalMs() const { return options_.pacer != nullptr ? options_.pacer->IntervalMs() : 0; }
    // How it ended: Finished, Interrupted (a stop, a robot check nobody
    // passed, the verification given up) or Stopped.
    CheckRunOutcome Outcome() const { return outcome_; }
    bool GaveUp() const { return gaveUp_; }
    // A robot check nobody could pass ended it: what it is given fails.
    bool Blocked() const { return blocked_; }
    // Why the last searched segment failed (None when it was read).
    FailReason LastReason() const { return lastReason_; }

    // Searches made and ended, the retries among them; searches it has been
    // given in all (retries added when they begin); and the time they took.
    int Done() const { return done_; }
    int Total() const { return total_; }
    int Left() const { return static_cast<int>(queue_.size() + later_.size()) + (phase_ == Phase::Next || phase_ == Phase::Ended ? 0 : 1); }
    std::int64_t MsPerSearch() const { return searches_ > 0 ? searchMs_ / searches_ : 0; }

private:
    enum class Phase { Next, Pacing, Loading, Verifying, Ended };

    std::int64_t Now() const { return e_.clock != nullptr ? e_.clock->NowMs() : 0; }
    void Enter(Phase phase);
    void End(CheckRunOutcome outcome);
    // The page has loaded or timed out: reads it and decides what follows.
    void Searched(bool timedOut);
    // A robot check nobody can pass: the segments still queued fail with it.
    void Block();
    bool BackOnResults();
    // Asks the ledger about the segment of `row_`: false when it is not to be
    // searched now (taken over, or left for later).
    bool OursToSearch();
    // The ledger hears that the search it allowed is over.
    void Release();
    // The segments others were searching come again; false while the lane
    // lets the others work a while, when a whole round had to wait for them.
    bool AgainAfterOthers();

    RunEngine e_;
    RunOptions options_;
    const Engine& engine_;
    Listener& listener_;
    bool retries_;

    std::deque<int> queue_;
    std::vector<SegmentFinding> segments_;  // by row: number and text
    std::vector<int> retry_;
    std::vector<int> later_;  // left while others searched them
    bool claimed_ = false;    // the ledger allowed the search of row_
    bool roundMoved_ = false;  // a segment of this round was searched or taken over
    int pausedSteps_ = 0;
    bool closed_ = false;
    bool retrying_ = false;
    Phase phase_ = Phase::Next;
    int row_ = -1;
    int number_ = 0;
    int steps_ = 0;
    std::int64_t began_ = 0;
    std::int64_t shownSeconds_ = -1;
    Text lastRead_;
    bool wasComplete_ = false;

    CheckRunOutcome outcome_ = CheckRunOutcome::Finished;
    bool gaveUp_ = false;
    bool blocked_ = false;
    FailReason lastReason_ = FailReason::None;
    int done_ = 0;
    int total_ = 0;
    int searches_ = 0;
    std::int64_t searchMs_ = 0;
};

}  // namespace tallowin::check
