// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a check may take over from the history instead of searching.

#include <cstdint>
#include <string_view>
#include <vector>

#include "check/Recheck.h"
#include "common/Text.h"
#include "history/Store.h"

namespace tallowin::checkrun {

inline constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;
// Beyond a lifetime of days the limit means "any age" and must not overflow.
inline constexpr int kMaxReuseDays = 100000;
inline constexpr int kDefaultReuseDays = 7;

// The earliest search time a finding may have to be taken over `maxAgeDays`
// days before `now` (milliseconds since the Unix epoch).
std::int64_t ReuseSince(int maxAgeDays, std::int64_t now);

// Makes a plan of PlanRecheck what to search now: a kept finding read before
// `notBefore` is searched again, and each segment still to search takes the
// newest finding of exactly its text that a check on the engine of
// `engineHost` read since then (when there is a store). Taken-over findings
// count the user's excluded sites as they stand now. A store that cannot be
// read leaves the rest to search, and its error is given.
history::Result<void> ReuseFreshFindings(check::RecheckPlan& plan, history::Store* store,
                                         std::int64_t notBefore, std::string_view engineHost,
                                         const std::vector<common::Text>& excludedSites);

}  // namespace tallowin::checkrun
