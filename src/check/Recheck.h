// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Plans the check of an edited article so that only what changed is searched:
// stretches that did not change keep their segments and findings, and each
// changed stretch is cut anew.

#include <vector>

#include "check/Finding.h"
#include "check/Segmentation.h"
#include "common/Text.h"

namespace tallowin::check {

// No segment a recheck cuts anew is shorter than this, unless the whole
// article is.
inline constexpr int kShortestNewSegment = SegmentLength / 2;

struct RecheckPlan {
    // One per segment of the new article, numbered from 1. A kept segment that
    // was read carries its earlier finding marked reused; every other one is
    // unchecked.
    std::vector<SegmentFinding> findings;
    // 0-based indices into `findings` of the segments to search, in order.
    std::vector<int> toSearch;
    // Segments read before whose text did not change, searched again because
    // a changed stretch too short for a segment of its own took them in.
    int neighboursAgain = 0;
};

// Plans the check of `article` after `earlier`, the findings of the last check
// of `earlierArticle`. Without earlier findings, or when they do not spell the
// earlier article after cleaning, the article is cut exactly as SegmentArticle
// cuts it and every segment is searched. Each changed stretch is cut into
// segments of at most SegmentLength characters and at least
// kShortestNewSegment: a shorter one takes in whole unchanged neighbours.
RecheckPlan PlanRecheck(const Text& article, const Text& earlierArticle,
                        const std::vector<SegmentFinding>& earlier);

// A finding of an earlier check taken over as segment `number`: marked reused,
// its pages excluded or not as the user's sites stand now, and similar or
// original by what then counts.
SegmentFinding ReuseFinding(SegmentFinding earlier, int number, const std::vector<Text>& excludedSites);

}  // namespace tallowin::check
