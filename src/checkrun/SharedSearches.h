// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A team's searches kept apart: before a segment is searched, a finding a
// colleague (or another worker) read meanwhile is taken over, and a segment
// someone is searching right now waits for their finding instead of being
// searched twice.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "check/CheckRun.h"
#include "history/Store.h"
#include "history/Team.h"

namespace tallowin::checkrun {

// How long a search is someone's: a page waited for, the pacer's longest
// interval and some. A search that takes longer may be made twice, no worse.
inline constexpr std::int64_t kSearchLeaseMs = 120000;

class SharedSearches final : public check::SearchLedger {
public:
    // Searches by `engine` (its id) at `engineHost` read at or after
    // `notBefore` are taken over; another engine's never are.
    SharedSearches(history::Store& store, history::TeamStore& team, std::int64_t notBefore, std::string engine,
                   std::string engineHost)
        : store_(store),
          team_(team),
          notBefore_(notBefore),
          engine_(std::move(engine)),
          engineHost_(std::move(engineHost)) {}

    // Found when someone read it meanwhile, Later while someone searches it;
    // Search when it is this run's to search (or the server cannot say).
    Answer Before(const check::SegmentFinding& segment) override;
    void After(const check::SegmentFinding& segment) override;

private:
    std::optional<check::SegmentFinding> Fresh(const check::SegmentFinding& segment);

    history::Store& store_;
    history::TeamStore& team_;
    std::int64_t notBefore_;
    std::string engine_;
    std::string engineHost_;
};

}  // namespace tallowin::checkrun
