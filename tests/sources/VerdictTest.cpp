// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/Verdict.h"

#include <gtest/gtest.h>

#include "check/Segmentation.h"
#include "common/U8.h"
#include "sources/Normalise.h"
#include "support/CodePages.h"

namespace tallowin::sources {
namespace {

using check::SegmentFinding;
using check::SegmentState;
using common::U8;

// Three sentences of 20 counting characters each.
const std::string kX = U8(u8"今天早上我在河边散步看见一群白鹭飞过水面");
const std::string kY = U8(u8"它们的翅膀在阳光下闪着银色的光芒非常好看");
const std::string kZ = U8(u8"回家以后我把这段经历写进了日记里留作纪念");
// The first `n` characters of a sentence.
std::string Head(const std::string& s, int n) { return s.substr(0, static_cast<std::size_t>(n) * 3); }

struct Page {
    std::string text;
    FetchState state = FetchState::Fetched;
    bool excludedSite = false;
};

// The article cut into segments of 20, each in the state its letter gives
// (S similar, O original, F failed); each similar segment names every page.
std::vector<SegmentFinding> Findings(const std::string& article, const std::string& states) {
    // Decodes the article as UTF-8 and cuts it at 20 counting characters. The loop stops at the
    // shorter of the cut and the letters, so a count mismatch fails the EXPECT above without
    // reading past either.
    common::TextArray cut;
    check::SegmentArticle(support::DecodeArticleFile(article, support::ArticleEncoding::Utf8).text, 20, cut);
    EXPECT_EQ(cut.size(), states.size());
    std::vector<SegmentFinding> findings;
    for (std::size_t i = 0; i < cut.size() && i < states.size(); ++i) {
        SegmentFinding f;
        f.number = static_cast<int>(i) + 1;
        f.text = cut[i];
        // Any letter other than S or O counts as Failed.
        f.state = states[i] == 'S' ? SegmentState::Similar : states[i] == 'O' ? SegmentState::Original
                                                                              : SegmentState::Failed;
        findings.push_back(f);
    }
    return findings;
}

// Builds a report in which every page is a candidate for every Similar segment number. Only a
// Fetched page is matched, against an index of the whole article; other pages keep a default match
// and carry only their state and the excluded-site flag.
SourcesReport ReportOf(const std::string& article, const std::vector<SegmentFinding>& findings,
                       const std::vector<Page>& pages) {
    SourcesReport report;
    report.article = article;
    const ArticleIndex index(Normalise(article));
    for (const Page& p : pages) {
        SourceResult r;
        for (const SegmentFinding& f : findings)
            if (f.state == SegmentState::Similar) r.candidate.segments.push_back(f.number);
        r.page.state = p.state;
        r.excludedSite = p.excludedSite;
        if (p.state == FetchState::Fetched) r.match = index.Match(Normalise(p.text));
        report.sources.push_back(std::move(r));
    }
    return report;
}

// "V20|V10O10": each segment's characters as runs of verdict letters.
std::string Letters(const ArticleVerdicts& verdicts) {
    // Run-length encodes each segment's per-character verdicts. For example, ten Verified
    // characters then ten Original ones give "V10O10", and a bar is put between segments, not
    // before the first.
    std::string out;
    for (const SegmentVerdicts& s : verdicts.segments) {
        if (!out.empty()) out += '|';
        for (std::size_t i = 0; i < s.chars.size();) {
            std::size_t j = i;
            while (j < s.chars.size() && s.chars[j] == s.chars[i]) ++j;
            // The letter is picked by the verdict's integer value, so "-OEUV" must follow the
            // order of Verdict's enumerators.
            out += "-OEUV"[static_cast<int>(s.chars[i])] + std::to_string(j - i);
            i = j;
        }
    }
    return out;
}

// In the first row, the page holds all of the first segment and the first 10 characters of the
// second. That gives 30 of 60 verified (50%), and the 10 characters the engine did not flag give
// WholePercent(10, 60) = 17%.
TEST(VerdictTest, EveryCharacterIsJudgedByTheEngineAndThePagesTogether) {
    const std::string three = kX + kY + kZ;
    const std::string unrelated = U8(u8"这一页讲的是完全不同的事情和上面没有关系");
    const struct Row {
        const char* name;
        std::string article;
        std::string states;
        std::vector<Page> pages;
        std::string verdicts;
        std::string headline;
    } rows[] = {
        {"a copy runs on into a segment the engine did not flag", three, "SOO",
         {{unrelated + kX + Head(kY, 10) + unrelated}},
         "V20|V10O10|O20", U8(u8"核对来源后：原创 50%（已核实抄袭 50%，其中 17% 搜索引擎未标出）")},
        {"the engine marked words of a page that does not hold them", three, "SOO",
         {{U8(u8"白鹭在水面飞过一群散步的人看见早上河边")}},
         "E20|O20|O20", U8(u8"核对来源后：原创 100%（已核实抄袭 0%；仅搜索引擎标红 33%，计为原创）")},
        {"the flagging page could not be read", three, "SOO", {{"", FetchState::Failed}},
         "U20|O20|O20", U8(u8"核对来源后：原创 67%（已核实抄袭 0%；未核实 33%）")},
        {"a page that needs a browser nobody had", three, "SOO", {{"", FetchState::NeedsBrowser}},
         "U20|O20|O20", U8(u8"核对来源后：原创 67%（已核实抄袭 0%；未核实 33%）")},
        {"the page turned out to be on the user's own site", three, "SOO",
         {{"", FetchState::Unverifiable, true}}, "O20|O20|O20", U8(u8"核对来源后：原创 100%（已核实抄袭 0%）")},
        {"one page holds part of the segment, another could not be read", three, "SOO",
         {{unrelated + Head(kX, 13) + unrelated}, {"", FetchState::Failed}},
         "V13U7|O20|O20", U8(u8"核对来源后：原创 67%（已核实抄袭 22%；未核实 12%）")},
        {"a failed segment counts neither way", three, "SFO", {{three}},
         "V20|-20|V20", U8(u8"核对来源后：原创 0%（已核实抄袭 100%，其中 50% 搜索引擎未标出；1段未能检索，不计）")},
        {"marks inside a passage are in it, a mark at its end is not",
         U8(u8"今天早上我在河边散步，看见一群白鹭飞过水面。它们的翅膀在阳光下闪着银色的光芒非常好看"), "SOO",
         {{kX + unrelated}},
         "V20|V1O19|O2", U8(u8"核对来源后：原创 50%（已核实抄袭 50%，其中 3% 搜索引擎未标出）")},
        {"a mark at either end of the article goes with the one side it has",
         U8(u8"“今天早上我在河边散步看见一群白鹭飞过水面它们的翅膀在阳光下闪着银色的光芒非常好看”"), "SOO",
         {{kX + kY}}, "V20|V20|V2", U8(u8"核对来源后：原创 0%（已核实抄袭 100%，其中 53% 搜索引擎未标出）")},
        {"nothing read", three, "FFF", {{three}}, "-20|-20|-20", U8(u8"核对来源后：无法计算（3段未能检索）")},
    };
    for (const Row& row : rows) {
        // Names the row in any failure message, since all rows share one loop.
        SCOPED_TRACE(row.name);
        const std::vector<SegmentFinding> findings = Findings(row.article, row.states);
        const ArticleVerdicts verdicts = JudgeArticle(findings, ReportOf(row.article, findings, row.pages));
        // An ASSERT failure returns from the whole test, so the later rows are skipped.
        ASSERT_TRUE(verdicts.Judged());
        EXPECT_EQ(Letters(verdicts), row.verdicts);
        EXPECT_EQ(VerdictHeadline(verdicts), row.headline);
    }
    // A row half copied, half original reads as the graver of the two.
    const std::vector<SegmentFinding> findings = Findings(three, "SOO");
    const SourcesReport half = ReportOf(three, findings, {{kX + Head(kY, 10) + unrelated}});
    // The middle segment's characters are V10O10, and its overall verdict takes the graver one,
    // Verified.
    EXPECT_EQ(JudgeArticle(findings, half).segments[1].overall, Verdict::Verified);
}

TEST(VerdictTest, VerifiedStretchesNameTheirPageAndTheirPlaceInTheArticle) {
    const std::string article = kX + kY + kZ;
    const std::vector<SegmentFinding> findings = Findings(article, "SSO");
    // The first page holds the first segment, the second the second and the
    // start of the third: the larger share comes first.
    const SourcesReport report =
        ReportOf(article, findings, {{kY + Head(kZ, 15)}, {kX}, {"", FetchState::Failed}});
    const ArticleVerdicts verdicts = JudgeArticle(findings, report);
    ASSERT_EQ(verdicts.segments.size(), 3U);
    const std::vector<VerdictRun> second = RunsOf(verdicts.segments[1]);
    ASSERT_EQ(second.size(), 1U);
    EXPECT_EQ(second[0].proof, 0);
    EXPECT_EQ(RunsOf(verdicts.segments[0])[0].proof, 1);
    const std::vector<VerdictRun> third = RunsOf(verdicts.segments[2]);
    ASSERT_EQ(third.size(), 2U);
    EXPECT_EQ(article.substr(static_cast<std::size_t>(third[0].offset), static_cast<std::size_t>(third[0].length)),
              Head(kZ, 15));
    // The third segment is 15 Verified characters then 5 Original ones. Those 15 count as
    // unflaggedVerified because the engine marked that segment O.
    EXPECT_EQ((std::pair{third[1].verdict, third[1].counting}), (std::pair{Verdict::Original, 5}));
    EXPECT_EQ(verdicts.segments[2].overall, Verdict::Verified);
    EXPECT_EQ(verdicts.whole.unflaggedVerified, 15);
    // Every character of the flagged segments is on a page read: the page that failed leaves none unverified.
    EXPECT_EQ(verdicts.whole.unverified, 0);

    // Another article than the one the segments were cut from is not judged.
    SourcesReport other = report;
    // Segments cut from one text cannot be judged against a report on a different text.
    other.article = kZ + kX;
    EXPECT_FALSE(JudgeArticle(findings, other).Judged());
}

TEST(VerdictTest, WholePercentIsAllOrNothingOnlyWhenItIs) {
    // Each row is {part, whole, expected}. Only 0 gives 0% and only a whole match gives 100%, so
    // 1/1000 reads 1 and 999/1000 reads 99. Between those, values round to nearest: 10/60 is 17
    // and 1/40 (2.5) is 3. An empty whole gives 0.
    const int rows[][3] = {{0, 60, 0}, {60, 60, 100}, {1, 1000, 1}, {999, 1000, 99}, {10, 60, 17}, {1, 40, 3},
                           {5, 0, 0}};
    for (const auto& row : rows) EXPECT_EQ(WholePercent(row[0], row[1]), row[2]) << row[0] << "/" << row[1];
}

}  // namespace
}  // namespace tallowin::sources
