// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "check/CheckRun.h"
#include "check/PageReading.h"
#include "check/QueryEncoding.h"
#include "check/ResultList.h"
#include "check/ResultPageAnalysis.h"
#include "check/Summary.h"
#include "common/TextOps.h"
#include "platform/Files.h"
#include "testing/FakeSearchEngine.h"
#include "testing/TempDir.h"

namespace tallowin::check {
namespace {

using common::Text;

using testing::FakeEngine;
using testing::FakeVerification;
using testing::Page;
using testing::Repeat;
using testing::RobotAtQuery;
using testing::TodaysResult;

const char* const kHost = testing::kFakeHost;
const Text kTwoSimilar = testing::TwoSimilarPage();
const Text kNoResults = testing::NoResultsPage();
const Text kOneUnrelated = testing::OneUnrelatedPage();
const Text kRobotPage = testing::RobotPage();

// Hears the run as a window would, keeping the findings it is told about.
struct Recorder : RunObserver {
    // Replaced wholesale by each OnSegmentsCut and then patched in place as each segment ends, so
    // mid-run it mirrors the rows the list would be showing.
    std::vector<SegmentFinding> findings;
    std::vector<int> ended;  // segment numbers, in the order their findings came
    // One entry for every ended segment and one for every pacing pause, in the order the run
    // reported them.
    std::vector<RunProgress> progress;
    // The countdown in whole seconds and the pacer's interval in ms, one pair per pacing report.
    std::vector<std::int64_t> pacingSeconds, pacingIntervals;
    // Segment numbers whose query met a robot check, in order.
    std::vector<int> robotChecks;
    int cuts = 0, finishes = 0;
    CheckRunOutcome finishedWith{};
    std::size_t finishedCount = 0;
    // Polled by the run through Command(); tests change it from the fake engine's step hook or
    // from a pause callback to stop the run part-way.
    RunCommand command = RunCommand::Go;
    // A person pressing stop when the run pauses for the pacer or the robot check.
    bool stopWhenPaused = false;

    void OnSegmentsCut(const std::vector<SegmentFinding>& all) override {
        ++cuts;
        findings = all;
    }
    void OnSegmentEnded(const SegmentFinding& f, const RunProgress& p) override {
        // Findings are numbered from 1, so segment n sits at index n-1; at() throws if a segment
        // ends that was never announced by OnSegmentsCut, so that mistake fails the test loudly.
        findings.at(static_cast<std::size_t>(f.number - 1)) = f;
        ended.push_back(f.number);
        progress.push_back(p);
    }
    void OnWaitingForPacer(std::int64_t seconds, std::int64_t interval,
                           const RunProgress& p) override {
        pacingSeconds.push_back(seconds);
        pacingIntervals.push_back(interval);
        progress.push_back(p);
        // Only the gentler StopAfterPage is set here, so a test can show that even this command
        // ends a pause without sitting it out.
        if (stopWhenPaused) command = RunCommand::StopAfterPage;
    }
    void OnRobotCheck(int number, bool) override {
        robotChecks.push_back(number);
        if (stopWhenPaused) command = RunCommand::StopAfterPage;
    }
    void OnFinished(CheckRunOutcome outcome, const std::vector<SegmentFinding>& all) override {
        ++finishes;
        finishedWith = outcome;
        // Only the count is kept; Go compares it with the size of the list the run returns.
        finishedCount = all.size();
    }
    RunCommand Command() const override { return command; }
};

// Ties the fake engine, the recorder and the last run's result together; a test sets the public
// extras, then calls Go or GoPlanned, then inspects rows through Cell and Summary.
struct CheckRunFixture {
    FakeEngine engine;
    Recorder observer;
    CheckRunResult result;
    // serve maps each navigated address to the page the fake returns, so a test decides per query
    // what the engine answers.
    explicit CheckRunFixture(std::function<Page(const Text&)> serve) {
        engine.serve = std::move(serve);
    }
    // Extras a test may set before Go.
    Verification* verification = nullptr;
    QueryPacer* pacer = nullptr;
    std::vector<Text> excluded;

    const check::Engine* asked = nullptr;  // Baidu when none
    SearchLedger* ledger = nullptr;

