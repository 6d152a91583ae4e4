// SPDX-License-Identifier: GPL-3.0-or-later
#include "checkrun/Reuse.h"

#include <algorithm>

namespace tallowin::checkrun {

std::int64_t ReuseSince(int maxAgeDays, std::int64_t now) {
    return now - static_cast<std::int64_t>(std::clamp(maxAgeDays, 0, kMaxReuseDays)) * kDayMs;
}

history::Result<void> ReuseFreshFindings(check::RecheckPlan& plan, history::Store* store,
                                         std::int64_t notBefore, std::string_view engineHost,
                                         const std::vector<common::Text>& excludedSites) {
    // Kept rows older than the limit are searched again all the same.
    for (std::size_t i = 0; i < plan.findings.size(); ++i) {
        check::SegmentFinding& kept = plan.findings[i];
        if (!kept.reused) continue;
        if (kept.searchedAt >= notBefore) {
            kept = check::ReuseFinding(kept, kept.number, excludedSites);
            continue;
        }
        check::SegmentFinding again;
        again.number = kept.number;
        again.text = kept.text;
        kept = again;
        plan.toSearch.push_back(static_cast<int>(i));
    }
    std::sort(plan.toSearch.begin(), plan.toSearch.end());
    if (store == nullptr) return {};

    // Identical segments read lately, in any check.
    std::vector<int> still;
    for (std::size_t k = 0; k < plan.toSearch.size(); ++k) {
        const int i = plan.toSearch[k];
        check::SegmentFinding& segment = plan.findings[static_cast<std::size_t>(i)];
        history::Result<std::optional<check::SegmentFinding>> found = store->FreshestFinding(segment.text, notBefore, engineHost);
        if (!found) {
            // The rest is searched.
            still.insert(still.end(), plan.toSearch.begin() + static_cast<std::ptrdiff_t>(k), plan.toSearch.end());
            plan.toSearch = std::move(still);
            return found.Error();
        }
        if (*found) {
            segment = check::ReuseFinding(std::move(**found), segment.number, excludedSites);
        } else {
            still.push_back(i);
        }
    }
    plan.toSearch = std::move(still);
    return {};
}

}  // namespace tallowin::checkrun
