// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "check/Summary.h"
#include "common/TextOps.h"

namespace tallowin::check {
namespace {

class PlainResultList : public ResultList {
public:
    std::vector<std::array<Text, kResultColumns>> rows;

    void AddRow(const Text& urls, const Text& redCount) {
        std::array<Text, kResultColumns> row;
        row[kColumnSimilarUrls] = urls;
        row[kColumnNumber] = common::NumberText(static_cast<int>(rows.size()) + 1);
        row[kColumnRedCount] = redCount;
        rows.push_back(row);
    }
    int RowCount() const override { return static_cast<int>(rows.size()); }
    Text CellText(int row, int column) const override { return rows.at(row).at(column); }
    void SetCellText(int row, int column, const Text& text) override {
        rows.at(row).at(column) = text;
    }
    int AppendRow() override {
        rows.emplace_back();
        return RowCount() - 1;
    }
    void DeleteAllRows() override { rows.clear(); }
    int CurrentSelection() const override { return -1; }
    void SetCurrentSelection(int) override {}
    void ScrollIntoView(int) override {}
};

class PlainLabel : public Label {
public:
    Text caption = "unchanged";
    Text Caption() const override { return caption; }
    void SetCaption(const Text& text) override { caption = text; }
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
        PlainLabel originality, similar;
        ComputeSummary(list, originality, similar);
        EXPECT_EQ(originality.caption, Text(c.expected)) << c.flagged << " of " << c.rows;
    }
}

TEST(ComputeSummary, AnyRedCountOtherThanZeroFlagsTheRow) {
    PlainResultList list;
    list.AddRow("", "00");  // compared as text
    list.AddRow("", "0");
    PlainLabel originality, similar;
    ComputeSummary(list, originality, similar);
    EXPECT_EQ(originality.caption, Text("文章原创度：50%"));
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
        {{"0", "0", ""}, "文章原创度：100%（1段未能检索）"},
        {{"2", "检索失败"}, "文章原创度：0%（1段未能检索）"},
        {{"检索失败", "检索失败", ""}, "文章原创度：无法计算（3段未能检索）"},
        {{"0", "3", "未检查", "未检查"}, "文章原创度：50%（2段未能检索）"},
        {{"1", "0", "0"}, "文章原创度：67%"},  // every row read: as ever
    };
    for (const auto& c : cases) {
        PlainResultList list;
        for (const char* count : c.counts) list.AddRow("", count);
        PlainLabel originality, similar;
        ComputeSummary(list, originality, similar);
        EXPECT_EQ(originality.caption, Text(c.expected)) << "first count \"" << c.counts[0] << "\"";
        EXPECT_EQ(similar.caption, Text("该文章在网络上有：0篇相似文章"));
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
        PlainLabel originality, similar;
        ComputeSummary(list, originality, similar);
        EXPECT_EQ(similar.caption, Text(c.expected)) << "first cell \"" << c.cells[0] << "\"";
    }
}

TEST(ComputeSummary, EmptyListShowsZeroForBoth) {
    PlainResultList list;
    PlainLabel originality, similar;
    ComputeSummary(list, originality, similar);
    EXPECT_EQ(originality.caption, Text("文章原创度：0%"));
    EXPECT_EQ(similar.caption, Text("该文章在网络上有：0篇相似文章"));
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
