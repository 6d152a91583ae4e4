// SPDX-License-Identifier: GPL-3.0-or-later
#include "checkrun/Reuse.h"

#include <algorithm>

namespace tallowin::checkrun {

std::int64_t ReuseSince(int maxAgeDays, std::int64_t now) {
    return now - static_cast<std::int64_t>(std::clamp(maxAgeDays, 0, kMaxReuseDays)) * kDayMs;
}

void KeepFresh(check::RecheckPlan& plan, const std::vector<std::string>& engines, std::int64_t notBefore,
               const std::vector<common::Text>& excludedSites) {
    for (check::SegmentFinding& kept : plan.findings) {
        if (!kept.reused) continue;
        check::SegmentFinding fresh;
        fresh.number = kept.number;
        fresh.text = kept.text;
        for (const std::string& engine : engines) {
            const check::EngineSearch* search = check::FindSearch(kept, engine);
            if (search != nullptr && check::WasRead(search->state) && search->searchedAt >= notBefore) {
                check::AddSearch(fresh, check::SearchOf(kept, engine));
            }
        }
        // Unsearched, it is searched again.
        kept = fresh.searches.empty() ? fresh : check::ReuseFinding(std::move(fresh), kept.number, excludedSites);
    }
}

}  // namespace tallowin::checkrun
