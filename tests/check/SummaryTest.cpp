// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "check/Summary.h"
#include "common/TextOps.h"

namespace tallowin::check {
namespace {

// Rows of the result list as the summary reads them: column 0 and column 3.
struct PlainResultList {
    std::vector<ResultRow> rows;

    void AddRow(const Text& urls, const Text& redCount) {
        ResultRow row;
        row.cells[kColumnSimilarUrls] = urls;
        row.cells[kColumnNumber] = common::NumberText(static_cast<int>(rows.size()) + 1);
        row.cells[kColumnRedCount] = redCount;
        rows.push_back(row);
    }
};

TEST(ComputeSummary, OriginalityIsTheShareOfRowsWithoutSimilarPages) {
    struct Case {
        int rows;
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
    };
    for (const auto& c : cases) {
        PlainResultList list;
        for (int i = 0; i < c.rows; ++i) {
            list.AddRow("", i < c.flagged ? "1" : "0");
        }
        const SummaryCaptions summary = ComputeSummary(list.rows);
        EXPECT_EQ(summary.originality, Text(c.expected)) << c.flagged << " of " << c.rows;
    }
}

TEST(ComputeSummary, AnyRedCountOtherThanZeroFlagsTheRow) {
    PlainResultList list;
    list.AddRow("", "00");  // compared as text
    list.AddRow("", "0");
    const SummaryCaptions summary = ComputeSummary(list.rows);
    EXPECT_EQ(summary.originality, Text("文章原创度：50%"));
}

TEST(ComputeSummary, UnreadRowsAreLeftOutOfTheShareAndNamed) {
    // Column 3 of each row: a count, "检索失败" (failed), "" (never searched) or
    // "未检查" (a stopped run never reached it).
    struct Case {
        std::vector<const char*> counts;
        const char* expected;
    };
    const Case cases[] = {
        {{"1", "0", "0", "检索失败", "检索失败"}, "文章原创度：67%（2段未能检索）"},
        {{"0", "0", ""}, "文章原创度：100%（1段未检查）"},
        {{"2", "检索失败"}, "文章原创度：0%（1段未能检索）"},
        {{"检索失败", "检索失败", ""}, "文章原创度：无法计算（2段未能检索，1段未检查）"},
        {{"0", "3", "未检查", "未检查"}, "文章原创度：50%（2段未检查）"},
        {{"1", "0", "0"}, "文章原创度：67%"},  // every row read: as ever
    };
    for (const auto& c : cases) {
        PlainResultList list;
        for (const char* count : c.counts) list.AddRow("", count);
        const SummaryCaptions summary = ComputeSummary(list.rows);
        EXPECT_EQ(summary.originality, Text(c.expected)) << "first count \"" << c.counts[0] << "\"";
        EXPECT_EQ(summary.similar, Text("该文章在网络上有：0篇相似文章"));
    }
}

TEST(ComputeSummary, CountsEveryAddressEntry) {
    struct Case {
        std::vector<const char*> cells;
        const char* expected;
    };
    const Case cases[] = {
        {{"http://a\r\nhttp://b\r\n", "", "http://c\r\nhttp://d\r\nhttp://e\r\n"},
         "该文章在网络上有：5篇相似文章"},
        {{"http://a\r\n\r\nhttp://b\r\n"}, "该文章在网络上有：3篇相似文章"},  // empty URL counts
        {{"\r\n"}, "该文章在网络上有：1篇相似文章"},
        {{"http://a\r\nhttp://b"}, "该文章在网络上有：2篇相似文章"},    // last piece without CR LF
        {{"http://a\nhttp://b\r\n"}, "该文章在网络上有：1篇相似文章"},  // only CR LF separates
        {{"", ""}, "该文章在网络上有：0篇相似文章"},
    };
    for (const auto& c : cases) {
        PlainResultList list;
        for (const char* cell : c.cells) list.AddRow(cell, "1");
        const SummaryCaptions summary = ComputeSummary(list.rows);
        EXPECT_EQ(summary.similar, Text(c.expected)) << "first cell \"" << c.cells[0] << "\"";
    }
}

TEST(ComputeSummary, EmptyListShowsZeroForBoth) {
    PlainResultList list;
    const SummaryCaptions summary = ComputeSummary(list.rows);
    EXPECT_EQ(summary.originality, Text("文章原创度：0%"));
    EXPECT_EQ(summary.similar, Text("该文章在网络上有：0篇相似文章"));
}

// The five cells the list shows and the summary reads, from one finding.
TEST(RowOf, CellsFollowTheFindingsState) {
    const auto page = [](const char* address, bool excluded) {
        FoundPage p;
        p.address = address;
        p.similar = true;
        p.excluded = excluded;
        return p;
    };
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
    EXPECT_EQ(CountDistinctSimilarPages({}), 0);
    EXPECT_EQ(SimilarArticlesCaption(3), Text("该文章在网络上有：3篇相似文章"));
}

}  // namespace
}  // namespace tallowin::check
