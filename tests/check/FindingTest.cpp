// SPDX-License-Identifier: GPL-3.0-or-later
// One segment, several engines: what the segment is when each engine's search
// is put into it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "check/Finding.h"
#include "check/Recheck.h"
#include "check/ResultList.h"
#include "check/Summary.h"
#include "common/TextOps.h"

namespace tallowin::check {
namespace {

// One engine's search as SearchSegment gives it: `pages` similar pages at
// http://<page>, each name its own page.
SegmentFinding Searched(const char* engine, SegmentState state, const std::vector<std::string>& pages = {},
                        FailReason reason = FailReason::None, bool excluded = false) {
    SegmentFinding one;
    one.number = 1;
    one.text = "段";
    one.state = state;
    one.reason = reason;
    one.pageAddress = Text(std::string("https://") + engine + "/q");
    one.searchedAt = 100;
    for (const std::string& page : pages) {
        one.similarPages.push_back({Text("http://" + page), Text("http://" + page), Text(page), true, excluded, engine});
    }
    // The single entry in searches repeats the top-level fields, so each AddSearch call adds
    // exactly one engine's search.
    one.searches.push_back({engine, engine, state, reason, one.pageAddress, one.searchedAt, false});
    return one;
}

// Merges each case's searches into an empty segment with AddSearch, in the order given. It then
// checks the merged state, reason, page address, count column, distinct-page count and each
// engine's stored search.
TEST(Finding, ASegmentIsWhatItsEnginesFoundTogether) {
    using S = SegmentState;
    struct Case {
        const char* name;
        std::vector<SegmentFinding> searches;  // in the order they end
        S state;
        FailReason reason;
        const char* pageAddress;  // the result page that tells most
        int counted;              // 飘红数量; -1: 检索失败
    };
    // Read as merge rules: a Similar search from any engine wins, and Original beats Failed in
    // either order. When every search failed, the first failure's reason and page stay. Pages are
    // one when their addresses match without the fragment, so a/1, a/2 and a/2#top, a/3 give 3.
    // Excluded pages never count, and a repeat search by one engine replaces that engine's earlier
    // one.
    const Case cases[] = {
        {"one engine read nothing", {Searched("baidu", S::Original)}, S::Original, FailReason::None,
         "https://baidu/q", 0},
        {"the second look found the copy",
         {Searched("baidu", S::Original), Searched("weixin", S::Similar, {"mp/1"})}, S::Similar, FailReason::None,
         "https://weixin/q", 1},
        {"a failed second look leaves it read",
         {Searched("baidu", S::Original), Searched("weixin", S::Failed, {}, FailReason::RobotCheck)}, S::Original,
         FailReason::None, "https://baidu/q", 0},
        {"a failure alone is never original",
         {Searched("baidu", S::Failed, {}, FailReason::Timeout), Searched("weixin", S::Failed, {}, FailReason::RobotCheck)},
         S::Failed, FailReason::Timeout, "https://baidu/q", -1},
        {"read by the engine after one that failed",
         {Searched("baidu", S::Failed, {}, FailReason::RobotCheck), Searched("weixin", S::Original)}, S::Original,
         FailReason::None, "https://weixin/q", 0},
        {"a page two engines found is one",
         {Searched("baidu", S::Similar, {"a/1", "a/2"}), Searched("sogou", S::Similar, {"a/2#top", "a/3"})}, S::Similar,
         FailReason::None, "https://baidu/q", 3},
        {"pages on excluded sites never count",
         {Searched("baidu", S::Original, {"own/1"}, FailReason::None, true), Searched("weixin", S::Original)},
         S::Original, FailReason::None, "https://baidu/q", 0},
        {"an engine searched again replaces its own search",
         {Searched("baidu", S::Similar, {"a/1"}), Searched("weixin", S::Original), Searched("baidu", S::Original)},
         S::Original, FailReason::None, "https://baidu/q", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SegmentFinding segment;
        segment.number = 1;
        segment.text = "段";
        // Order matters: the last case shows a later search by the same engine overriding the
        // Similar one it had given before.
        for (const SegmentFinding& one : c.searches) AddSearch(segment, one);
        EXPECT_EQ(segment.state, c.state);
        EXPECT_EQ(segment.reason, c.reason);
        EXPECT_EQ(segment.pageAddress, Text(c.pageAddress));
        // A segment whose searches all failed shows kSearchFailed in the count column instead of a
        // number; -1 in the table stands for that.
        EXPECT_EQ(RowOf(segment, true)[kColumnRedCount],
                  c.counted < 0 ? Text(kSearchFailed) : common::NumberText(c.counted));
        // The distinct-page count of an all-failed segment is 0, hence the clamp with std::max.
        EXPECT_EQ(CountDistinctSimilarPages({segment}), std::max(c.counted, 0));
        // No case uses more than two engines, and a repeated engine replaces its own entry, so at
        // most two searches are kept.
        EXPECT_LE(segment.searches.size(), 2U);
        // Each engine's own search comes back as it was put in.
        const SegmentFinding& last = c.searches.back();
        // SearchOf takes one engine's search back out of the merged segment. For the last-added
        // engine it must match what was put in.
        const SegmentFinding alone = SearchOf(segment, last.searches[0].engine);
        EXPECT_EQ(alone.state, last.state);
        EXPECT_EQ(alone.similarPages.size(), last.similarPages.size());
    }
}

// ReuseFinding copies a segment's finding to another segment number, marked as reused. Each
// engine's pages are judged again against the excluded sites it is given.
TEST(Finding, ATakenOverFindingCountsItsPagesAsTheSitesNowStandEngineByEngine) {
    SegmentFinding segment;
    segment.number = 4;
    AddSearch(segment, Searched("baidu", SegmentState::Original));
    AddSearch(segment, Searched("weixin", SegmentState::Similar, {"mp.example/1"}));
    // Excluding mp.example turns the second engine's only similar page into an excluded one. That
    // search, and with it the whole segment, falls back to Original.
    const SegmentFinding own = ReuseFinding(segment, 2, {"mp.example"});
    EXPECT_EQ(own.number, 2);
    EXPECT_TRUE(own.reused);
    EXPECT_EQ(own.state, SegmentState::Original);
    ASSERT_EQ(own.searches.size(), 2U);
    EXPECT_EQ(own.searches[1].state, SegmentState::Original);
    // The reused mark is set on each engine's entry as well as on the segment.
    EXPECT_TRUE(own.searches[1].reused);
    // With no excluded sites the same finding stays Similar, which shows the change above comes
    // from the exclusion list alone.
    EXPECT_EQ(ReuseFinding(segment, 2, {}).state, SegmentState::Similar);
}

}  // namespace
}  // namespace tallowin::check
