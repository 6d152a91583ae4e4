// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a check may take over from the history instead of searching.

#include <cstdint>
#include <string>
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

// Readies what a plan of PlanRecheck kept from an earlier check: of each kept
// finding only the searches of the engines asked (`engines`, by id) that read
// their page at or after `notBefore` stay, counting the user's excluded sites
// as they stand now; a finding left without one is to be searched anew.
void KeepFresh(check::RecheckPlan& plan, const std::vector<std::string>& engines, std::int64_t notBefore,
               const std::vector<common::Text>& excludedSites);

}  // namespace tallowin::checkrun
