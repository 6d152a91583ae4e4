// SPDX-License-Identifier: GPL-3.0-or-later
#include "check/Recheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "check/Segmentation.h"
#include "common/TextOps.h"
#include "platform/CodePage.h"

namespace tallowin::check {
namespace {

constexpr int kUtf8 = 65001;
constexpr int kGbk = 936;

// A check of `article` in which every segment was read, the k-th with k
// similar pages, so kept findings can be told apart.
std::vector<SegmentFinding> ReadCheck(const Text& article) {
    RecheckPlan first = PlanRecheck(article, "", {});
    for (SegmentFinding& finding : first.findings) {
        finding.state = finding.number % 2 == 0 ? SegmentState::Similar : SegmentState::Original;
        finding.searchedAt = 1'000'000 + finding.number;
        finding.similarPages.resize(static_cast<std::size_t>(finding.number % 3));
    }
    return first.findings;
}

int CharacterCount(const Text& text) {
    TextArray characters;
    return SplitCharacters(text, characters);
}

// Characters `from` to `to` (0-based, end excluded) of a text.
Text Characters(const Text& text, int from, int to) {
    TextArray characters;
    SplitCharacters(text, characters);
    Text out;
    for (int i = from; i < to && i < static_cast<int>(characters.size()); ++i) out += characters[static_cast<std::size_t>(i)];
    return out;
}

// The plan's segments spell the cleaned article, are numbered 1..n and hold at
// most 36 characters each; kept ones are exactly the ones not searched.
void ExpectWellFormed(const RecheckPlan& plan, const Text& article) {
    std::string spelled;
    std::size_t next = 0;
    for (std::size_t i = 0; i < plan.findings.size(); ++i) {
        const SegmentFinding& finding = plan.findings[i];
        spelled += finding.text.Bytes();
        EXPECT_EQ(finding.number, static_cast<int>(i) + 1);
        EXPECT_LE(CharacterCount(finding.text), SegmentLength) << "segment " << i + 1;
        const bool searched = next < plan.toSearch.size() && plan.toSearch[next] == static_cast<int>(i);
        if (searched) ++next;
        EXPECT_EQ(searched, !finding.reused) << "segment " << i + 1;
        EXPECT_EQ(searched, finding.state == SegmentState::Unchecked) << "segment " << i + 1;
    }
    EXPECT_EQ(next, plan.toSearch.size()) << "toSearch out of order or out of range";
    EXPECT_EQ(spelled, CleanArticle(article).Bytes());
}

TEST(PlanRecheck, FirstCheckCutsAsSegmentArticle) {
    const Text articles[] = {
        "",
        " \r\n ",
        "你 好\xA1\xA1世\r\n界",
        "\r\r\n\n一二三",
        common::ReplaceAll(Text(std::string(80, 'x')), "x", "汉"),
        "a\xD6",
    };
    for (const Text& article : articles) {
        TextArray expected;
        SegmentArticle(article, expected);
        const RecheckPlan plan = PlanRecheck(article, "", {});
        TextArray cut;
        for (const SegmentFinding& finding : plan.findings) cut.push_back(finding.text);
        EXPECT_EQ(cut, expected) << "article \"" << article << "\"";
        EXPECT_EQ(plan.toSearch.size(), expected.size()) << "article \"" << article << "\"";
    }
}

// About 3,000 characters of real Chinese prose: the bodies of the search
// stand-in's corpus, one after another.
Text LongArticle() {
    std::string utf8;
    const std::filesystem::path corpus = std::filesystem::path(TALLOWIN_SOURCE_DIR) / "tools/search-replica/corpus";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::ifstream in(file);
        std::stringstream content;
        content << in.rdbuf();
        const std::string whole = content.str();
        const std::size_t body = whole.find("\n\n");
        if (body != std::string::npos) utf8 += whole.substr(body + 2);
    }
    const Text gbk(platform::WideToMultiByte(platform::MultiByteToWide(utf8, kUtf8), kGbk));
    TextArray characters;
    SplitCharacters(CleanArticle(gbk), characters);
    Text article;
    for (std::size_t i = 0; i < characters.size() && i < 3000; ++i) article += characters[i];
    return article;
}

TEST(PlanRecheck, RewritingThreeSentencesSearchesAHandful) {
    const Text earlierArticle = LongArticle();
    ASSERT_EQ(CharacterCount(earlierArticle), 3000);
    const std::vector<SegmentFinding> earlier = ReadCheck(earlierArticle);
    ASSERT_EQ(earlier.size(), 84U);

    TextArray sentences = common::Split(earlierArticle, "。");
    ASSERT_GT(sentences.size(), 70U);
    sentences[3] = "这一句已经被作者彻底改写过了，意思差不多但说法不同";
    sentences[35] = "第二处改动把原来的句子换成了一个稍长一些的新句子，用来检验";
    sentences[70] = "最后一处";
    Text article;
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        article += sentences[i];
        if (i + 1 < sentences.size() || earlierArticle.View().ends_with("。")) article += "。";
    }