    // The single fake plays every engine role the run needs; verification stays null unless a test
    // sets it, which is how tests run a check that nobody can pass.
    RunEngine Engine() { return RunEngine{engine, engine, engine, &engine, verification}; }
    // Positional: search host, excluded sites, pacer, no page keeper (tests that keep pages set
    // options.pageKeeper themselves), the engine description and the ledger.
    RunOptions Options() { return RunOptions{kHost, excluded, pacer, nullptr, asked, ledger}; }
    CheckRunOutcome Go(const Text& article) {
        // Each call overwrites result, so a second Go on the same fixture sees only its own
        // findings while the recorder and fake keep counting.
        result = RunCheck(article, Engine(), Options(), observer);
        // The final list and what the observer heard must agree in length and, index by index, in
        // state.
        EXPECT_EQ(observer.finishedCount, result.findings.size());
        // What the run returns is what it told.
        for (std::size_t i = 0; i < result.findings.size(); ++i) {
            EXPECT_EQ(result.findings[i].state, observer.findings.at(i).state) << i;
        }
        return result.outcome;
    }
    CheckRunOutcome GoPlanned(const RecheckPlan& plan) {
        // Unlike Go, this does not compare the returned findings with what the observer heard.
        result = RunPlannedCheck(plan, Engine(), Options(), observer);
        return result.outcome;
    }
    const std::vector<SegmentFinding>& Findings() const { return result.findings; }
    // The result list's cells and summary once the run has ended.
    Text Cell(int r, int c) const {
        // RowOf with true gives the row as shown once the run has ended; mid-run code passes
        // false, where an unchecked row's column 3 is empty instead of the unchecked caption.
        return RowOf(result.findings.at(static_cast<std::size_t>(r)), true)[c];
    }
    // The summary captions as the window shows them, from the findings.
    struct Captions {
        Text originality;
        Text similar;
    };
    Captions Summary() const {
        // Counts read, similar, failed and unchecked segments; for example one Similar and one
        // Original segment give read 2 and flagged 1, which the caption shows as 50%.
        int read = 0;
        int flagged = 0;
        int failed = 0;
        int unchecked = 0;
        for (const SegmentFinding& f : result.findings) {
            read += WasRead(f) ? 1 : 0;
            flagged += f.state == SegmentState::Similar ? 1 : 0;
            failed += f.state == SegmentState::Failed ? 1 : 0;
            unchecked += f.state == SegmentState::Unchecked ? 1 : 0;
        }
        return {OriginalityCaption(read, flagged, failed, unchecked),
                SimilarArticlesCaption(CountDistinctSimilarPages(result.findings))};
    }
};

TEST(CheckRun, EightyCharactersGiveThreeRowsSearchedInOrder) {
    CheckRunFixture run([](const Text&) { return Page(kNoResults); });
    // Spaces and line breaks are dropped before cutting, so 30+30+20 = 80 characters become
    // segments of 36, 36 and 8: 30 甲 plus 6 乙, then 24 乙 plus 12 丙, then the last 8 丙.
    const Text article = Repeat("甲", 30) + " \r\n" + Repeat("乙", 30) + "\r\n" + Repeat("丙", 20);
    EXPECT_EQ(run.Go(article), CheckRunOutcome::Finished);

    ASSERT_EQ(static_cast<int>(run.Findings().size()), 3);
    const Text segments[] = {Repeat("甲", 30) + Repeat("乙", 6),
                             Repeat("乙", 24) + Repeat("丙", 12), Repeat("丙", 8)};
    ASSERT_EQ(run.engine.navigations.size(), 3u);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(run.Cell(r, kColumnNumber), common::Text(std::to_string(r + 1)));
        EXPECT_EQ(run.Cell(r, kColumnSegment), segments[r]);
        // The query is the host's /s path with wd set to the percent-encoded segment; for a
        // segment that was read, the comparison column holds the same address.
        const Text address = Text("https://127.0.0.1:9/s?wd=") + PercentEncode(segments[r]);
        EXPECT_EQ(run.engine.navigations[r], address);
        EXPECT_EQ(run.Cell(r, kColumnRedCount), Text("0"));
        EXPECT_EQ(run.Cell(r, kColumnSimilarUrls), Text(""));
        EXPECT_EQ(run.Cell(r, kColumnComparison), address);
    }
    // Each segment's finding comes as its page is read: the row to select.
    EXPECT_EQ(run.observer.ended, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(run.observer.finishes, 1);
    EXPECT_EQ(run.observer.finishedWith, CheckRunOutcome::Finished);
    EXPECT_EQ(run.Summary().originality, Text("文章原创度：100%"));
    EXPECT_EQ(run.Summary().similar, Text("该文章在网络上有：0篇相似文章"));
    // Per segment: at least one wait, then bind, then the HTML.
    const std::vector<std::string> perSegment = {"navigate", "wait", "bind", "html"};
    std::vector<std::string> expected;
    for (int i = 0; i < 3; ++i)
        expected.insert(expected.end(), perSegment.begin(), perSegment.end());
    // Every page here completes in one step, so each segment contributes exactly one navigate,
    // wait, bind, html sequence and no segment's events interleave with the next.
    EXPECT_EQ(run.engine.events, expected);
}

TEST(CheckRun, SimilarPagesAreWrittenInPageOrderAndSummarised) {
    CheckRunFixture run([](const Text& a) {
        // Only the 甲 segment's query gets kTwoSimilar and takes 3 wait steps; the 乙 page takes a
        // single step, hence 3 + 1 steps in all.
        return common::Contains(a, PercentEncode("甲")) ? Page(kTwoSimilar, true, 3)
                                                        : Page(kOneUnrelated);
    });
    EXPECT_EQ(run.Go(Repeat("甲", 36) + Repeat("乙", 36)), CheckRunOutcome::Finished);
    EXPECT_EQ(run.Cell(0, kColumnRedCount), Text("2"));
    EXPECT_EQ(run.Cell(0, kColumnSimilarUrls), Text("http://a/1\r\nhttp://a/2\r\n"));
    EXPECT_EQ(run.Cell(1, kColumnRedCount), Text("0"));
    EXPECT_EQ(run.Cell(1, kColumnSimilarUrls), Text(""));
    EXPECT_EQ(run.engine.steps, 3 + 1);
    // One of the two read segments is similar, so originality is 50%, and the second caption
    // counts the two pages found.
    EXPECT_EQ(run.Summary().originality, Text("文章原创度：50%"));
    EXPECT_EQ(run.Summary().similar, Text("该文章在网络上有：2篇相似文章"));
}

TEST(CheckRun, EverySegmentIsToldBeforeTheFirstSearchAndRowsStayOpenMeanwhile) {
    CheckRunFixture run([](const Text&) { return Page(kNoResults); });
    std::vector<Text> seen;
    // serve runs while a page loads, so reading observer.findings here captures the rows exactly
    // as they stand mid-run.
    run.engine.serve = [&](const Text&) {
        // What the list shows while the page loads: every row, column 3 empty
        // until its segment is read.
        Text shown;
        for (const SegmentFinding& f : run.observer.findings) {
            const ResultRow row = RowOf(f, false);
            shown += row[kColumnNumber] + ":" + row[kColumnRedCount] + " ";
        }
        seen.push_back(shown);
        return Page(kNoResults);
    };
    run.Go(Repeat("甲", 40));
    EXPECT_EQ(run.observer.cuts, 1);
    // 40 characters cut into 36 and 4; at the first query neither row is read, at the second row 1
    // already shows 0 and row 2 is still empty.
    EXPECT_EQ(seen, (std::vector<Text>{"1: 2: ", "1:0 2: "}));
}

// Pages that were not read are never counted as original.
TEST(CheckRun, UnreadPagesAreReportedAsFailedNotOriginal) {
    const Text robot = "https://127.0.0.1:9/robot-check";
    // As the cases use it, Page takes the HTML, whether loading succeeded, the wait steps until
    // the load completes (-1 for never) and the address the browser reports afterwards.
    struct Case {
        const char* name;
        Page page;
    } cases[] = {
        {"navigation error or error status", Page(kNoResults, false)},
        {"never completes", Page(kNoResults, true, -1)},
        {"redirected off the result pages", Page(kNoResults, true, 1, robot)},
        {"another host", Page(kNoResults, true, 1, "https://evil.example/s?wd=x")},
        {"a lookalike path", Page(kNoResults, true, 1, "https://127.0.0.1:9/sx?wd=x")},
        {"unknown layout", Page("<html><body><div>其他布局</div></body></html>")},
        {"empty document", Page("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckRunFixture run([&](const Text&) { return c.page; });
        // Even with the only page unread the outcome is Finished: a failed read is reported on its
        // own row and the run goes on.
        EXPECT_EQ(run.Go(Repeat("甲", 10)), CheckRunOutcome::Finished);
        ASSERT_EQ(run.Findings().size(), 1u);
        EXPECT_EQ(run.Findings()[0].state, SegmentState::Failed);
        EXPECT_EQ(run.Cell(0, kColumnRedCount), Text("检索失败"));
        EXPECT_EQ(run.Cell(0, kColumnSimilarUrls), Text(""));
        // With no segment read there is nothing to rate, so the caption says the rate cannot be
        // computed and counts the failed segment rather than showing 100%.
        EXPECT_EQ(run.Summary().originality, Text("文章原创度：无法计算（1段未能检索）"));
        EXPECT_EQ(run.Summary().similar, Text("该文章在网络上有：0篇相似文章"));
        // Told once, or twice when the page is worth another try at the end.
        EXPECT_EQ(run.observer.ended.back(), 1);
    }
}

TEST(CheckRun, FindingsTellStateReasonAndSimilarPages) {
    const Text today = "<html><head><title>x_百度搜索</title></head><body>" +
                       TodaysResult("http://r/1", "https://a.example/1", "<em>红烧肉的做法</em>") +
                       TodaysResult("http://r/2", "javascript:;", "完全无关的其他内容") +
                       "</body></html>";
    const Text robotPage = "<html><head><title>百度安全验证</title></head><body>x</body></html>";
    std::string limitPage =
        "<div class=\"result c-container \"><h3><a href=\"u\">t</a></h3>"
        "<div class=\"c-abstract\"><em>t</em></div></div>\n";
    for (int i = 0; i < 20; ++i)
        limitPage +=
            "<div class=\"result c-container x\" id=\"1\"><h3 class=\"t\"><a "
            "href=\"http://a/\" x=\"y\">title <em>red</em></a></h3><div "
            "class=\"other\">text</div></div>";
    // Past the parser's nesting limit too: neither reading can read it.
    for (int i = 0; i < 300; ++i) limitPage += "<div>";
    struct Case {
        const char* name;
        Page page;
        SegmentState state;
        FailReason reason;
        const char* column3;
    };
    // Each case checks one 10-character segment; column 3 shows the similar-page count for a read
    // page and the failure caption whatever the failure reason.
    const Case cases[] = {
        {"today's layout", Page(today), SegmentState::Similar, FailReason::None, "1"},
        {"classic layout", Page(kTwoSimilar), SegmentState::Similar, FailReason::None, "2"},
        {"no results", Page(kNoResults), SegmentState::Original, FailReason::None, "0"},
        {"unrelated results", Page(kOneUnrelated), SegmentState::Original, FailReason::None, "0"},
        {"robot check by title", Page(robotPage), SegmentState::Failed, FailReason::RobotCheck,
         "检索失败"},
        {"robot check by address",
         Page(kNoResults, true, 1, "https://wappass.baidu.com/static/captcha/tuxing.html?x=1"),
         SegmentState::Failed, FailReason::RobotCheck, "检索失败"},
        {"load failed", Page(kNoResults, false), SegmentState::Failed, FailReason::LoadFailed,
         "检索失败"},
        {"timeout", Page(kNoResults, true, -1), SegmentState::Failed, FailReason::Timeout,
         "检索失败"},
        {"unknown page", Page("<html><body><p>其他</p></body></html>"), SegmentState::Failed,
         FailReason::UnknownPage, "检索失败"},
        {"redirected to another host", Page(kNoResults, true, 1, "https://evil.example/s?wd=x"),
         SegmentState::Failed, FailReason::UnknownPage, "检索失败"},
        {"pattern limit", Page(Text(limitPage)), SegmentState::Failed, FailReason::ReadLimit,
         "检索失败"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckRunFixture run([&](const Text&) { return c.page; });
        run.Go(Repeat("甲", 10));
        ASSERT_EQ(run.Findings().size(), 1u);
        const SegmentFinding& f = run.Findings()[0];
        EXPECT_EQ(f.number, 1);
        EXPECT_EQ(f.text, Repeat("甲", 10));
        EXPECT_EQ(f.state, c.state);
        EXPECT_EQ(f.reason, c.reason);
        EXPECT_EQ(run.Cell(0, kColumnRedCount), Text(c.column3));
        // Only Similar segments carry entries in similarPages, so its size equals the red count
        // there and is zero for Original and Failed rows.
        EXPECT_EQ(static_cast<int>(f.similarPages.size()),
                  c.state == SegmentState::Similar ? common::IntegerValue(c.column3) : 0);
        Text column0;
        // The similar-URLs column is each similar page's address followed by CRLF, in page order.
        for (const FoundPage& p : f.similarPages) {
            EXPECT_TRUE(p.similar);
            column0 += p.address + "\r\n";
        }
        EXPECT_EQ(run.Cell(0, kColumnSimilarUrls), column0);
    }

    // In today's layout the first result has a red title and is kept; address is the result's own
    // link, url the page it points to, and title comes without its em markup.
    CheckRunFixture run([&](const Text&) { return Page(today); });
    run.Go(Repeat("甲", 10));
    ASSERT_EQ(run.Findings()[0].similarPages.size(), 1u);
    const FoundPage& found = run.Findings()[0].similarPages[0];
    EXPECT_EQ(found.address, Text("http://r/1"));
    EXPECT_EQ(found.url, Text("https://a.example/1"));
    EXPECT_EQ(found.title, Text("红烧肉的做法"));
}

TEST(CheckRun, TheResultPageIsRecognisedByItsHostWhateverTheCase) {
    const struct {
        const char* searchHost;
        const char* shownAddress;  // what the browser reports after loading
        SegmentState state;
    } cases[] = {
        {"LOCALHOST:9", "https://localhost:9/s?wd=x", SegmentState::Original},
        {"Www.Example.CN", "https://www.example.cn/s", SegmentState::Original},
        {"localhost:9", "https://localhost:99/s?wd=x", SegmentState::Failed},
        {"a.example", "https://a.example.evil/s?wd=x", SegmentState::Failed},
        {"a.example", "https://a.example/search?wd=x", SegmentState::Failed},
        {"a.example", "http://a.example/s?wd=x", SegmentState::Failed},
    };
    // The reported address must match the search host and port ignoring case, use https and the /s
    // path; a host that only starts with the search host, another port, another path or plain http
    // each fail the segment, while a missing query string does not.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shownAddress);
        CheckRunFixture run([&](const Text&) { return Page(kNoResults, true, 1, c.shownAddress); });
        RunOptions options = run.Options();
        // Only the host differs per case; every other option is the fixture's.
        options.searchHost = c.searchHost;
        const CheckRunResult result = RunCheck(Repeat("甲", 10), run.Engine(), options, run.observer);
        ASSERT_EQ(result.findings.size(), 1u);
        EXPECT_EQ(result.findings[0].state, c.state);
    }
}

// Sogou's WeChat search as its description has it: asked in UTF-8 at its own
// path, read by its own reader, its antispider redirect taken for its robot
// check and passed like Baidu's, a page away from its result pages never read.
TEST(CheckRun, AnotherEngineIsAskedReadAndVerifiedByItsDescription) {
    // The single result's link is relative and its ampersand HTML-escaped, and its title is
    // wrapped in red markers, so reading it needs all three handled.
    const Text similar =
        "<html><body><ul class=\"news-list\"><li><div class=\"txt-box\"><h3><a href=\"/link?"
        "url=0123456789012345678901234567890123456789012345678901234567890123456789012345678901234"
        "567890123456789&amp;type=2\"><em><!--red_beg-->" +
        Repeat("甲", 8) + "<!--red_end--></em></a></h3><p class=\"txt-info\">" + Repeat("甲", 4) +
        "</p></div></li></ul></body></html>";
    const Text antispider = "https://127.0.0.1:9/antispider/?from=%2Fweixin";
    int queries = 0;
    CheckRunFixture run([&](const Text& address) {
        ++queries;
        // Navigations are counted: the second is redirected to the antispider address and the
        // fourth is reported at an /s path this engine does not read; the others load where they
        // were asked.
        if (queries == 2) return Page("<html><body>验证</body></html>", true, 1, antispider);
        return Page(similar, true, 1, queries == 4 ? Text("https://127.0.0.1:9/s?wd=x") : address);
    });
    run.asked = &WeixinEngine();
    FakeVerification user(run.engine);
    user.solvedPage = similar;
    user.solvedAddress = "https://127.0.0.1:9/weixin?type=2&query=x";
    run.verification = &user;
    // 72 + 1 = 73 characters cut into 36, 36 and 1, so three segments and, with the second segment
    // asked twice, four navigations.
    EXPECT_EQ(run.Go(Repeat("甲", 36 * 2) + Repeat("乙", 1)), CheckRunOutcome::Finished);

    ASSERT_EQ(run.engine.navigations.size(), 4u);
    EXPECT_EQ(run.engine.navigations[0],
              "https://127.0.0.1:9/weixin?type=2&query=" + Repeat("%E7%94%B2", 36) + "&ie=utf8");
    EXPECT_EQ(user.shown, 1);
    // After the verification is passed, segment 2 is asked again at the very same address.
    EXPECT_EQ(run.engine.navigations[2], run.engine.navigations[1]);
    EXPECT_EQ(run.observer.robotChecks, (std::vector<int>{2}));
    for (int r = 0; r < 2; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(run.Findings()[r].state, SegmentState::Similar);
        ASSERT_EQ(run.Findings()[r].similarPages.size(), 1u);
        const Text& link = run.Findings()[r].similarPages[0].address;
        // The relative link is made absolute on the search host and a k parameter is appended
        // after type=2, so the stored address is longer than the page's href.
        EXPECT_EQ(common::Left(link, 37), Text("https://127.0.0.1:9/link?url=01234567"));
        EXPECT_TRUE(common::Contains(link, "&type=2&k=")) << link;
    }
    // The third segment's page came back at /s rather than this engine's path, so it is not read
    // and fails as an unknown page.
    EXPECT_EQ(run.Findings()[2].state, SegmentState::Failed);
    EXPECT_EQ(run.Findings()[2].reason, FailReason::UnknownPage);
}

TEST(CheckRun, APageThatNeverCompletesIsGivenUpAfterThirtySecondsAndTheRunGoesOn) {
    CheckRunFixture run([](const Text& a) {
        return common::Contains(a, PercentEncode("甲")) ? Page(kNoResults, true, -1)
                                                        : Page(kNoResults, true, 2);
    });
    // 41 characters give a 36-character 甲 segment that never completes and a 5-character 乙 segment
    // that completes in 2 steps.
    run.Go(Repeat("甲", 36) + Repeat("乙", 5));
    // Once more at the end of the run, then given up for good.
    EXPECT_EQ(run.engine.steps, 2 * kMaxWaitSteps + 2);
    EXPECT_EQ(run.engine.navigations.size(), 3u);
    EXPECT_EQ(run.engine.navigations[2], run.engine.navigations[0]);
    EXPECT_EQ(kMaxWaitSteps, 300);  // 300 steps of 100 ms
    EXPECT_EQ(run.Cell(0, kColumnRedCount), Text("检索失败"));
    EXPECT_EQ(run.Cell(1, kColumnRedCount), Text("0"));
    // The one read segment was original, so the rate is 100%, with the failed segment counted
    // beside it instead of lowering it.
    EXPECT_EQ(run.Summary().originality, Text("文章原创度：100%（1段未能检索）"));
}

TEST(CheckRun, StopNowOrAFailedWaitEndsTheRunAtOnce) {
    for (const bool waitFails : {false, true}) {
        SCOPED_TRACE(waitFails ? "the wait fails" : "stop now");
        // Every page takes 2 wait steps, so steps 1 and 2 belong to segment 1 and step 3 falls
        // inside segment 2's wait.
        CheckRunFixture run([](const Text&) { return Page(kNoResults, true, 2); });
        // During the second segment's wait.
        if (waitFails) {
            // failAtStep makes the fake's third wait report failure, which the run treats just as
            // it treats StopNow.
            run.engine.failAtStep = 3;
        } else {
            run.engine.onStep = [&] {
                if (run.engine.steps == 3) run.observer.command = RunCommand::StopNow;
            };
        }
        // 80 characters give three segments; the page in flight is dropped, so segment 2 stays
        // unchecked with no comparison address, its HTML is never fetched, and segment 3 is never
        // navigated.
        EXPECT_EQ(run.Go(Repeat("甲", 80)), CheckRunOutcome::Stopped);
        EXPECT_EQ(run.observer.finishedWith, CheckRunOutcome::Stopped);
        EXPECT_EQ(run.engine.navigations.size(), 2u);
        ASSERT_EQ(run.Findings().size(), 3u);
        EXPECT_EQ(run.Cell(0, kColumnRedCount), Text("0"));  // read before the stop
        EXPECT_EQ(run.Findings()[1].state, SegmentState::Unchecked);
        EXPECT_EQ(RowOf(run.Findings()[1], false)[kColumnRedCount], Text(""));
        EXPECT_EQ(run.Cell(1, kColumnComparison), Text(""));
        EXPECT_EQ(run.observer.ended, std::vector<int>{1});
        // The second page is never read.
        EXPECT_EQ(std::count(run.engine.events.begin(), run.engine.events.end(), "html"), 1);
    }
}

TEST(CheckRun, ASecondRunStartsFromAnEmptyListAndAnEmptyArticleNavigatesNowhere) {
    CheckRunFixture run([](const Text&) { return Page(kTwoSimilar); });
    run.Go(Repeat("甲", 80));
    ASSERT_EQ(static_cast<int>(run.Findings().size()), 3);
    // Only serve is replaced; the recorder and fake carry over and Go overwrites the result, so
    // the second run's list must hold one row, not three.
    run.engine.serve = [](const Text&) { return Page(kNoResults); };
    run.Go(Repeat("乙", 10));
    ASSERT_EQ(static_cast<int>(run.Findings().size()), 1);
    EXPECT_EQ(run.Cell(0, kColumnSimilarUrls), Text(""));
    EXPECT_EQ(run.Summary().similar, Text("该文章在网络上有：0篇相似文章"));

    run.engine.navigations.clear();
    run.observer.cuts = 0;
    // Spaces, line breaks and an ideographic space leave nothing to cut; the observer is still
    // told once, with an empty list, and the run ends Finished.
    EXPECT_EQ(run.Go(" \r\n\r\n　 "), CheckRunOutcome::Finished);
    EXPECT_EQ(static_cast<int>(run.Findings().size()), 0);
    EXPECT_EQ(run.observer.cuts, 1);
    EXPECT_TRUE(run.engine.navigations.empty());
}

TEST(CheckRun, RobotCheckPausesUntilPassedThenSearchesTheSameSegmentAgain) {
    int queries = 0;
    // RobotAtQuery serves the robot page at the listed query counts, tracked in queries, and
    // otherwise a page the run reads as two similar results, as the red counts of 2 show.
    CheckRunFixture run(RobotAtQuery(queries, {2}));
    FakeVerification user(run.engine);
    run.verification = &user;
    // Three segments and a check at query 2 make four navigations: segment 1, segment 2 (check),
    // segment 2 again, segment 3.
    EXPECT_EQ(run.Go(Repeat("甲", 36) + Repeat("乙", 36) + Repeat("丙", 36)),
              CheckRunOutcome::Finished);
    EXPECT_EQ(user.shown, 1);
    EXPECT_EQ(user.closed, 1);
    ASSERT_EQ(run.engine.navigations.size(), 4u);
    EXPECT_EQ(run.engine.navigations[2], run.engine.navigations[1]);  // same segment again
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(run.Cell(r, kColumnRedCount), Text("2")) << r;
        EXPECT_EQ(run.Findings()[r].state, SegmentState::Similar) << r;
    }
    EXPECT_EQ(run.Summary().originality, Text("文章原创度：0%"));
}

TEST(CheckRun, GivingUpLeavesTheRestUncheckedAndNeverOriginal) {
    int queries = 0;
    CheckRunFixture run(RobotAtQuery(queries, {2}));
    FakeVerification user(run.engine);
    // The person closes the verification without passing it.
    user.giveUp = true;
    run.verification = &user;
    EXPECT_EQ(run.Go(Repeat("甲", 36) + Repeat("乙", 36) + Repeat("丙", 36)),
              CheckRunOutcome::Interrupted);
    EXPECT_EQ(user.closed, 1);
    EXPECT_EQ(run.engine.navigations.size(), 2u);
    EXPECT_EQ(run.Cell(0, kColumnRedCount), Text("2"));
    EXPECT_EQ(run.Cell(1, kColumnRedCount), Text("未检查"));
    EXPECT_EQ(run.Cell(2, kColumnRedCount), Text("未检查"));
    EXPECT_EQ(run.Findings()[1].state, SegmentState::Unchecked);
    EXPECT_EQ(run.Findings()[2].state, SegmentState::Unchecked);
    EXPECT_EQ(run.Summary().originality, Text("文章原创度：0%（2段未检查）"));
}

TEST(CheckRun, WithoutAVerificationARobotCheckFailsTheRestOfTheArticle) {
    int queries = 0;
    CheckRunFixture run(RobotAtQuery(queries, {2}));
    // 144 characters give four segments; with no verification the check at query 2 cannot be
    // passed.
    EXPECT_EQ(run.Go(Repeat("甲", 36 * 4)), CheckRunOutcome::Interrupted);
    EXPECT_EQ(run.engine.navigations.size(), 2u);
    // The rest fail unsearched, and each is told as it ends.
    EXPECT_EQ(run.observer.ended, (std::vector<int>{1, 2, 3, 4}));
    // Segments after the check fail without any navigation, so they carry no page address.
    EXPECT_EQ(run.Findings()[2].pageAddress, Text(""));
    for (int r = 1; r < 4; ++r) {
        EXPECT_EQ(run.Cell(r, kColumnRedCount), Text("检索失败")) << r;
        EXPECT_EQ(run.Findings()[r].state, SegmentState::Failed) << r;
        EXPECT_EQ(run.Findings()[r].reason, FailReason::RobotCheck) << r;
    }
    // Only segment 1 was read and it was similar: 0%, with three failed segments noted.
    EXPECT_EQ(run.Summary().originality, Text("文章原创度：0%（3段未能检索）"));
}

TEST(CheckRun, QueriesArePacedOnlyAfterARobotCheck) {
    int queries = 0;
    CheckRunFixture run(RobotAtQuery(queries, {3, 6}));
    FakeVerification user(run.engine);
    user.solveAfterSteps = 2;
    // The jitter source always returns 0, so pacing waits are exact and the equalities below hold.
    QueryPacer pacer([] { return 0.0; });  // no jitter
    run.verification = &user;
    run.pacer = &pacer;
    // Six segments with checks at queries 3 and 6 navigate eight times: 1, 2, 3 (check), 3, 4, 5
    // (check), 5, 6; each verification is solved after 2 steps.
    EXPECT_EQ(run.Go(Repeat("甲", 36 * 6)), CheckRunOutcome::Finished);
    // navigatedAt holds the fake clock in ms at each navigation; one wait step advances it by 100.
    const std::vector<std::int64_t>& at = run.engine.navigatedAt;
    ASSERT_EQ(at.size(), 8u);
    // Before the first check a query follows the previous page's single step.
    EXPECT_EQ(at[1] - at[0], 100);
    EXPECT_EQ(at[2] - at[1], 100);
    // From the check on at least 3 s between queries, then 6 s after the second.
    EXPECT_GE(at[3] - at[2], 3000);
    EXPECT_EQ(at[4] - at[3], 3000);
    EXPECT_EQ(at[5] - at[4], 3000);
    EXPECT_GE(at[6] - at[5], 6000);
    EXPECT_EQ(at[7] - at[6], 6000);
    // The second check doubled the interval from 3000 to 6000 ms.
    EXPECT_EQ(pacer.IntervalMs(), 6000);
    // The pauses are told, counting down whole seconds, with the interval in force.
    ASSERT_FALSE(run.observer.pacingSeconds.empty());
    EXPECT_EQ(run.observer.pacingSeconds.front(), 3);
    EXPECT_EQ(run.observer.pacingIntervals.front(), 3000);
    EXPECT_EQ(run.observer.pacingIntervals.back(), 6000);
    // Checks are told by segment number, not query: query 3 is segment 3 and query 6 is segment 5.
    EXPECT_EQ(run.observer.robotChecks, (std::vector<int>{3, 5}));
    // The estimate counts the pacing wait in.
    ASSERT_FALSE(run.observer.progress.empty());
    const RunProgress& last = run.observer.progress.back();
    EXPECT_EQ(last.done, 6);
    EXPECT_EQ(last.total, 6);
    EXPECT_EQ(last.remainingMs, 0);
    bool sawEstimateWithPace = false;
    for (const RunProgress& p : run.observer.progress) {
        // Only the last report with 4 done decides; two segments then remain, each at least one 3
        // s interval away, so the estimate must be at least 6000 ms.
        if (p.done == 4) sawEstimateWithPace = p.remainingMs >= std::int64_t{2} * 3000;
    }
    EXPECT_TRUE(sawEstimateWithPace);
}

TEST(CheckRun, APageThatDidNotLoadIsSearchedOnceMoreAtTheEnd) {
    std::map<std::string, int> tries;
    CheckRunFixture run([&](const Text& address) {
        // tries counts loads per address, so only the first load of the 甲 segment fails; its retry
        // and the 乙 page both give two similar results.
        const int n = ++tries[address.Bytes()];
        const bool first = common::Contains(address, PercentEncode("甲"));
        return first && n == 1 ? Page(kNoResults, false) : Page(kTwoSimilar);
    });
    EXPECT_EQ(run.Go(Repeat("甲", 36) + Repeat("乙", 36)), CheckRunOutcome::Finished);
    ASSERT_EQ(run.engine.navigations.size(), 3u);
    EXPECT_EQ(run.engine.navigations[2], run.engine.navigations[0]);
    // The retried segment is told twice; the later finding stands.
    EXPECT_EQ(run.observer.ended, (std::vector<int>{1, 2, 1}));
    EXPECT_EQ(run.Cell(0, kColumnRedCount), Text("2"));
    EXPECT_EQ(run.Cell(0, kColumnSimilarUrls), Text("http://a/1\r\nhttp://a/2\r\n"));
    EXPECT_EQ(run.Findings()[0].state, SegmentState::Similar);
    // Both segments end similar once the retry is read, so originality is 0%.
    EXPECT_EQ(run.Summary().originality, Text("文章原创度：0%"));
}

TEST(CheckRun, StopAfterThePageKeepsWhatWasReadAndSummarisesIt) {
    CheckRunFixture run([](const Text& a) {
        return common::Contains(a, PercentEncode("甲")) ? Page(kTwoSimilar, true, 2)
                                                        : Page(kNoResults, true, 2);
    });
    run.engine.onStep = [&] {
        // During the second page's wait.
        if (run.engine.steps == 3) run.observer.command = RunCommand::StopAfterPage;
    };
    // 108 characters give three segments; StopAfterPage arrives at step 3, during segment 2's
    // wait, and segment 2 is still read while segment 3 is never navigated.
    EXPECT_EQ(run.Go(Repeat("甲", 36) + Repeat("乙", 36 * 2)), CheckRunOutcome::Interrupted);
    EXPECT_EQ(run.engine.navigations.size(), 2u);
    EXPECT_EQ(run.Cell(0, kColumnRedCount), Text("2"));
    EXPECT_EQ(run.Cell(1, kColumnRedCount), Text("0"));  // the current page finishes
    EXPECT_EQ(run.Cell(2, kColumnRedCount), Text("未检查"));
    EXPECT_EQ(run.Findings()[2].state, SegmentState::Unchecked);
    // One of two read segments is similar: 50%, with segment 3 noted as unchecked.
    EXPECT_EQ(run.Summary().originality, Text("文章原创度：50%（1段未检查）"));
}

TEST(CheckRun, PagesOnExcludedSitesAreKeptButNeverCounted) {
    const Text page = "<html><head><title>x_百度搜索</title></head><body>" +
                      TodaysResult("http://r/1", "https://news.my.blog.cn/1", "<em>红烧肉的做法</em>") +
                      TodaysResult("http://r/2", "https://badmy.blog.cn/2", "<em>红烧肉的做法</em>") +
                      "</body></html>";
    CheckRunFixture run([&](const Text&) { return Page(page); });
    // An excluded site covers its own host and subdomains after a dot: news.my.blog.cn is
    // excluded, badmy.blog.cn is not.
    run.excluded = {"my.blog.cn"};
    run.Go(Repeat("甲", 10));
    EXPECT_EQ(run.Cell(0, kColumnRedCount), Text("1"));
    EXPECT_EQ(run.Cell(0, kColumnSimilarUrls), Text("http://r/2\r\n"));
    ASSERT_EQ(run.Findings()[0].similarPages.size(), 2u);
    // Excluded pages stay in similarPages, flagged, but are left out of the red count, the URL
    // column and the similar-articles caption.
    EXPECT_TRUE(run.Findings()[0].similarPages[0].excluded);
    EXPECT_FALSE(run.Findings()[0].similarPages[1].excluded);
    EXPECT_EQ(run.Summary().similar, Text("该文章在网络上有：1篇相似文章"));

    // Only excluded pages: the segment is original.
    run.excluded = {"my.blog.cn", "badmy.blog.cn"};
    // With every similar page excluded, nothing counts and the segment is rated original.
    run.Go(Repeat("甲", 10));
    EXPECT_EQ(run.Findings()[0].state, SegmentState::Original);
    EXPECT_EQ(run.Cell(0, kColumnRedCount), Text("0"));
    EXPECT_EQ(run.Summary().originality, Text("文章原创度：100%"));
}

TEST(CheckRun, RecheckingARowRewritesItAndTheSummary) {
    bool engineDown = true;
    CheckRunFixture run([&](const Text&) {
        // engineDown switches every load between failing and two similar results, so the same
        // fixture can fail and then succeed.
        return engineDown ? Page(kNoResults, false) : Page(kTwoSimilar);
    });
    run.Go(Repeat("甲", 36) + Repeat("乙", 36));
    EXPECT_EQ(run.Summary().originality, Text("文章原创度：无法计算（2段未能检索）"));
    engineDown = false;
    // RecheckSegment searches one finding alone and returns a one-element result that keeps its
    // number; writing it back into the list is the caller's job, done here by hand.
    const CheckRunResult again =
        RecheckSegment(run.Findings()[1], run.Engine(), run.Options(), run.observer);
    EXPECT_EQ(again.outcome, CheckRunOutcome::Finished);
    ASSERT_EQ(again.findings.size(), 1u);
    EXPECT_EQ(again.findings[0].number, 2);
    EXPECT_EQ(run.engine.navigations.back(), run.engine.navigations[1]);
    run.result.findings[1] = again.findings[0];
    EXPECT_EQ(run.Cell(0, kColumnRedCount), Text("检索失败"));
    EXPECT_EQ(run.Cell(1, kColumnRedCount), Text("2"));
    EXPECT_EQ(run.Findings()[1].state, SegmentState::Similar);
    // Segment 1 still failed and segment 2 is now similar: 0%, with one failed segment.
    EXPECT_EQ(run.Summary().originality, Text("文章原创度：0%（1段未能检索）"));
    EXPECT_EQ(run.Summary().similar, Text("该文章在网络上有：2篇相似文章"));
    EXPECT_EQ(run.observer.ended.back(), 2);
}

// No page is on its way while the run waits for the pacer or for a person to
// pass the robot check, so a stop need not sit those out.
TEST(CheckRun, StopAfterPageEndsAPauseAtOnce) {
    {
        SCOPED_TRACE("waiting for the pacer");
        CheckRunFixture run([](const Text&) { return Page(kNoResults); });
        QueryPacer pacer([] { return 0.0; });
        // A robot check turns pacing on, so the query recorded here makes the run's first
        // navigation wait.
        pacer.OnRobotCheck();
        pacer.OnQuery(run.engine.now);  // the next query 3 s from now
        run.pacer = &pacer;
        run.observer.stopWhenPaused = true;
        // The stop is set as soon as the first pause is announced, so neither segment is navigated
        // and no wait step passes.
        EXPECT_EQ(run.Go(Repeat("甲", 72)), CheckRunOutcome::Interrupted);
        EXPECT_TRUE(run.engine.navigations.empty());
        EXPECT_EQ(run.engine.steps, 0);
        ASSERT_EQ(run.Findings().size(), 2u);
        EXPECT_EQ(run.Findings()[0].state, SegmentState::Unchecked);
        EXPECT_EQ(run.Summary().originality, Text("文章原创度：无法计算（2段未检查）"));
    }
    {
        SCOPED_TRACE("waiting for the robot check");
        int queries = 0;
        CheckRunFixture run(RobotAtQuery(queries, {2}));
        FakeVerification user(run.engine);
        // The person would need 50 steps; the stop set when the check is announced ends the
        // verification long before that.
        user.solveAfterSteps = 50;
        run.verification = &user;
        run.observer.stopWhenPaused = true;
        EXPECT_EQ(run.Go(Repeat("甲", 36 * 3)), CheckRunOutcome::Interrupted);
        EXPECT_EQ(user.shown, 1);
        EXPECT_EQ(user.closed, 1);
        EXPECT_LE(run.engine.steps, 3);  // one step for each page, one in the verification
        EXPECT_EQ(run.engine.navigations.size(), 2u);
        // Segment 1, read before the check, keeps its finding; the checked segment and the last
        // stay unchecked.
        EXPECT_EQ(run.Findings()[0].state, SegmentState::Similar);
        EXPECT_EQ(run.Findings()[1].state, SegmentState::Unchecked);
        EXPECT_EQ(run.Findings()[2].state, SegmentState::Unchecked);
    }
}

TEST(CheckRun, PagesTheReaderCouldNotReadAreKeptForMendingIt) {
    const test_servers::TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const Text unknown(
        "<html><body><div class=\"sr-item_Q3x9z\"><h3><a href=\"http://x\">"
        "<em>新布局</em></a></h3></div></body></html>");
    CheckRunFixture run([&](const Text& a) {
        return common::Contains(a, PercentEncode("甲")) ? Page(unknown) : Page(kTwoSimilar);
    });
    const Text article = Repeat("甲", 36) + Repeat("乙", 36);
    // KeepPages::Unread writes a page to the folder only when the run could not read it.
    PageKeeper keeper(Text(dir / "pages"), KeepPages::Unread);
    RunOptions options = run.Options();
    options.pageKeeper = &keeper;
    std::vector<SegmentFinding> findings =
        RunCheck(article, run.Engine(), options, run.observer).findings;
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].reason, FailReason::UnknownPage);
    EXPECT_TRUE(findings[1].keptPage.IsEmpty());  // read: not kept
    const Text kept = findings[0].keptPage;
    ASSERT_FALSE(kept.IsEmpty());
    // The kept path is set before the finding is told, so the observer's copy carries it too.
    EXPECT_EQ(run.observer.findings[0].keptPage, kept);  // the observer hears of it too
    EXPECT_EQ(common::Left(kept, keeper.Folder().Length()), keeper.Folder());
    EXPECT_EQ(common::Right(kept, 13), Text("-001.gbk.html"));
    // The file gives back the page and the address the run read it under.
    const auto bytes = platform::ReadWholeFile(kept);
    ASSERT_TRUE(bytes.has_value());
    // ReadKeptPage splits the saved file back into the HTML and the address it was loaded under.
    const KeptPage page = ReadKeptPage(common::TextFromBytes(*bytes));
    EXPECT_EQ(page.html, unknown);
    EXPECT_EQ(page.address, run.engine.navigations[0]);
    // Read again from the file, the page gives the same Unknown result it gave during the run.
    EXPECT_EQ(ReadResultPage(SimilarityThreshold, page.html, page.address).kind, PageKind::Unknown);
    // The file is written without read permission for others.
    EXPECT_EQ(std::filesystem::status(platform::ToFileSystemPath(kept)).permissions() &
                  std::filesystem::perms::others_read,
              std::filesystem::perms::none);

