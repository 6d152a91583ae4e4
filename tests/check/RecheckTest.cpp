// SPDX-License-Identifier: GPL-3.0-or-later
#include "check/Recheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "check/Segmentation.h"
#include "common/TextOps.h"
#include "platform/CodePage.h"
#include "testing/RecheckTable.h"

namespace tallowin::check {
namespace {

// A check of `article` in which every segment was read, the k-th with k
// similar pages, so kept findings can be told apart.
std::vector<SegmentFinding> ReadCheck(const Text& article) {
    // A plan made with no earlier article and no findings is the first-check cut. Its findings are
    // then filled in as if every search had come back.
    RecheckPlan first = PlanRecheck(article, "", {});
    for (SegmentFinding& finding : first.findings) {
        // Even-numbered segments come out Similar and odd ones Original, with searchedAt 1,000,000
        // plus the number and number % 3 pages. For example, segment 5 gets searchedAt 1,000,005
        // and 2 pages.
        finding.state = finding.number % 2 == 0 ? SegmentState::Similar : SegmentState::Original;
        finding.searchedAt = 1'000'000 + finding.number;
        finding.similarPages.resize(static_cast<std::size_t>(finding.number % 3));
    }
    return first.findings;
}

// Counts characters rather than bytes, so the 3,000-character article below is measured as the
// segmenter sees it.
int CharacterCount(const Text& text) {
    TextArray characters;
    return SplitCharacters(text, characters);
}

// The plan's segments spell the cleaned article, are numbered 1..n and hold at
// most 36 characters each; kept ones are exactly the ones not searched.
void ExpectWellFormed(const RecheckPlan& plan, const Text& article) {
    std::string spelled;
    // next walks plan.toSearch in step with the findings, so toSearch must hold 0-based finding
    // indices in rising order. Any index out of order or out of range leaves next short of
    // toSearch.size() at the end.
    std::size_t next = 0;
    for (std::size_t i = 0; i < plan.findings.size(); ++i) {
        const SegmentFinding& finding = plan.findings[i];
        spelled += finding.text.Bytes();
        // Finding i (0-based) must carry number i + 1.
        EXPECT_EQ(finding.number, static_cast<int>(i) + 1);
        EXPECT_LE(CharacterCount(finding.text), SegmentLength) << "segment " << i + 1;
        const bool searched = next < plan.toSearch.size() && plan.toSearch[next] == static_cast<int>(i);
        if (searched) ++next;
        EXPECT_EQ(searched, !finding.reused) << "segment " << i + 1;
        EXPECT_EQ(searched, finding.state == SegmentState::Unchecked) << "segment " << i + 1;
    }
    EXPECT_EQ(next, plan.toSearch.size()) << "toSearch out of order or out of range";
    // The segments' bytes joined must equal the cleaned article, so the cut neither loses nor
    // doubles any text.
    EXPECT_EQ(spelled, CleanArticle(article).Bytes());
}

TEST(PlanRecheck, FirstCheckCutsAsSegmentArticle) {
    // Covers empty text, blanks only, a full-width blank (\xA1\xA1), mixed CR/LF runs, 80
    // characters needing several segments, and a trailing lone lead byte \xD6.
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
        // With nothing earlier, the plan must cut exactly as SegmentArticle does and send every
        // segment to search.
        const RecheckPlan plan = PlanRecheck(article, "", {});
        TextArray cut;
        for (const SegmentFinding& finding : plan.findings) cut.push_back(finding.text);
        EXPECT_EQ(cut, expected) << "article \"" << article << "\"";
        EXPECT_EQ(plan.toSearch.size(), expected.size()) << "article \"" << article << "\"";
    }
}

// About 3,000 characters of real Chinese prose: the bodies of the search
// stand-in's corpus, one after another.
Text LongArticle() { return testing::CorpusArticle(3000); }

TEST(PlanRecheck, RewritingThreeSentencesSearchesAHandful) {
    const Text earlierArticle = LongArticle();
    ASSERT_EQ(CharacterCount(earlierArticle), 3000);
    const std::vector<SegmentFinding> earlier = ReadCheck(earlierArticle);
    // At most 36 characters a segment, 3,000 characters need at least 84 segments, since 3000 / 36
    // rounds up to 84.
    ASSERT_EQ(earlier.size(), 84U);

    TextArray sentences = common::Split(earlierArticle, "。");
    ASSERT_GT(sentences.size(), 70U);
    // The three rewrites sit far apart, at sentence indices 3, 35 and 70, so each touches
    // different segments.
    sentences[3] = "这一句已经被作者彻底改写过了，意思差不多但说法不同";
    sentences[35] = "第二处改动把原来的句子换成了一个稍长一些的新句子，用来检验";
    sentences[70] = "最后一处";
    Text article;
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        article += sentences[i];
        // A "。" follows every sentence but the last, and the last only if the earlier article
        // ended with one. The only differences left are therefore the three sentences.
        if (i + 1 < sentences.size() || earlierArticle.View().ends_with("。")) article += "。";
    }

    const RecheckPlan plan = PlanRecheck(article, earlierArticle, earlier);
    ExpectWellFormed(plan, article);
    RecordProperty("searched", static_cast<int>(plan.toSearch.size()));
    // Three edited places need at least three searches, and the cap of twelve keeps each edit to a
    // few segments.
    EXPECT_LE(plan.toSearch.size(), 12U);
    EXPECT_GE(plan.toSearch.size(), 3U);
    // What was kept keeps its finding: pages and the time it was searched.
    for (const SegmentFinding& finding : plan.findings) {
        if (!finding.reused) continue;
        // Each kept finding is looked up in the earlier findings by its text and must carry over
        // that finding's searchedAt, page count and state.
        const auto same = std::find_if(earlier.begin(), earlier.end(),
                                       [&](const SegmentFinding& e) { return e.text == finding.text; });
        ASSERT_NE(same, earlier.end());
        EXPECT_EQ(finding.searchedAt, same->searchedAt);
        EXPECT_EQ(finding.similarPages.size(), same->similarPages.size());
        EXPECT_EQ(finding.state, same->state);
    }
}

