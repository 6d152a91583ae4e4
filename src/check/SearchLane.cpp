// SPDX-License-Identifier: GPL-3.0-or-later
#include "check/SearchLane.h"

#include <algorithm>
#include <utility>

#include "check/Recheck.h"

namespace tallowin::check {

namespace {

// A round of segments others are searching is asked again after this many steps.
constexpr int kStepsBetweenLedgerRounds = 10;

// Only a page that failed to load or timed out is worth the one retry round; a robot check or any
// other reason is final for the segment.
bool WorthRetrying(FailReason reason) {
    return reason == FailReason::LoadFailed || reason == FailReason::Timeout;
}

}  // namespace

// `retries` false means a page that failed to load is never queued again; `e_` and `options_` are
// held as members, so later changes such as Share touch the lane's own copy of the options.
SearchLane::SearchLane(const RunEngine& driver, const RunOptions& options, Listener& listener, bool retries)
    : e_(driver),
      options_(options),
      engine_(options.engine != nullptr ? *options.engine : BaiduEngine()),
      listener_(listener),
      retries_(retries) {}

// Negative rows are ignored, and `segments_` grows to `row + 1`, so rows may arrive in any order
// and gaps stay default. Only the number and text are kept. A blocked lane reports the segment as
// failed by RobotCheck at once, with a single failed search record, and neither queues it nor
// counts it in `total_`.
void SearchLane::Add(int row, const SegmentFinding& segment) {
    if (row < 0) return;
    if (static_cast<std::size_t>(row) >= segments_.size()) segments_.resize(static_cast<std::size_t>(row) + 1);
    SegmentFinding& kept = segments_[static_cast<std::size_t>(row)];
    kept.number = segment.number;
    kept.text = segment.text;
    if (blocked_) {
        SegmentFinding failed = kept;
        failed.state = SegmentState::Failed;
        failed.reason = FailReason::RobotCheck;
        failed.searches.push_back({std::string(engine_.id), options_.searchHost.Bytes(), SegmentState::Failed,
                                   FailReason::RobotCheck, {}, 0, false});
        listener_.Ended(*this, row, std::move(failed));
        return;
    }
    queue_.push_back(row);
    ++total_;
}

void SearchLane::Close() { closed_ = true; }

// `number_` is the segment on its way. While pacing, the seconds still unannounced
// (`shownSeconds_` of -1) are shown as 0.
std::optional<EngineWait> SearchLane::Waiting() const {
    EngineWait wait{&engine_, EngineWait::For::Page, number_, 0};
    switch (phase_) {
        case Phase::Loading: return wait;
        case Phase::Pacing:
            wait.what = EngineWait::For::Pacer;
            wait.secondsLeft = shownSeconds_ < 0 ? 0 : shownSeconds_;
            return wait;
        case Phase::Verifying: wait.what = EngineWait::For::Person; return wait;
        case Phase::Next:
        case Phase::Ended: break;
    }
    return std::nullopt;
}

// Leaving a segment (Next) or the run (Ended) clears `number_`, so Waiting and the listener see no
// segment. Every phase change is announced through Changed.
void SearchLane::Enter(Phase phase) {
    phase_ = phase;
    if (phase == Phase::Next || phase == Phase::Ended) number_ = 0;
    listener_.Changed(*this);
}

// The ledger is released before the phase changes, so it hears the claimed search is over before
// the listener sees the lane ended.
void SearchLane::End(CheckRunOutcome outcome) {
    Release();
    outcome_ = outcome;
    Enter(Phase::Ended);
}

// Stopping twice does nothing; only a lane in Verifying has a window to close.
void SearchLane::Stop() {
    if (phase_ == Phase::Ended) return;
    if (phase_ == Phase::Verifying) e_.verification->Close();
    End(CheckRunOutcome::Stopped);
}

// Runs phase after phase until one must wait; each `continue` re-enters the switch with the phase
// just entered.
SearchLane::Status SearchLane::Advance() {
    for (;;) {
        switch (phase_) {
            case Phase::Ended: return Status::Ended;
            case Phase::Next: {
                // Its own queue is done but segments left to other lanes remain: a new round of
                // them starts, possibly only after some idle steps.
                if (queue_.empty() && !later_.empty()) {
                    if (listener_.Command() != RunCommand::Go) {
                        End(CheckRunOutcome::Interrupted);
                        return Status::Ended;
                    }
                    if (!AgainAfterOthers()) return Status::Busy;
                    continue;
                }
                if (queue_.empty()) {
                    if (!closed_) {
                        // Nothing of its own to finish: a stop ends it now.
                        if (listener_.Command() == RunCommand::Go) return Status::Idle;
                        End(CheckRunOutcome::Interrupted);
                        return Status::Ended;
                    }
                    // A page that did not load gets one more try once the rest is done.
                    if (!retrying_ && !retry_.empty()) {
                        // `retrying_` makes the retry round happen only once; retries count toward
                        // `total_` only when they begin.
                        retrying_ = true;
                        queue_.assign(retry_.begin(), retry_.end());
                        total_ += static_cast<int>(retry_.size());
                        retry_.clear();
                        continue;
                    }
                    End(CheckRunOutcome::Finished);
                    return Status::Ended;
                }
                if (listener_.Command() != RunCommand::Go) {
                    End(CheckRunOutcome::Interrupted);
                    return Status::Ended;
                }
                row_ = queue_.front();
                queue_.pop_front();
                // The ledger may have the segment taken over (reported as ended) or deferred to
                // `later_`; either way the next row is tried.
                if (!OursToSearch()) continue;
                number_ = segments_[static_cast<std::size_t>(row_)].number;
                // -1 makes the first pacer wait of this segment always announced.
                shownSeconds_ = -1;
                Enter(Phase::Pacing);
                continue;
            }
            case Phase::Pacing: {
                QueryPacer* pacer = options_.pacer;
                if (pacer != nullptr && e_.clock != nullptr && Now() < pacer->NextQueryAtMs()) {
                    // Rounds up to whole seconds: 1500 ms left gives (1500 + 999) / 1000 = 2,
                    // exactly 1000 ms gives 1.
                    const std::int64_t seconds = (pacer->NextQueryAtMs() - Now() + 999) / 1000;
                    if (seconds != shownSeconds_) {
                        shownSeconds_ = seconds;
                        listener_.WaitingForPacer(*this, seconds);
                        listener_.Changed(*this);
                    }
                    // A stop need not sit out the pause: no page is on its way.
                    if (listener_.Command() == RunCommand::StopAfterPage) {
                        End(CheckRunOutcome::Interrupted);
                        return Status::Ended;
                    }
                    return Status::Busy;
                }
                // `began_` starts the clock that Searched adds to `searchMs_` for MsPerSearch.
                began_ = Now();
                if (pacer != nullptr && e_.clock != nullptr) {
                    // Another process of the machine may have taken the turn meanwhile.
                    if (!pacer->TakeTurn(began_)) return Status::Busy;
                } else if (pacer != nullptr) {
                    // Without a clock the pacer cannot be waited on; it only hears of the query.
                    pacer->OnQuery(began_);
                }
                shownSeconds_ = -1;
                BeginSearch(segments_[static_cast<std::size_t>(row_)].text, engine_, options_.searchHost, e_.browser);
                steps_ = 0;
                Enter(Phase::Loading);
                return Status::Busy;
            }
            case Phase::Loading:
                // One step of the wait has passed since the last call.
                ++steps_;
                if (e_.browser.IsComplete()) {
                    Searched(false);
                } else if (steps_ >= kMaxWaitSteps) {
                    Searched(true);
                } else {
                    return Status::Busy;
                }
                continue;
            case Phase::Verifying:
                if (e_.verification->GaveUp() || listener_.Command() == RunCommand::StopAfterPage) {
                    // A person giving up and a stop both end the lane Interrupted; `gaveUp_`
                    // records which one it was.
                    gaveUp_ = e_.verification->GaveUp();
                    e_.verification->Close();
                    End(CheckRunOutcome::Interrupted);
                    return Status::Ended;
                }
                if (!BackOnResults()) return Status::Busy;
                e_.verification->Close();
                // The same segment again, once the pacer allows it.
                shownSeconds_ = -1;
                Enter(Phase::Pacing);
                continue;
        }
    }
}

void SearchLane::Searched(bool timedOut) {
    // The search's time is counted whether the page loaded, timed out or failed.
    const SegmentFinding& segment = segments_[static_cast<std::size_t>(row_)];
    SegmentFinding found = ReadSearch(segment.number, segment.text, engine_, options_.searchHost, e_.browser,
                                      e_.document, timedOut, &options_.excludedSites, options_.pageKeeper);
    searchMs_ += Now() - began_;
    ++searches_;
    if (found.reason == FailReason::RobotCheck) {
        if (options_.pacer != nullptr) options_.pacer->OnRobotCheck();
        // With a verification window, `lastRead_` and `wasComplete_` are reset so the first
        // complete page there is read. The segment stays `row_`, is not counted done, and is
        // searched again after Verifying.
        if (e_.verification != nullptr) {
            lastRead_ = Text();
            wasComplete_ = false;
            Enter(Phase::Verifying);
            listener_.RobotCheck(*this, segment.number, true);
            e_.verification->Show();
            return;
        }
        listener_.RobotCheck(*this, segment.number, false);
    }
    lastReason_ = found.reason;
    ++done_;
    const int row = row_;
    roundMoved_ = true;
    // The lane is in Next before the listener hears of the finding, and the ledger is released
    // only after. `row` holds the row for the retry queue below.
    Enter(Phase::Next);
    listener_.Ended(*this, row, std::move(found));
    Release();
    if (lastReason_ == FailReason::RobotCheck) {
        Block();
    } else if (retries_ && !retrying_ && WorthRetrying(lastReason_)) {
        retry_.push_back(row);
    }
}

void SearchLane::Block() {
    // `blocked_` is set before End and Add, so each Add below reports its row failed at once
    // instead of queueing it.
    blocked_ = true;
    // What the retries would search again keeps its first failure.
    std::deque<int> rest;
    // During the retry round `queue_` holds rows whose first failure was already reported, so they
    // are dropped rather than failed again. Sorting reports the rest in row order. Each row failed
    // unsearched comes off `total_`, since a blocked Add does not count it.
    if (!retrying_) rest.swap(queue_);
    rest.insert(rest.end(), later_.begin(), later_.end());
    std::sort(rest.begin(), rest.end());
    later_.clear();
    queue_.clear();
    retry_.clear();
    End(CheckRunOutcome::Interrupted);
    for (const int row : rest) {
        --total_;
        Add(row, segments_[static_cast<std::size_t>(row)]);
    }
}

bool SearchLane::OursToSearch() {
    SearchLedger* ledger = options_.ledger;
    // No ledger: every segment is searched here. Search marks the claim for Release. Later defers
    // the row. Found reuses another lane's finding, counted as done and as progress of the round,
    // without a search.
    if (ledger == nullptr) return true;
    const SegmentFinding& segment = segments_[static_cast<std::size_t>(row_)];
    SearchLedger::Answer answer = ledger->Before(segment);
    switch (answer.turn) {
        case SearchLedger::Turn::Search: claimed_ = true; return true;
        case SearchLedger::Turn::Later: later_.push_back(row_); return false;
        case SearchLedger::Turn::Found: break;
    }
    roundMoved_ = true;
    lastReason_ = FailReason::None;
    ++done_;
    listener_.Ended(*this, row_, ReuseFinding(std::move(answer.finding), segment.number, options_.excludedSites));
    return false;
}

void SearchLane::Release() {
    // Acts only on a claimed search and reads `row_`, so it must come before `row_` moves to
    // another segment.
    if (!claimed_) return;
    claimed_ = false;
    options_.ledger->After(segments_[static_cast<std::size_t>(row_)]);
}

bool SearchLane::AgainAfterOthers() {
    // Nothing could be done this round: the others are still at it.
    if (!roundMoved_ && pausedSteps_ < kStepsBetweenLedgerRounds) {
        ++pausedSteps_;
        return false;
    }
    pausedSteps_ = 0;
    roundMoved_ = false;
    queue_.assign(later_.begin(), later_.end());
    later_.clear();
    return true;
}

bool SearchLane::BackOnResults() {
    const bool complete = e_.browser.IsComplete();
    const Text address = e_.browser.CurrentAddress();
    bool back = false;
    // Each page the user's clicks lead to is read once.
    if (complete && (!wasComplete_ || address != lastRead_)) {
        lastRead_ = address;
        e_.document.Bind(e_.browser.WindowHandle());
        const PageKind kind = engine_.Read(e_.document.GetOuterHtml(), address).kind;
        back = kind == PageKind::Results || kind == PageKind::NoResults;
    }
    wasComplete_ = complete;
    return back;
}

}  // namespace tallowin::check