    // Every page, when asked.
    PageKeeper every(Text(dir / "every"), KeepPages::Every, 0);
    // KeepPages::Every keeps read pages as well, each under its own path.
    options.pageKeeper = &every;
    findings = RunCheck(article, run.Engine(), options, run.observer).findings;
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_FALSE(findings[0].keptPage.IsEmpty());
    EXPECT_FALSE(findings[1].keptPage.IsEmpty());
    EXPECT_NE(findings[0].keptPage, findings[1].keptPage);
}

TEST(PageKeeper, KeepsTheLastPagesAndNothingElseOfTheFolder) {
    const test_servers::TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    std::filesystem::create_directories(dir.Path() / "pages");
    // A file the keeper never wrote; pruning must leave it alone.
    const std::string own = dir / "pages/notes.txt";
    ASSERT_TRUE(platform::WriteWholeFile(Text(own), common::ToBytes("x")));
    // As the listing below shows, with 3 here only three of the keeper's pages remain in the
    // folder.
    PageKeeper keeper(Text(dir / "pages"), KeepPages::Unread, 3);
    std::vector<Text> kept(5);
    const std::int64_t at = 1786030617000;  // 2026-08
    for (int i = 0; i < 5; ++i) {
        // Pages are a second apart, so their age order is their index order.
        kept[i] = keeper.Keep("<html>" + common::NumberText(i), "", 7, at + std::int64_t{1000} * i);
    }
    // Two in the same millisecond stay apart.
    kept.push_back(keeper.Keep("<html>again", "https://h/s?wd=a-->b\n", 7, at + 4000));
    for (const Text& path : kept) EXPECT_FALSE(path.IsEmpty());
    // Same millisecond as kept[4], yet a distinct path, so neither overwrites the other.
    EXPECT_NE(kept[4], kept[5]);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path() / "pages")) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 4u);  // the three newest pages and the folder's own file
    EXPECT_EQ(names[3], "notes.txt");
    // Six pages were written; the oldest three, kept[0] to kept[2], have been removed.
    EXPECT_FALSE(platform::FileExists(kept[2]));
    EXPECT_TRUE(platform::FileExists(kept[3]));
    const KeptPage last = ReadKeptPage(common::TextFromBytes(*platform::ReadWholeFile(kept[5])));
    EXPECT_EQ(last.html, Text("<html>again"));
    // The address comes back with > escaped as &gt; and its trailing line break gone.
    EXPECT_EQ(last.address, Text("https://h/s?wd=a--&gt;b"));
    // A saved page that no keeper wrote is all page.
    EXPECT_EQ(ReadKeptPage("<html><!-- x -->").html, Text("<html><!-- x -->"));
    EXPECT_EQ(ReadKeptPage("<html><!-- x -->").address, Text(""));
    // A folder that cannot be made keeps nothing and says so with an empty path.
    PageKeeper nowhere(Text(own + "/sub"), KeepPages::Every);
    EXPECT_TRUE(nowhere.Keep("<html>", "", 1, at).IsEmpty());
}

}  // namespace
}  // namespace tallowin::check