// Each edit is planned against the untouched article and its read findings, and maxSearched caps
// the segments it may send to search.
TEST(PlanRecheck, KeepsWhatDidNotChange) {
    const Text article = LongArticle();
    const std::vector<SegmentFinding> earlier = ReadCheck(article);
    struct Case {
        const char* name;
        Text edited;
        std::size_t maxSearched;
    };
    const Text head = "新加的开头一句话。";
    // Adding only blanks and line breaks must search nothing. Replacing every "的" changes so much
    // text that all 84 segments may be searched.
    const Case cases[] = {
        {"unchanged", article, 0},
        {"blanks and line breaks only", common::ReplaceAll(article, "。", "。\r\n  \xA1\xA1"), 0},
        // Nine characters are too few for a segment: a neighbour is searched with them.
        {"a sentence put before", head + article, 2},
        {"a sentence put after", article + head, 2},
        {"the first half cut away", testing::Characters(article, 1500, 3000), 2},
        {"two characters taken out",
         testing::Characters(article, 0, 1000) + testing::Characters(article, 1002, 3000), 1},
        {"everything new", common::ReplaceAll(article, "的", "地"), 84},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The earlier article and earlier findings are those of the untouched text, whatever the
        // edit.
        const RecheckPlan plan = PlanRecheck(c.edited, article, earlier);
        ExpectWellFormed(plan, c.edited);
        EXPECT_LE(plan.toSearch.size(), c.maxSearched);
    }
}

TEST(PlanRecheck, SmallEditsCutNoSplinters) {
    const Text article = LongArticle();
    // Searched, and of them unchanged neighbours taken in, per edit of the table.
    const std::vector<std::pair<int, int>> expected = {
        {0, 0},                          // unchanged
        {2, 1}, {2, 1}, {2, 0},          // at the start of a segment: 1, 2, 40 characters
        {2, 0}, {2, 0}, {3, 0},          // in its middle
        {2, 1}, {2, 1}, {2, 0},          // at its end
        {1, 0},                          // two segments merged into one
        {2, 1},                          // two segments cut to five characters
        {2, 1},                          // the last segment shortened below 18
    };
    // Each row reports one table edit: how many segments were searched and how many unchanged
    // neighbours were searched again, matched in order against expected.
    const std::vector<testing::RecheckRow> rows = testing::RecheckTableRows(article);
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const testing::RecheckRow& row = rows[i];
        SCOPED_TRACE(row.edit);
        EXPECT_EQ(row.searched, expected[i].first);
        EXPECT_EQ(row.neighboursAgain, expected[i].second);
        if (row.searched > 0) {
            // A new segment sent to search must hold at least kShortestNewSegment characters, so
            // small edits cut no splinters.
            EXPECT_GE(row.shortestNew, kShortestNewSegment);
        }
        // Within one segment's share of a first check of the same text.
        EXPECT_LE(std::abs(row.originality - row.freshOriginality), 100 / row.segments + 1);
    }
    // Each table edit must also give a well-formed plan against findings read from the unedited
    // article.
    for (const auto& [name, edited] : testing::TableEdits(article)) {
        SCOPED_TRACE(name);
        ExpectWellFormed(PlanRecheck(edited, article, ReadCheck(article)), edited);
    }
}

TEST(PlanRecheck, AnArticleShorterThanHalfASegmentIsOneSegment) {
    const Text article = "一二三四五六七八九十";
    // Ten characters grow to eleven. The plan stays one segment, which is searched and counted
    // once in neighboursAgain.
    const RecheckPlan plan = PlanRecheck("一二三四五六七八九十一", article, ReadCheck(article));
    ASSERT_EQ(plan.findings.size(), 1U);
    EXPECT_EQ(plan.toSearch, std::vector<int>{0});
    EXPECT_EQ(plan.neighboursAgain, 1);
}

TEST(PlanRecheck, SearchesAgainWhatWasNotRead) {
    // Forty characters are cut into two segments, as the next assertion requires.
    const Text article = "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十";
    std::vector<SegmentFinding> earlier = ReadCheck(article);
    ASSERT_EQ(earlier.size(), 2U);
    // A segment whose search failed by timeout is searched again while the read one is kept. Its
    // new finding starts with reason None.
    earlier[1].state = SegmentState::Failed;
    earlier[1].reason = FailReason::Timeout;
    const RecheckPlan plan = PlanRecheck(article, article, earlier);
    ExpectWellFormed(plan, article);
    EXPECT_EQ(plan.toSearch, std::vector<int>{1});
    EXPECT_EQ(plan.findings[1].reason, FailReason::None);
}

TEST(PlanRecheck, FindingsOfAnotherTextAreNotTrusted) {
    const Text article = "一二三四五六七八九十";
    // The earlier findings belong to the reversed text, so even with the earlier article equal to
    // the new one, no finding's text matches and the segment is searched.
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
    // blog.example.cn and news.example.com are the two pages, the second built with its last flag
    // set.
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
        // ReuseFinding renumbers to 2, keeps searchedAt and recomputes each page's excluded flag
        // from the list given now, overriding the earlier flags. "example.cn" excludes
        // blog.example.cn only. Once both pages are excluded, the state becomes Original.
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
