// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/Matching.h"

#include <gtest/gtest.h>

#include "common/U8.h"
#include "sources/Normalise.h"

namespace tallowin::sources {
namespace {

using common::U8;

PageMatch Compare(const std::string& article, const std::string& page, int minimumRun = kDefaultMinimumRun) {
    const ArticleIndex index(Normalise(article), minimumRun);
    return index.Match(Normalise(page));
}

// The article's bytes a passage names.
std::string ArticlePart(const std::string& article, const Passage& p) {
    return article.substr(static_cast<std::size_t>(p.articleOffset), static_cast<std::size_t>(p.articleLength));
}
std::string PagePart(const std::string& page, const Passage& p) {
    return page.substr(static_cast<std::size_t>(p.pageOffset), static_cast<std::size_t>(p.pageLength));
}

TEST(NormaliseTest, DropsBlanksAndPunctuationAndFoldsWidthCaseAndScript) {
    struct Row {
        std::string input;
        std::string sameAs;
    };
    const Row rows[] = {
        {U8(u8"红烧肉，是 一道\r\n家常菜。"), U8(u8"红烧肉是一道家常菜")},
        {U8(u8"ＡＢＣ２０２６年"), U8(u8"abc2026年")},
        {"Hello, World!", "helloworld"},
        {U8(u8"“引号”（括号）《书名》——破折号……"), U8(u8"引号括号书名破折号")},
        {U8(u8"我們在圖書館學習"), U8(u8"我们在图书馆学习")},
        {U8(u8"〇一二"), U8(u8"〇一二")},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Normalise(row.input).chars, Normalise(row.sameAs).chars)
            << "gave a different form for " << row.input;
    }
    EXPECT_EQ(Normalise(U8(u8"ab，c")).Size(), 3);
    EXPECT_TRUE(TraditionalFoldingAvailable());
}

TEST(NormaliseTest, KeepsTheOriginalByteRangeOfEachCharacter) {
    const std::string text = U8(u8"a，红 Ｂ");  // a(0) ，(1-3) 红(4-6) space(7) Ｂ(8-10)
    const NormalisedText n = Normalise(text);
    ASSERT_EQ(n.Size(), 3);
    EXPECT_EQ(n.start, (std::vector<int>{0, 4, 8}));
    EXPECT_EQ(n.end, (std::vector<int>{1, 7, 11}));
    // A byte that starts no character is none, and the next one is read where it starts.
    const NormalisedText broken = Normalise("a\xE7\xBA" "b\xFF" "c");
    EXPECT_EQ(broken.chars, U"abc");
    EXPECT_EQ(broken.start, (std::vector<int>{0, 3, 5}));
}

TEST(NormaliseTest, CountingStopsWhereNormalisingWouldAgree) {
    for (const std::string& text : {std::string(), U8(u8"，。 ！"), U8(u8"a，红 Ｂ"), U8(u8"红烧肉是很多家庭餐桌上的常客")}) {
        const int size = Normalise(text).Size();
        for (int count : {0, 1, size - 1, size, size + 1}) {
            EXPECT_EQ(HasAtLeastChars(text, count), size >= count) << text << " " << count;
        }
    }
}

// 43 + 7 characters of the writer's own words.
const std::string kOwn = U8(u8"周末在家闲来无事于是整理了一下自己这些年种菜的经验和教训分享给同样喜欢园艺的朋友们看看");
const std::string kOwnEnd = U8(u8"祝大家好收成啊");
// 50 characters.
const std::string kSentence = U8(u8"这篇文章介绍了如何在家里种植番茄从选种育苗到施肥浇水每一步都有详细说明适合初学者参考希望对你有帮助呀");

TEST(MatchingTest, CopiedParagraphCountsWholeAndMapsBackToBothTexts) {
    // The article: 43 own, then the page's 50-character paragraph with
    // punctuation of its own, then 7 own: 100 characters, 50 copied.
    const std::string article = kOwn + U8(u8"这篇文章介绍了如何在家里种植番茄，从选种育苗到施肥浇水，每一步都有详细说明。"
                                u8"适合初学者参考，希望对你有帮助呀！") +
                         kOwnEnd;
    const std::string page = std::string(U8(u8"园艺频道 首页 > 蔬菜\n")) + kSentence + U8(u8"\n相关阅读：阳台种菜十个窍门");
    const PageMatch match = Compare(article, page);
    EXPECT_EQ(match.articleChars, 100);
    EXPECT_EQ(match.matchedChars, 50);
    EXPECT_DOUBLE_EQ(match.Share(), 0.5);
    ASSERT_EQ(match.passages.size(), 1u);
    const Passage& p = match.passages[0];
    EXPECT_EQ(p.chars, 50);
    EXPECT_EQ(PagePart(page, p), kSentence);
    EXPECT_EQ(ArticlePart(article, p),
              std::string(U8(u8"这篇文章介绍了如何在家里种植番茄，从选种育苗到施肥浇水，每一步都有详细说明。"
                   u8"适合初学者参考，希望对你有帮助呀")));
}

TEST(MatchingTest, RewrittenSentenceKeepsOnlyRunsOfTheMinimumLength) {
    // Three two-character words changed at 14, 29 and 35 leave runs of 14, 13,
    // 4 and 13 characters: 40 of the 100 count, the run of 4 does not.
    const std::string page = U8(u8"这篇文章介绍了如何在家里种植辣椒从选种育苗到施肥浇水每一步仔细详细说明新手初学者参考希望对你有帮助呀");
    const PageMatch match = Compare(kOwn + kSentence + kOwnEnd, page);
    EXPECT_EQ(match.matchedChars, 40);
    EXPECT_DOUBLE_EQ(match.Share(), 0.4);
    ASSERT_EQ(match.passages.size(), 3u);
    EXPECT_EQ(match.passages[0].chars, 14);
    EXPECT_EQ(match.passages[1].chars, 13);
    EXPECT_EQ(match.passages[2].chars, 13);
    // One character more as the minimum drops the two runs of 13.
    EXPECT_EQ(Compare(kOwn + kSentence + kOwnEnd, page, 14).matchedChars, 14);
}

TEST(MatchingTest, TraditionalPassageMatchesItsSimplifiedCopy) {
    // 22 characters in traditional script with full-width digits on the page;
    // the article: 22 simplified + "2026" + 43 own + 7 own = 76 characters, 26 found.
    const std::string page = U8(u8"部落格｜我們今天在圖書館學習了很長時間，然後一起去吃飯。２０２６");
    const std::string article = std::string(U8(u8"我们今天在图书馆学习了很长时间然后一起去吃饭2026")) + kOwn + kOwnEnd;
    const PageMatch match = Compare(article, page);
    EXPECT_EQ(match.articleChars, 76);
    EXPECT_EQ(match.matchedChars, 26);
    ASSERT_EQ(match.passages.size(), 1u);
    EXPECT_EQ(PagePart(page, match.passages[0]),
              std::string(U8(u8"我們今天在圖書館學習了很長時間，然後一起去吃飯。２０２６")));
}

TEST(MatchingTest, PageQuotingTheArticleTwiceCountsItsCharactersOnce) {
    // The 50-character sentence is quoted twice; the article is 100 characters.
    const std::string page = std::string(U8(u8"读者来信：")) + kSentence + U8(u8"。编辑回复：我们再引一遍原文：") + kSentence + U8(u8"。");
    const PageMatch match = Compare(kOwn + kSentence + kOwnEnd, page);
    EXPECT_EQ(match.matchedChars, 50);
    EXPECT_DOUBLE_EQ(match.Share(), 0.5);
    ASSERT_EQ(match.passages.size(), 2u);
    EXPECT_EQ(match.passages[0].articleOffset, match.passages[1].articleOffset);
    EXPECT_LT(match.passages[0].pageOffset, match.passages[1].pageOffset);
    EXPECT_EQ(PagePart(page, match.passages[1]), kSentence);
}

TEST(MatchingTest, NothingSharedShortTextsAndEmptyTexts) {
    EXPECT_EQ(Compare(kOwn, kSentence).matchedChars, 0);
    EXPECT_TRUE(Compare(kOwn, kSentence).passages.empty());
    EXPECT_EQ(Compare("", kSentence).articleChars, 0);
    EXPECT_DOUBLE_EQ(Compare("", kSentence).Share(), 0.0);
    EXPECT_EQ(Compare(kSentence, "").matchedChars, 0);
    // Article and page shorter than a run.
    EXPECT_EQ(Compare(U8(u8"红烧肉"), U8(u8"红烧肉")).matchedChars, 0);
    // The whole article, exactly one run long.
    EXPECT_EQ(Compare(U8(u8"一二三四五六七八九十甲乙丙"), U8(u8"一二三四五六七八九十甲乙丙")).matchedChars, 13);
}

TEST(MatchingTest, RepeatedCharactersStayBoundedAndExact) {
    // A page of one character repeated: every article character is covered,
    // and the passages stay bounded instead of one per pair of positions.
    std::string a, p;
    for (int i = 0; i < 2000; ++i) a += U8(u8"哈");
    for (int i = 0; i < 3000; ++i) p += U8(u8"哈");
    const PageMatch match = Compare(a, p);
    EXPECT_EQ(match.matchedChars, 2000);
    EXPECT_LE(match.passages.size(), 64u * 3000u);
}

TEST(MatchingTest, TotalOverSourcesCountsEachArticleCharacterOnce) {
    // Source one holds the first 50 characters of the article, source two the
    // 43 own ones plus the first 20 of the sentence (a run of 63): the union is 93 of 100.
    const std::string article = kOwn + kSentence + kOwnEnd;
    const ArticleIndex index(Normalise(article));
    const PageMatch one = index.Match(Normalise(kSentence));
    const PageMatch two = index.Match(Normalise(kOwn + kSentence.substr(0, std::size_t{20} * 3)));
    EXPECT_EQ(one.matchedChars, 50);
    EXPECT_EQ(two.matchedChars, 63);
    const SourcesTotal total = CombineMatches({&one, &two});
    EXPECT_EQ(total.matchedChars, 93);
    EXPECT_DOUBLE_EQ(total.totalShare, 0.93);
    EXPECT_DOUBLE_EQ(total.largestShare, 0.63);
    EXPECT_EQ(total.largestSource, 1);
    EXPECT_EQ(CombineMatches({}).largestSource, -1);
}

TEST(MatchingTest, SharePercentRoundsDown) {
    const std::pair<double, const char*> rows[] = {
        {0.0, "0.0%"}, {0.5, "50.0%"}, {0.93, "93.0%"}, {0.99999, "99.9%"}, {1.0, "100.0%"},
        {1.0 / 3, "33.3%"}};
    for (const auto& [share, expected] : rows) EXPECT_EQ(SharePercent(share), expected) << share;
}

}  // namespace
}  // namespace tallowin::sources