namespace tallowin::check {
namespace {

// A recheck after an edit in the middle: kept rows show what was read before
// without a query; only the new rows are searched, and a robot check fails
// only the rows still to search.
TEST(CheckRun, APlannedRunSearchesOnlyThePlannedRows) {
    const Text before = Repeat("甲", 36) + Repeat("乙", 36) + Repeat("丙", 36);
    // Only the 甲 query finds similar pages in the first run.
    CheckRunFixture first([](const Text& a) {
        return common::Contains(a, PercentEncode("甲")) ? Page(kTwoSimilar) : Page(kNoResults);
    });
    ASSERT_EQ(first.Go(before), CheckRunOutcome::Finished);
    // Each finding records when it was searched, which the plan relies on to keep rows.
    for (const SegmentFinding& f : first.Findings()) EXPECT_GT(f.searchedAt, 0) << f.number;

    const Text after = Repeat("甲", 36) + Repeat("丁", 36) + Repeat("丙", 36);
    // Only the middle 36 characters changed, 乙 to 丁, so only row index 1 is to search; toSearch
    // holds zero-based row indexes.
    const RecheckPlan plan = PlanRecheck(after, before, first.Findings());
    ASSERT_EQ(plan.toSearch, std::vector<int>{1});
    // The new engine gives nothing similar, so a 2 in row 0 can only come from the first run.
    CheckRunFixture again([](const Text&) { return Page(kOneUnrelated); });
    EXPECT_EQ(again.GoPlanned(plan), CheckRunOutcome::Finished);
    ASSERT_EQ(again.engine.navigations.size(), 1U);
    EXPECT_EQ(again.engine.navigations[0], Text("https://127.0.0.1:9/s?wd=") + PercentEncode(Repeat("丁", 36)));
    EXPECT_EQ(again.Cell(0, kColumnRedCount), Text("2"));
    EXPECT_EQ(again.Cell(0, kColumnSimilarUrls), Text("http://a/1\r\nhttp://a/2\r\n"));
    // Reused row 0 keeps its earlier comparison address, the 甲 query, though nothing was navigated
    // for it now.
    EXPECT_EQ(again.Cell(0, kColumnComparison), Text("https://127.0.0.1:9/s?wd=") + PercentEncode(Repeat("甲", 36)));
    EXPECT_EQ(again.Cell(2, kColumnRedCount), Text("0"));
    EXPECT_TRUE(again.Findings()[0].reused);
    EXPECT_FALSE(again.Findings()[1].reused);
    // Row 0 similar, row 1 unrelated, row 2 reused with no results: one of three flagged, 67%
    // after rounding.
    EXPECT_EQ(again.Summary().originality, Text("文章原创度：67%"));
    ASSERT_EQ(again.observer.progress.size(), 1U);
    // Progress counts only rows searched in this run, so the total is 1, not 3.
    EXPECT_EQ(again.observer.progress[0].total, 1);

    int queries = 0;
    CheckRunFixture robot(RobotAtQuery(queries, {1}));
    RecheckPlan two = plan;
    // Row 2 is reset to an unread finding that keeps its number and text, so rows 1 and 2 are both
    // to search.
    two.findings[2] = SegmentFinding();
    two.findings[2].number = 3;
    two.findings[2].text = Repeat("丙", 36);
    two.toSearch = {1, 2};
    // The check at the first query, with no verification, fails both rows still to search and
    // leaves reused row 0 untouched.
    EXPECT_EQ(robot.GoPlanned(two), CheckRunOutcome::Interrupted);
    EXPECT_EQ(robot.Findings()[0].state, SegmentState::Similar);  // kept, never failed
    EXPECT_EQ(robot.Findings()[1].reason, FailReason::RobotCheck);
    EXPECT_EQ(robot.Findings()[2].reason, FailReason::RobotCheck);
}

// Answers each segment as told (by its first character, turn after turn;
// Search once its turns are spent) and notes each search it hears the end of.
struct TurnsLedger : SearchLedger {
    // Maps the first two bytes of a segment's text to a queue of answers, used front first; the
    // tests key it by one character.
    std::map<std::string, std::vector<Turn>> turns;
    std::vector<std::string> searched;
    Answer Before(const SegmentFinding& segment) override {
        // operator[] creates an empty queue for texts no test named, and those then answer Search.
        std::vector<Turn>& left = turns[segment.text.Bytes().substr(0, 2)];
        const Turn turn = left.empty() ? Turn::Search : left.front();
        if (!left.empty()) left.erase(left.begin());
        // Only a Found turn carries a finding; Search and Later return a default one.
        SegmentFinding theirs;
        if (turn == Turn::Found) {
            theirs = segment;
            // The foreign finding has its own number, state, time and similar page, so a test can
            // see which of them the run keeps when taking it over.
            theirs.number = 99;
            theirs.state = SegmentState::Similar;
            theirs.searchedAt = 5;
            theirs.similarPages = {FoundPage{"http://a/1", "https://mine.example/1", "t", true, false}};
        }
        return {turn, theirs};
    }
    // Records each segment whose search this run ended, under the same two-byte key.
    void After(const SegmentFinding& segment) override { searched.push_back(segment.text.Bytes().substr(0, 2)); }
};

// Others search the same texts: a segment someone read meanwhile is taken
// over unsearched, one someone is searching comes again after the rest
// (after a pause when nothing else is left), and the ledger hears the end of
// each search this run made.
TEST(CheckRun, ALedgerTakesOverWhatOthersReadAndLeavesWhatTheySearchForLater) {
    TurnsLedger ledger;
    using Turn = SearchLedger::Turn;
    // 甲 is taken over at once; 乙 is put off three times and then found; 丙 has no turns and is
    // searched; 丁 is put off once, then searched.
    ledger.turns[std::string("甲")] = {Turn::Found};
    ledger.turns[std::string("乙")] = {Turn::Later, Turn::Later, Turn::Later, Turn::Found};
    ledger.turns[std::string("丁")] = {Turn::Later};

    CheckRunFixture run([](const Text&) { return Page(kNoResults); });
    run.ledger = &ledger;
    run.excluded = {"mine.example"};
    const Text article = Repeat("甲", 36) + Repeat("乙", 36) + Repeat("丙", 36) + Repeat("丁", 36);
    ASSERT_EQ(run.Go(article), CheckRunOutcome::Finished);
    // Only 丙 and 丁 are navigated; 甲 and 乙 come from the ledger.
    ASSERT_EQ(run.engine.navigations.size(), 2U);
    EXPECT_TRUE(common::Contains(run.engine.navigations[0], PercentEncode("丙")));
    EXPECT_TRUE(common::Contains(run.engine.navigations[1], PercentEncode("丁")));
    EXPECT_EQ(ledger.searched, (std::vector<std::string>{"丙", "丁"}));
    // Round one ends 1 and 3, round two ends 4, round three only waits on 2, and round four takes
    // 2 over, hence 1, 3, 4, 2.
    EXPECT_EQ(run.observer.ended, (std::vector<int>{1, 3, 4, 2}));
    // Taken over as this article's own segments, the user's sites excluded as they stand now.
    for (const int r : {0, 1}) {
        const SegmentFinding& taken = run.Findings()[static_cast<std::size_t>(r)];
        EXPECT_TRUE(taken.reused);
        EXPECT_EQ(taken.number, r + 1);
        // Handed over as Similar, the finding becomes Original because its only page lies on
        // mine.example, which this run excludes.
        EXPECT_EQ(taken.state, SegmentState::Original);
        EXPECT_TRUE(taken.similarPages.at(0).excluded);
    }
    // A round with nothing to do but wait let steps pass while the others worked.
    EXPECT_GE(run.engine.steps, 10);
}

// A robot check nobody can pass fails what others were searching too: left
// for later, it would otherwise stay unchecked in a run that has ended.
TEST(CheckRun, ARobotCheckFailsTheSegmentsLeftWhileOthersSearchedThem) {
    TurnsLedger ledger;
    ledger.turns[std::string("甲")] = {SearchLedger::Turn::Later};
    int queries = 0;
    CheckRunFixture run(RobotAtQuery(queries, {1}));
    run.ledger = &ledger;
    // 甲 is put off, so the first query, 乙's, meets the check, and with no verification the run
    // ends Interrupted.
    EXPECT_EQ(run.Go(Repeat("甲", 36) + Repeat("乙", 36) + Repeat("丙", 36)), CheckRunOutcome::Interrupted);
    EXPECT_EQ(run.engine.navigations.size(), 1U);
    EXPECT_EQ(ledger.searched, (std::vector<std::string>{"乙"}));
    // Every row fails for the robot check: 乙 at the check, 丙 unsearched after it, and 甲, which had
    // been left for later.
    for (const SegmentFinding& finding : run.Findings()) {
        EXPECT_EQ(finding.state, SegmentState::Failed) << finding.number;
        EXPECT_EQ(finding.reason, FailReason::RobotCheck) << finding.number;
    }
}

}  // namespace
}  // namespace tallowin::check
