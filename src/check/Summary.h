// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The summary shown after a check run: the originality of what was read and
// the similar articles found.

#include <vector>

#include "check/Finding.h"
#include "common/Text.h"

namespace tallowin::check {

// The originality of `read` segments of which `flagged` have similar pages:
// 100 minus the flagged share, the share rounded down except within 1e-12 below
// a whole number (29 of 100 is 28.999999999999996 in double precision: 29).
int OriginalityPercent(int read, int flagged);

// "文章原创度：N%", N being the share of read segments without a similar page.
// Segments not read count neither way: they are left out of the share and
// named, those searched in vain (`failed`) apart from those never searched
// (`unchecked`), as in "文章原创度：67%（2段未能检索，1段未检查）"; with none read
// there is no share at all. No segment at all reads 0%.
Text OriginalityCaption(int read, int flagged, int failed, int unchecked);

// The similar pages of a run, each page once however many segments and
// engines it turns up for: a page is its real address when known, else the
// engine's address, its fragment ("#...") ignored (PageKey). Pages on
// excluded sites and the similar pages of failed segments do not count.
int CountDistinctSimilarPages(const std::vector<SegmentFinding>& findings);

// "该文章在网络上有：N篇相似文章".
Text SimilarArticlesCaption(int pages);

}  // namespace tallowin::check
