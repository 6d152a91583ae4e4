// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/Reuse.h"

#include <algorithm>

#include "history/HistoryStore.h"

namespace tallowin::history {

// Days are clamped to 0..kMaxReuseDays before scaling, so a negative age gives `now` itself and
// nothing older is reused.
std::int64_t ReuseSince(int maxAgeDays, std::int64_t now) {
    return now - static_cast<std::int64_t>(std::clamp(maxAgeDays, 0, kMaxReuseDays)) * kDayMs;
}

void ReuseFreshFindings(check::RecheckPlan& plan, HistoryStore* store, std::int64_t notBefore,
                        const common::Text& engineHost, const std::vector<common::Text>& excludedSites) {
    // Kept rows older than the limit are searched again all the same.
    for (std::size_t i = 0; i < plan.findings.size(); ++i) {
        check::SegmentFinding& kept = plan.findings[i];
        if (!kept.reused) continue;
        // A row searched exactly at notBefore still counts as fresh and is reused as it is.
        if (kept.searchedAt >= notBefore) {
            kept = check::ReuseFinding(kept, kept.number, excludedSites);
            continue;
        }
        // A stale row keeps only its number and text, so its old results cannot leak into the new
        // search.
        check::SegmentFinding again;
        again.number = kept.number;
        again.text = kept.text;
        kept = again;
        plan.toSearch.push_back(static_cast<int>(i));
    }
    // Appended indices may interleave with ones already queued, so sorting keeps the search in
    // segment order.
    std::sort(plan.toSearch.begin(), plan.toSearch.end());
    if (store == nullptr) return;

    // Identical segments read lately, in any check.
    std::vector<int> still;
    for (const int i : plan.toSearch) {
        check::SegmentFinding& segment = plan.findings[static_cast<std::size_t>(i)];
        if (auto found = store->FreshestFinding(segment.text, notBefore, engineHost)) {
            segment = check::ReuseFinding(std::move(*found), segment.number, excludedSites);
        } else {
            still.push_back(i);
        }
    }
    // Only segments that no check found fresh stay queued.
    plan.toSearch = std::move(still);
}

}  // namespace tallowin::history
