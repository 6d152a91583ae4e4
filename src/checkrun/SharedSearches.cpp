// SPDX-License-Identifier: GPL-3.0-or-later
#include "checkrun/SharedSearches.h"

namespace tallowin::checkrun {

using Turn = check::SearchLedger::Turn;

std::optional<check::SegmentFinding> SharedSearches::Fresh(const check::SegmentFinding& segment) {
    history::Result<std::optional<check::SegmentFinding>> found =
        store_.FreshestFinding(segment.text, notBefore_, engine_, engineHost_);
    if (!found) return std::nullopt;
    return std::move(*found);
}

check::SearchLedger::Answer SharedSearches::Before(const check::SegmentFinding& segment) {
    if (std::optional<check::SegmentFinding> found = Fresh(segment)) return {Turn::Found, std::move(*found)};
    const history::Result<bool> claimed = team_.ClaimSearch(segment.text, engine_, engineHost_, kSearchLeaseMs);
    // A server that cannot say leaves it to this run: a search twice at worst.
    if (!claimed) return {Turn::Search, {}};
    if (!*claimed) return {Turn::Later, {}};
    // Whoever held it may have finished between the two questions.
    if (std::optional<check::SegmentFinding> found = Fresh(segment)) {
        (void)team_.ReleaseSearch(segment.text, engine_, engineHost_);
        return {Turn::Found, std::move(*found)};
    }
    return {Turn::Search, {}};
}

void SharedSearches::After(const check::SegmentFinding& segment) {
    (void)team_.ReleaseSearch(segment.text, engine_, engineHost_);
}

}  // namespace tallowin::checkrun
