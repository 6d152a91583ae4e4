// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "check/ResultList.h"
#include "check/Summary.h"
#include "common/TextOps.h"

namespace tallowin::check {
namespace {

// The flagged share is rounded down and subtracted from 100, so originality rounds up. 1 of 3
// flagged is 33.3%, giving 67%; 2 of 3 is 66.7%, giving 34%. A float a hair off a whole number
// counts as that number, and no segments gives 0%.
TEST(OriginalityCaption, OriginalityIsTheShareOfReadSegmentsWithoutSimilarPages) {
    struct Case {
        int read;
        int flagged;
        const char* expected;
    };
    const Case cases[] = {
        {3, 1, "文章原创度：67%"},    {3, 2, "文章原创度：34%"},
        {100, 29, "文章原创度：71%"},  // 28.999999999999996 counts as 29
        {100, 7, "文章原创度：93%"},   // 7.000000000000001 stays 7
        {100, 57, "文章原创度：43%"},  // 56.99999999999999 counts as 57
        {7, 0, "文章原创度：100%"},   {7, 7, "文章原创度：0%"},
        {1, 1, "文章原创度：0%"},
        // An article without segments has nothing original to show.
        {0, 0, "文章原创度：0%"},
    };
    for (const auto& c : cases) {
        // With failed and unchecked at zero, no note follows the percentage.
        EXPECT_EQ(OriginalityCaption(c.read, c.flagged, 0, 0), Text(c.expected)) << c.flagged << " of " << c.read;
    }
}

// The share uses read segments only: 2 read with 1 flagged gives 50% whatever the unread counts.
// With none read but some unread, the caption shows 无法计算 instead. The note lists failed before
// unchecked and leaves out a count of zero.
TEST(OriginalityCaption, UnreadSegmentsAreLeftOutOfTheShareAndNamed) {
    // Searched in vain and never searched (or not reached by a stopped run) are
    // both unread, and named apart.
    struct Case {
        int read;
        int flagged;
        int failed;
        int unchecked;
        const char* expected;
    };
    const Case cases[] = {
        {3, 1, 2, 0, "文章原创度：67%（2段未能检索）"},
        {2, 0, 0, 1, "文章原创度：100%（1段未检查）"},
        {1, 1, 1, 0, "文章原创度：0%（1段未能检索）"},
        {0, 0, 3, 0, "文章原创度：无法计算（3段未能检索）"},
        {0, 0, 2, 1, "文章原创度：无法计算（2段未能检索，1段未检查）"},
        {2, 1, 0, 2, "文章原创度：50%（2段未检查）"},
        {2, 1, 2, 0, "文章原创度：50%（2段未能检索）"},
        {3, 1, 0, 0, "文章原创度：67%"},  // every segment read: no note
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OriginalityCaption(c.read, c.flagged, c.failed, c.unchecked), Text(c.expected)) << c.expected;
    }
    // The count goes into fixed text unchanged, zero included.
    EXPECT_EQ(SimilarArticlesCaption(0), Text("该文章在网络上有：0篇相似文章"));
    EXPECT_EQ(SimilarArticlesCaption(12), Text("该文章在网络上有：12篇相似文章"));
}

// The five cells the list shows and the summary reads, from one finding.
TEST(RowOf, CellsFollowTheFindingsState) {
    // Every page the helper builds is similar; only excluded varies.
    const auto page = [](const char* address, bool excluded) {
        FoundPage p;
        p.address = address;
        p.similar = true;
        p.excluded = excluded;
        return p;
    };
    // All findings share number 7 and one text. Every state but Unchecked gets a comparison
    // address, so an unchecked row shows an empty one.
    const auto finding = [](SegmentState state, std::vector<FoundPage> pages) {
        SegmentFinding f;
        f.number = 7;
        f.text = "段落";
        f.state = state;
        f.similarPages = std::move(pages);
        if (state != SegmentState::Unchecked) f.pageAddress = "https://h/s?wd=x";
        return f;
    };
    struct Case {
        const char* name;
        SegmentFinding finding;
        bool runEnded;
        const char* column0;
        const char* column3;
    } cases[] = {
        {"not searched, run going on", finding(SegmentState::Unchecked, {}), false, "", ""},
        {"not searched, run ended", finding(SegmentState::Unchecked, {}), true, "", "未检查"},
        {"failed", finding(SegmentState::Failed, {}), true, "", "检索失败"},
        {"original", finding(SegmentState::Original, {page("http://own/1", true)}), true, "", "0"},
        {"similar, excluded page left out",
         finding(SegmentState::Similar,
                 {page("http://a/1", false), page("http://own/1", true), page("", false)}),
         false, "http://a/1\r\n\r\n", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ResultRow row = RowOf(c.finding, c.runEnded);
        // The comparison column always repeats pageAddress.
        EXPECT_EQ(row[kColumnSimilarUrls], Text(c.column0));
        EXPECT_EQ(row[kColumnNumber], Text("7"));
        EXPECT_EQ(row[kColumnSegment], Text("段落"));
        EXPECT_EQ(row[kColumnRedCount], Text(c.column3));
        EXPECT_EQ(row[kColumnComparison], c.finding.pageAddress);
    }
}

}  // namespace
}  // namespace tallowin::check

namespace tallowin::check {
namespace {

// Page builds a similar found page from an engine address and a real url. Segment sets only the
// state and the pages of a finding.
FoundPage Page(const char* address, const char* url, bool excluded = false) {
    FoundPage page;
    page.address = address;
    page.url = url;
    page.similar = true;
    page.excluded = excluded;
    return page;
}

SegmentFinding Segment(SegmentState state, std::vector<FoundPage> pages) {
    SegmentFinding finding;
    finding.state = state;
    finding.similarPages = std::move(pages);
    return finding;
}

// Pages count only in Similar findings, keyed by real url with its fragment dropped, or by engine
// address when the url is empty, and excluded pages are skipped. That leaves x.cn/1 (met twice),
// y.cn/2 and link c3 (met twice), which is 3; z.cn is excluded and w.cn sits in a failed finding.
TEST(CountDistinctSimilarPages, CountsEachPageOnceByRealAddressElseEngineAddress) {
    const SegmentState similar = SegmentState::Similar;
    const std::vector<SegmentFinding> findings = {
        // The same page through two different redirect links: one page.
        Segment(similar, {Page("https://e/link?url=a1", "https://x.cn/1"),
                          Page("https://e/link?url=b2", "http://y.cn/2")}),
        Segment(similar, {Page("https://e/link?url=a9", "https://x.cn/1#comments"),
                          Page("https://e/link?url=c3", "")}),
        // Without a real address the engine's address stands for the page.
        Segment(similar, {Page("https://e/link?url=c3", ""),
                          Page("https://e/link?url=d4", "https://z.cn/", true)}),
        Segment(SegmentState::Failed, {Page("https://e/link?url=f5", "https://w.cn/")}),
        Segment(SegmentState::Original, {}),
    };
    EXPECT_EQ(CountDistinctSimilarPages(findings), 3);
    // No findings gives zero pages.
    EXPECT_EQ(CountDistinctSimilarPages({}), 0);
    EXPECT_EQ(SimilarArticlesCaption(3), Text("该文章在网络上有：3篇相似文章"));
}

}  // namespace
}  // namespace tallowin::check
