// SPDX-License-Identifier: GPL-3.0-or-later
#include "checkrun/SideBySide.h"

#include <algorithm>
#include <utility>

#include "check/Recheck.h"
#include "checkrun/SharedSearches.h"

namespace tallowin::checkrun {

// One per engine: the engine, its driver, its run options and its SearchLane. The driver and run
// members are declared before the lane so they exist when the lane is built from them. `shared`
// stays empty until Share is called.
struct SideBySide::Lane {
    Lane(const Engine& e, check::PageWait& wait, const check::Clock* clock, const Options& options,
         check::SearchLane::Listener& listener, bool retries)
        : engine(e),
          driver{*e.browser, *e.document, wait, clock, e.verification},
          run{e.Host(), options.excludedSites, e.pacer, options.pageKeeper, &e.Description()},
          lane(driver, run, listener, retries) {}

    const Engine& engine;
    check::RunEngine driver;
    check::RunOptions run;
    check::SearchLane lane;
    std::optional<SharedSearches> shared;
};

SideBySide::SideBySide(const std::vector<const Engine*>& engines, check::PageWait& wait, const check::Clock* clock,
                       const Options& options, check::RunObserver& observer, bool retries)
    : wait_(wait), clock_(clock), everySegment_(options.everySegment), observer_(observer) {
    check::SearchLane::Listener& listener = *this;
    for (const Engine* engine : engines) {
        // Each Lane sits behind a unique_ptr so its address survives vector growth. IndexOf
        // matches lanes by address, and each lane is built from the driver and run options beside
        // it.
        lanes_.push_back(std::make_unique<Lane>(*engine, wait, clock, options, listener, retries));
    }
    // Without a clock, started_ stays 0 and Now() gives 0, so elapsed time reads 0.
    if (clock_ != nullptr) started_ = clock_->NowMs();
}

SideBySide::~SideBySide() = default;

void SideBySide::Share(history::Store& store, history::TeamStore& team, std::int64_t notBefore) {
    for (const std::unique_ptr<Lane>& lane : lanes_) {
        lane->shared.emplace(store, team, notBefore, std::string(lane->engine.Description().id),
                             lane->engine.Host().Bytes());
        // The lane is handed the address of the optional's contents, so `shared` must not be
        // emplaced again while the lane may still use it.
        lane->lane.Share(&*lane->shared);
    }
}

// Lanes are matched by identity, not by value, so the index is the engine's place in the order
// given to the constructor.
std::size_t SideBySide::IndexOf(const check::SearchLane& lane) const {
    for (std::size_t k = 0; k < lanes_.size(); ++k) {
        if (&lanes_[k]->lane == &lane) return k;
    }
    return 0;
}

// Moves the findings in and asks every row in turn. After each row it drains, so searches that end
// at once while being added are taken in before the row is judged. A row goes into the plan only
// if some engine is still queued for it.
std::vector<int> SideBySide::Plan(std::vector<check::SegmentFinding>& findings, const Reuse& reuse) {
    findings_ = std::move(findings);
    reuse_ = reuse;
    // Every row starts with every engine unasked; counted_ is false for all rows.
    asked_.assign(findings_.size(), std::vector<Asked>(lanes_.size(), Asked::Not));
    counted_.assign(findings_.size(), false);
    std::vector<int> toSearch;
    for (std::size_t row = 0; row < findings_.size(); ++row) {
        Due(static_cast<int>(row));
        Drain();
        const std::vector<Asked>& asked = asked_[row];
        if (std::find(asked.begin(), asked.end(), Asked::Queued) != asked.end()) {
            counted_[row] = true;
            toSearch.push_back(static_cast<int>(row));
        }
    }
    total_ = static_cast<int>(toSearch.size());
    // Copied back rather than moved: the caller sees what was read or reused, while findings_ is
    // still needed for Run.
    findings = findings_;
    return toSearch;
}

// Without everySegment_, engines go one at a time. Example with three engines: engine 0 is queued
// and the call returns. When its search ends, Drain calls Due again; engine 0 is Done, so engine 1
// is queued unless engine 0 found a similar page. With everySegment_, every unasked engine is
// queued in one call.
void SideBySide::Due(int row) {
    check::SegmentFinding& finding = findings_[static_cast<std::size_t>(row)];
    std::vector<Asked>& asked = asked_[static_cast<std::size_t>(row)];
    for (std::size_t k = 0; k < lanes_.size(); ++k) {
        // Found already: the further engines have nothing to add.
        if (!everySegment_ && k > 0 && finding.state == check::SegmentState::Similar) return;
        // A queued engine holds back the later ones until its search ends.
        if (asked[k] == Asked::Queued && !everySegment_) return;
        if (asked[k] != Asked::Not) continue;
        const Engine& engine = lanes_[k]->engine;
        const check::EngineSearch* search = check::FindSearch(finding, engine.Description().id);
        // A search already in the finding that was read counts as done, and no new search is made.
        if (search != nullptr && check::WasRead(search->state)) {
            asked[k] = Asked::Done;
            continue;
        }
        if (reuse_) {
            if (std::optional<check::SegmentFinding> earlier = reuse_(finding, engine)) {
                check::AddSearch(finding, *earlier);
                asked[k] = Asked::Done;
                continue;
            }
        }
        asked[k] = Asked::Queued;
        // The lane gets only the number and text, not the searches already gathered for the row.
        check::SegmentFinding segment;
        segment.number = finding.number;
        segment.text = finding.text;
        lanes_[k]->lane.Add(row, segment);
        if (!everySegment_) return;
    }
}

void SideBySide::Ended(const check::SearchLane& lane, int row, check::SegmentFinding finding) {
    // Ended may be called while Drain is running, through Due and lane.Add. The event is queued
    // and the draining_ guard leaves it to the outer loop.
    events_.push_back({IndexOf(lane), row, std::move(finding)});
    Drain();
}

// Events are handled in arrival order. A row in the plan counts toward done_ once, when no engine
// is queued for it any more. Clearing counted_ keeps it from counting twice. Rows settled during
// Plan were never counted, so they add nothing.
void SideBySide::Drain() {
    if (draining_) return;
    draining_ = true;
    while (!events_.empty()) {
        Event event = std::move(events_.front());
        events_.pop_front();
        const auto row = static_cast<std::size_t>(event.row);
        check::AddSearch(findings_[row], event.finding);
        asked_[row][event.lane] = Asked::Done;
        Due(event.row);
        const std::vector<Asked>& asked = asked_[row];
        if (counted_[row] && std::find(asked.begin(), asked.end(), Asked::Queued) == asked.end()) {
            counted_[row] = false;
            ++done_;
        }
        // The observer hears of every ended search, even when the row still waits on a later
        // engine.
        observer_.OnSegmentEnded(findings_[row], Progress());
    }
    draining_ = false;
}

void SideBySide::WaitingForPacer(const check::SearchLane& lane, std::int64_t secondsLeft) {
    observer_.OnWaitingForPacer(secondsLeft, lane.PacerIntervalMs(), Progress());
}

void SideBySide::RobotCheck(const check::SearchLane&, int number, bool prompted) {
    observer_.OnRobotCheck(number, prompted);
}

void SideBySide::Changed(const check::SearchLane& lane) {
    // gaveUp_ never resets, so every later Command turns Go into StopAfterPage.
    if (lane.GaveUp()) gaveUp_ = true;
    observer_.OnProgress(Progress());
}

check::RunCommand SideBySide::Command() const {
    const check::RunCommand command = observer_.Command();
    // Given up at one engine, the check is given up: the others end after their page.
    return command == check::RunCommand::Go && gaveUp_ ? check::RunCommand::StopAfterPage : command;
}

check::CheckRunResult SideBySide::Run(bool tellCut) {
    if (tellCut) observer_.OnSegmentsCut(findings_);
    bool stopped = false;
    for (;;) {
        bool ended = true;
        // An engine gets no more segments once the engines before it have ended.
        bool earlierEnded = true;
        for (const std::unique_ptr<Lane>& l : lanes_) {
            // The first lane is always closed. A later lane stays open while an earlier one runs,
            // because that one's findings may still queue segments for it through Due. For lanes A
            // and B: B is closed in the same round that A reports Ended.
            if (earlierEnded || everySegment_) l->lane.Close();
            const bool laneEnded = l->lane.Advance() == check::SearchLane::Status::Ended;
            earlierEnded = earlierEnded && laneEnded;
            ended = ended && laneEnded;
        }
        if (ended) break;
        // One step of the wait serves all lanes. A failed step or StopNow stops every lane, and
        // the outcome is Stopped.
        if (!wait_.Step() || observer_.Command() == check::RunCommand::StopNow) {
            for (const std::unique_ptr<Lane>& l : lanes_) l->lane.Stop();
            stopped = true;
            break;
        }
    }
    check::CheckRunOutcome outcome = check::CheckRunOutcome::Finished;
    if (stopped) {
        outcome = check::CheckRunOutcome::Stopped;
    } else if (std::any_of(lanes_.begin(), lanes_.end(), [](const auto& l) {
                   return l->lane.Outcome() != check::CheckRunOutcome::Finished;
               })) {
        outcome = check::CheckRunOutcome::Interrupted;
    }
    observer_.OnFinished(outcome, findings_);
    // findings_ is moved out, so Run belongs after Plan and only once.
    return {outcome, std::move(findings_)};
}

check::RunProgress SideBySide::Progress() const {
    check::RunProgress p;
    p.done = done_;
    p.total = total_;
    p.elapsedMs = Now() - started_;
    // The engines search side by side: a segment takes about what the slowest takes.
    std::int64_t perSegment = 0;
    for (const std::unique_ptr<Lane>& l : lanes_) {
        // After a robot check each query waits the interval and a sixth on average.
        perSegment = std::max(perSegment, l->lane.MsPerSearch() + l->lane.PacerIntervalMs() * 7 / 6);
        if (const std::optional<check::EngineWait> wait = l->lane.Waiting()) p.waits.push_back(*wait);
    }
    // With 5 segments left at 18000 ms each, remainingMs is 90000; the difference is clamped at 0.
    p.remainingMs = std::max(0, p.total - p.done) * perSegment;
    return p;
}

}  // namespace tallowin::checkrun
