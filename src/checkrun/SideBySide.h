// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The searches of one check on the engines it asks, side by side: a lane per
// engine (check::SearchLane), each with its own browser, pacer, robot check
// and failures, all served by one step of the wait, so that a pause or a
// robot check of one engine never holds up another. The first engine searches
// every segment it is given; each further engine searches the segments the
// engines before it found no similar page for (a second look where they are
// blind), or every segment when asked to. Before an engine is asked, a search
// of its that the history read lately is taken over instead.

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "check/CheckRun.h"
#include "check/SearchLane.h"
#include "checkrun/Road.h"
#include "history/Store.h"
#include "history/Team.h"

namespace tallowin::checkrun {

class SideBySide final : private check::SearchLane::Listener {
public:
    // The finding of an earlier search of the segment's text by the engine, to
    // take over, or none.
    using Reuse = std::function<std::optional<check::SegmentFinding>(const check::SegmentFinding& segment,
                                                                      const Engine& engine)>;

    // `engines` are asked in their order; each must outlive the run, as must
    // `observer`. Without `retries` a page that did not load is not searched again.
    SideBySide(const std::vector<const Engine*>& engines, check::PageWait& wait, const check::Clock* clock,
               const Options& options, check::RunObserver& observer, bool retries = true);
    ~SideBySide() override;

    // Decides which engines each segment still needs, taking over what
    // `reuse` gives (when given); the segments to search, in order.
    std::vector<int> Plan(std::vector<check::SegmentFinding>& findings, const Reuse& reuse);
    // Each engine's searches are kept apart from a team's (SharedSearches):
    // before its search of a segment, what a colleague's search by the same
    // engine read since `notBefore` is taken over, and one a colleague makes
    // right now is waited for. Before Run.
    void Share(history::Store& store, history::TeamStore& team, std::int64_t notBefore);
    // Searches what the plan left to search; the observer hears the segments
    // first when `tellCut`.
    check::CheckRunResult Run(bool tellCut);
    // A person gave up an engine's robot check, which ends the check.
    bool GaveUp() const { return gaveUp_; }

private:
    struct Lane;
    enum class Asked : unsigned char { Not, Queued, Done };
    struct Event {
        std::size_t lane;
        int row;
        check::SegmentFinding finding;
    };

    void Ended(const check::SearchLane& lane, int row, check::SegmentFinding finding) override;
    void WaitingForPacer(const check::SearchLane& lane, std::int64_t secondsLeft) override;
    void RobotCheck(const check::SearchLane& lane, int number, bool prompted) override;
    void Changed(const check::SearchLane& lane) override;
    check::RunCommand Command() const override;

    std::size_t IndexOf(const check::SearchLane& lane) const;
    // Asks the engines the segment still needs, in turn.
    void Due(int row);
    // Takes the ended searches in, one after another: taking one in may end another.
    void Drain();
    check::RunProgress Progress() const;
    std::int64_t Now() const { return clock_ != nullptr ? clock_->NowMs() : 0; }

    std::vector<std::unique_ptr<Lane>> lanes_;
    check::PageWait& wait_;
    const check::Clock* clock_;
    bool everySegment_;
    std::vector<common::Text> excludedSites_;
    check::RunObserver& observer_;
    Reuse reuse_;

    std::vector<check::SegmentFinding> findings_;
    std::vector<std::vector<Asked>> asked_;  // by row, then engine
    std::vector<bool> counted_;              // a row of the plan, not yet settled
    std::deque<Event> events_;
    bool draining_ = false;
    bool gaveUp_ = false;
    int total_ = 0;
    int done_ = 0;
    std::int64_t started_ = 0;
};

}  // namespace tallowin::checkrun