    const RecheckPlan plan = PlanRecheck(article, earlierArticle, earlier);
    ExpectWellFormed(plan, article);
    RecordProperty("searched", static_cast<int>(plan.toSearch.size()));
    EXPECT_LE(plan.toSearch.size(), 12U);
    EXPECT_GE(plan.toSearch.size(), 3U);
    // What was kept keeps its finding: pages and the time it was searched.
    for (const SegmentFinding& finding : plan.findings) {
        if (!finding.reused) continue;
        const auto same = std::find_if(earlier.begin(), earlier.end(),
                                       [&](const SegmentFinding& e) { return e.text == finding.text; });
        ASSERT_NE(same, earlier.end());
        EXPECT_EQ(finding.searchedAt, same->searchedAt);
        EXPECT_EQ(finding.similarPages.size(), same->similarPages.size());
        EXPECT_EQ(finding.state, same->state);
    }
}

TEST(PlanRecheck, KeepsWhatDidNotChange) {
    const Text article = LongArticle();
    const std::vector<SegmentFinding> earlier = ReadCheck(article);
    struct Case {
        const char* name;
        Text edited;
        std::size_t maxSearched;
    };
    const Text head = "新加的开头一句话。";
    const Case cases[] = {
        {"unchanged", article, 0},
        {"blanks and line breaks only", common::ReplaceAll(article, "。", "。\r\n  \xA1\xA1"), 0},
        {"a sentence put before", head + article, 1},
        {"a sentence put after", article + head, 1},
        {"the first half cut away", Characters(article, 1500, 3000), 1},
        {"two characters taken out", Characters(article, 0, 1000) + Characters(article, 1002, 3000), 1},
        {"everything new", common::ReplaceAll(article, "的", "地"), 84},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecheckPlan plan = PlanRecheck(c.edited, article, earlier);
        ExpectWellFormed(plan, c.edited);
        EXPECT_LE(plan.toSearch.size(), c.maxSearched);
    }
}

TEST(PlanRecheck, SearchesAgainWhatWasNotRead) {
    const Text article = "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十";
    std::vector<SegmentFinding> earlier = ReadCheck(article);
    ASSERT_EQ(earlier.size(), 2U);
    earlier[1].state = SegmentState::Failed;
    earlier[1].reason = FailReason::Timeout;
    const RecheckPlan plan = PlanRecheck(article, article, earlier);
    ExpectWellFormed(plan, article);
    EXPECT_EQ(plan.toSearch, std::vector<int>{1});
    EXPECT_EQ(plan.findings[1].reason, FailReason::None);
}

TEST(PlanRecheck, FindingsOfAnotherTextAreNotTrusted) {
    const Text article = "一二三四五六七八九十";
    const std::vector<SegmentFinding> earlier = ReadCheck("十九八七六五四三二一");
    const RecheckPlan plan = PlanRecheck(article, article, earlier);
    EXPECT_EQ(plan.toSearch, std::vector<int>{0});
    EXPECT_FALSE(plan.findings[0].reused);
}

TEST(ReuseFinding, TakesTheUsersExcludedSitesAsTheyStandNow) {
    SegmentFinding earlier;
    earlier.number = 7;
    earlier.text = "文字";
    earlier.state = SegmentState::Similar;
    earlier.searchedAt = 5;
    earlier.similarPages = {FoundPage{"a", "https://blog.example.cn/1", "t", true, false},
                            FoundPage{"b", "https://news.example.com/2", "t", true, true}};
    struct Case {
        std::vector<Text> excluded;
        SegmentState state;
        bool firstExcluded, secondExcluded;
    };
    const Case cases[] = {
        {{}, SegmentState::Similar, false, false},
        {{"example.cn"}, SegmentState::Similar, true, false},
        {{"example.cn", "news.example.com"}, SegmentState::Original, true, true},
    };
    for (const Case& c : cases) {
        const SegmentFinding reused = ReuseFinding(earlier, 2, c.excluded);
        EXPECT_EQ(reused.number, 2);
        EXPECT_TRUE(reused.reused);
        EXPECT_EQ(reused.searchedAt, 5);
        EXPECT_EQ(reused.state, c.state) << c.excluded.size();
        EXPECT_EQ(reused.similarPages[0].excluded, c.firstExcluded) << c.excluded.size();
        EXPECT_EQ(reused.similarPages[1].excluded, c.secondExcluded) << c.excluded.size();
    }
}

}  // namespace
}  // namespace tallowin::check
