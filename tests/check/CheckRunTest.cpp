// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "check/CheckRun.h"
#include "check/QueryEncoding.h"
#include "common/TextOps.h"

namespace tallowin::check {
namespace {

using common::Text;

struct Rows : ResultList {
    std::vector<std::vector<Text>> rows;
    int selected = -1;
    std::vector<int> scrolled;
    int RowCount() const override { return static_cast<int>(rows.size()); }
    Text CellText(int r, int c) const override { return rows.at(r).at(c); }
    void SetCellText(int r, int c, const Text& text) override { rows.at(r).at(c) = text; }
    int AppendRow() override {
        rows.emplace_back(kResultColumns);
        return RowCount() - 1;
    }
    void DeleteAllRows() override {
        rows.clear();
        selected = -1;
    }
    int CurrentSelection() const override { return selected; }
    void SetCurrentSelection(int r) override { selected = r; }
    void ScrollIntoView(int r) override { scrolled.push_back(r); }
};

struct FakeLabel : Label {
    Text text;
    Text Caption() const override { return text; }
    void SetCaption(const Text& c) override { text = c; }
};

// What the fake engine gives for one address.
struct Page {
    Page(Text h = {}, bool ok = true, int steps = 1, Text final = {})
        : html(std::move(h)),
          succeeded(ok),
          stepsToComplete(steps),
          finalAddress(std::move(final)) {}
    Text html;
    bool succeeded;
    int stepsToComplete;  // wait steps before the page completes; -1 never
    Text finalAddress;    // after redirects; "" means the address itself
};

const char* kHost = "127.0.0.1:9";

std::string Block(const std::string& href, const std::string& title) {
    return "<div class=\"result c-container \"><h3 class=\"t\"><a href=\"" + href + "\">" + title +
           "</a></h3><div class=\"c-abstract\">" + title + "</div></div>\n";
}
const Text kTwoSimilar(("<html><body>" + Block("http://a/1", "<em>红烧肉的做法</em>") +
                        Block("http://a/2", "<em>红烧肉的做法</em>") +
                        Block("http://a/3", "完全无关的其他内容") + "</body></html>")
                           .c_str());
const Text kNoResults("<html><body><div class=\"nors\"><p>抱歉没有找到与</p></div></body></html>");
const Text kOneUnrelated(
    ("<html><body>" + Block("http://b/1", "无关的内容和别的东西") + "</body></html>").c_str());

// The engine, its document and the wait; each wait step is 100 ms of its clock.
struct FakeEngine : SearchBrowser, PageDocument, PageWait, Clock {
    std::function<Page(const Text& address)> serve;
    std::vector<Text> navigations;
    std::vector<std::int64_t> navigatedAt;
    std::int64_t now = 0;
    std::function<void()> onStep;
    std::vector<std::string> events;  // order of the calls the run makes
    Page page;
    int stepsOnPage = 0;
    int steps = 0;
    int stopAtStep = -1;
    std::uint32_t bound = 0;

    std::int64_t NowMs() const override { return now; }
    void Navigate(const Text& address) override {
        events.push_back("navigate");
        navigations.push_back(address);
        navigatedAt.push_back(now);
        page = serve(address);
        if (page.finalAddress.IsEmpty()) page.finalAddress = address;
        stepsOnPage = 0;
    }
    bool IsComplete() const override {
        return page.stepsToComplete >= 0 && stepsOnPage >= page.stepsToComplete;
    }
    bool LastLoadSucceeded() const override { return page.succeeded; }
    Text CurrentAddress() const override { return page.finalAddress; }
    std::uint32_t WindowHandle() const override { return 42; }
    bool Bind(std::uint32_t handle) override {
        events.push_back("bind");
        bound = handle;
        return true;
    }
    Text GetOuterHtml() override {
        events.push_back("html");
        return bound == 42 ? page.html : Text();
    }
    bool Step() override {
        ++steps;
        ++stepsOnPage;
        now += 100;
        if (onStep) onStep();
        if (steps == stopAtStep) return false;
        events.push_back("wait");
        return true;
    }
};

struct CheckRunFixture {
    Rows list;
    FakeLabel count, originality, similar;
    FakeEngine engine;
    CheckRunOutcome outcome{};
    explicit CheckRunFixture(std::function<Page(const Text&)> serve) {
        engine.serve = std::move(serve);
    }
    std::vector<SegmentFinding> findings;
    // Extras a test may set before Go.
    Verification* verification = nullptr;
    QueryPacer* pacer = nullptr;
    FakeLabel status;
    std::vector<Text> excluded;
    bool stopAfterPage = false;
    std::vector<RunProgress> progress;

    CheckRunTargets Targets() {
        CheckRunTargets t{list, count, originality, similar, engine, engine, engine, &findings};
        t.verification = verification;
        t.pacer = pacer;
        t.clock = &engine;
        t.status = &status;
        t.excludedSites = &excluded;
        t.stopAfterPage = &stopAfterPage;
        t.onProgress = [this](const RunProgress& p) { progress.push_back(p); };
        return t;
    }
    CheckRunOutcome Go(const Text& article) { return outcome = RunCheck(article, kHost, Targets()); }
    Text Cell(int r, int c) const { return list.rows.at(r).at(c); }
};

Text Repeat(const char* character, int times) {
    Text t;
    for (int i = 0; i < times; ++i) t += character;
    return t;
}

TEST(CheckRun, EightyCharactersGiveThreeRowsSearchedInOrder) {
    CheckRunFixture run([](const Text&) { return Page(kNoResults); });
    const Text article = Repeat("甲", 30) + " \r\n" + Repeat("乙", 30) + "\r\n" + Repeat("丙", 20);
    EXPECT_EQ(run.Go(article), CheckRunOutcome::Finished);

    ASSERT_EQ(run.list.RowCount(), 3);
    const Text segments[] = {Repeat("甲", 30) + Repeat("乙", 6),
                             Repeat("乙", 24) + Repeat("丙", 12), Repeat("丙", 8)};
    ASSERT_EQ(run.engine.navigations.size(), 3u);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(run.Cell(r, kColumnNumber), common::Text(std::to_string(r + 1)));
        EXPECT_EQ(run.Cell(r, kColumnSegment), segments[r]);
        const Text address = Text("https://127.0.0.1:9/s?wd=") + PercentEncode(segments[r]);
        EXPECT_EQ(run.engine.navigations[r], address);
        EXPECT_EQ(run.Cell(r, kColumnRedCount), Text("0"));
        EXPECT_EQ(run.Cell(r, kColumnSimilarUrls), Text(""));
        EXPECT_EQ(run.Cell(r, kColumnComparison), address);
    }
    EXPECT_EQ(run.list.selected, 2);
    EXPECT_EQ(run.list.scrolled, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(run.count.text, Text("分段数量：3"));
    EXPECT_EQ(run.originality.text, Text("文章原创度：100%"));
    EXPECT_EQ(run.similar.text, Text("该文章在网络上有：0篇相似文章"));
    // Per segment: at least one wait, then bind, then the HTML.
    const std::vector<std::string> perSegment = {"navigate", "wait", "bind", "html"};
    std::vector<std::string> expected;
    for (int i = 0; i < 3; ++i)
        expected.insert(expected.end(), perSegment.begin(), perSegment.end());
    EXPECT_EQ(run.engine.events, expected);
}

TEST(CheckRun, SimilarPagesAreWrittenInPageOrderAndSummarised) {
    CheckRunFixture run([](const Text& a) {
        return common::Contains(a, PercentEncode("甲")) ? Page(kTwoSimilar, true, 3)
                                                        : Page(kOneUnrelated);
    });
    EXPECT_EQ(run.Go(Repeat("甲", 36) + Repeat("乙", 36)), CheckRunOutcome::Finished);
    EXPECT_EQ(run.Cell(0, kColumnRedCount), Text("2"));
    EXPECT_EQ(run.Cell(0, kColumnSimilarUrls), Text("http://a/1\r\nhttp://a/2\r\n"));
    EXPECT_EQ(run.Cell(1, kColumnRedCount), Text("0"));
    EXPECT_EQ(run.Cell(1, kColumnSimilarUrls), Text(""));
    EXPECT_EQ(run.engine.steps, 3 + 1);
    EXPECT_EQ(run.originality.text, Text("文章原创度：50%"));
    EXPECT_EQ(run.similar.text, Text("该文章在网络上有：2篇相似文章"));
}

TEST(CheckRun, LabelsAreEmptyWhileTheRunSearches) {
    CheckRunFixture run([](const Text&) { return Page(kNoResults); });
    std::vector<Text> seen;
    run.engine.serve = [&](const Text&) {
        seen.push_back(run.count.text + "|" + run.originality.text + "|" + run.similar.text);
        return Page(kNoResults);
    };
    run.originality.text = "old";
    run.similar.text = "old";
    run.Go(Repeat("甲", 40));
    EXPECT_EQ(seen, (std::vector<Text>{"分段数量：2||", "分段数量：2||"}));
}

// Pages that were not read are never counted as original.
TEST(CheckRun, UnreadPagesAreReportedAsFailedNotOriginal) {
    const Text robot = "https://127.0.0.1:9/robot-check";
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
        EXPECT_EQ(run.Go(Repeat("甲", 10)), CheckRunOutcome::Finished);
        ASSERT_EQ(run.findings.size(), 1u);
        EXPECT_EQ(run.findings[0].state, SegmentState::Failed);
        EXPECT_EQ(run.Cell(0, kColumnRedCount), Text("检索失败"));
        EXPECT_EQ(run.Cell(0, kColumnSimilarUrls), Text(""));
        EXPECT_EQ(run.originality.text, Text("文章原创度：无法计算（1段未能检索）"));
        EXPECT_EQ(run.similar.text, Text("该文章在网络上有：0篇相似文章"));
        EXPECT_EQ(run.list.selected, 0);
    }
}

// A result page in today's layout: result starts over several lines, the
// title inside spans, a hashed abstract class, the real address in mu.
Text TodaysResult(const Text& href, const Text& mu, const Text& title) {
    return "<div class=\"result c-container xpath-log new-pmd\"\n  tpl=\"www_index\"\n  mu=\"" +
           mu +
           "\">\n<div class=\"cosc-card\"><h3 class=\"cosc-title t\"><a class=\"cosc-title-a\" "
           "href=\"" +
           href + "\"><span class=\"cosc-title-slot\"><span class=\"tts-b-hl\">" + title +
           "</span></span></a></h3><div data-module=\"abstract\"><span "
           "class=\"summary-text_15QGa\">" +
           title + "</span></div></div></div>\n";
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
    struct Case {
        const char* name;
        Page page;
        SegmentState state;
        FailReason reason;
        const char* column3;
    };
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
        ASSERT_EQ(run.findings.size(), 1u);
        const SegmentFinding& f = run.findings[0];
        EXPECT_EQ(f.number, 1);
        EXPECT_EQ(f.text, Repeat("甲", 10));
        EXPECT_EQ(f.state, c.state);
        EXPECT_EQ(f.reason, c.reason);
        EXPECT_EQ(run.Cell(0, kColumnRedCount), Text(c.column3));
        EXPECT_EQ(static_cast<int>(f.similarPages.size()),
                  c.state == SegmentState::Similar ? common::IntegerValue(c.column3) : 0);
        Text column0;
        for (const FoundPage& p : f.similarPages) {
            EXPECT_TRUE(p.similar);
            column0 += p.address + "\r\n";
        }
        EXPECT_EQ(run.Cell(0, kColumnSimilarUrls), column0);
    }

    CheckRunFixture run([&](const Text&) { return Page(today); });
    run.Go(Repeat("甲", 10));
    ASSERT_EQ(run.findings[0].similarPages.size(), 1u);
    const FoundPage& found = run.findings[0].similarPages[0];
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shownAddress);
        CheckRunFixture run([&](const Text&) { return Page(kNoResults, true, 1, c.shownAddress); });
        RunCheck(Repeat("甲", 10), c.searchHost, run.Targets());
        ASSERT_EQ(run.findings.size(), 1u);
        EXPECT_EQ(run.findings[0].state, c.state);
    }
}

TEST(CheckRun, APageThatNeverCompletesIsGivenUpAfterThirtySecondsAndTheRunGoesOn) {
    CheckRunFixture run([](const Text& a) {
        return common::Contains(a, PercentEncode("甲")) ? Page(kNoResults, true, -1)
                                                        : Page(kNoResults, true, 2);
    });
    run.Go(Repeat("甲", 36) + Repeat("乙", 5));
    // Once more at the end of the run, then given up for good.
    EXPECT_EQ(run.engine.steps, 2 * kMaxWaitSteps + 2);
    EXPECT_EQ(run.engine.navigations.size(), 3u);
    EXPECT_EQ(run.engine.navigations[2], run.engine.navigations[0]);
    EXPECT_EQ(kMaxWaitSteps, 300);  // 300 steps of 100 ms
    EXPECT_EQ(run.Cell(0, kColumnRedCount), Text("检索失败"));
    EXPECT_EQ(run.Cell(1, kColumnRedCount), Text("0"));
    EXPECT_EQ(run.originality.text, Text("文章原创度：100%（1段未能检索）"));
}

TEST(CheckRun, AStoppedWaitEndsTheRunAtOnceWithoutSummary) {
    CheckRunFixture run([](const Text&) { return Page(kNoResults, true, 2); });
    run.engine.stopAtStep = 3;  // during the second segment's wait
    EXPECT_EQ(run.Go(Repeat("甲", 80)), CheckRunOutcome::Stopped);
    EXPECT_EQ(run.engine.navigations.size(), 2u);
    EXPECT_EQ(run.Cell(0, kColumnRedCount), Text("0"));
    EXPECT_EQ(run.Cell(1, kColumnRedCount), Text(""));
    EXPECT_EQ(run.Cell(1, kColumnComparison), Text(""));
    ASSERT_EQ(run.findings.size(), 3u);
    EXPECT_EQ(run.findings[0].state, SegmentState::Original);  // read before the stop
    EXPECT_EQ(run.findings[1].state, SegmentState::Unchecked);
    EXPECT_EQ(run.originality.text, Text(""));
    EXPECT_EQ(run.engine.events.back(), "navigate");
}

TEST(CheckRun, ASecondRunStartsFromAnEmptyListAndAnEmptyArticleNavigatesNowhere) {
    CheckRunFixture run([](const Text&) { return Page(kTwoSimilar); });
    run.Go(Repeat("甲", 80));
    ASSERT_EQ(run.list.RowCount(), 3);
    run.engine.serve = [](const Text&) { return Page(kNoResults); };
    run.Go(Repeat("乙", 10));
    ASSERT_EQ(run.list.RowCount(), 1);
    EXPECT_EQ(run.Cell(0, kColumnSimilarUrls), Text(""));
    EXPECT_EQ(run.similar.text, Text("该文章在网络上有：0篇相似文章"));

    run.engine.navigations.clear();
    run.Go(" \r\n\r\n　 ");
    EXPECT_EQ(run.list.RowCount(), 0);
    EXPECT_TRUE(run.engine.navigations.empty());
    EXPECT_EQ(run.count.text, Text("分段数量：0"));
}

const Text kRobotPage("<html><head><title>百度安全验证</title></head><body>验证</body></html>");

// The user at the verification window: after `solveAfterSteps` steps the
// browser lands back on a result page (or the user gives up instead).
struct FakeVerification : Verification {
    FakeEngine& engine;
    int solveAfterSteps = 5;
    bool giveUp = false;
    int shown = 0, closed = 0;
    bool open = false;
    explicit FakeVerification(FakeEngine& e) : engine(e) {}
    void Show() override {
        ++shown;
        open = true;
        const int at = engine.steps + solveAfterSteps;
        engine.onStep = [this, at] {
            if (!open || engine.steps != at || giveUp) return;
            // Passing loads the query's result page anew.
            engine.page = Page(kNoResults, true, 1, engine.page.finalAddress);
            engine.stepsOnPage = 0;
        };
    }
    bool GaveUp() const override { return giveUp && engine.steps > 2; }
    void Close() override {
        ++closed;
        open = false;
        engine.onStep = nullptr;
    }
};

// Serves the robot check for the Nth query (1-based) and results otherwise.
std::function<Page(const Text&)> RobotAtQuery(int& queries, const std::vector<int>& robotAt) {
    return [&queries, robotAt](const Text&) {
        ++queries;
        const bool robot = std::find(robotAt.begin(), robotAt.end(), queries) != robotAt.end();
        return robot ? Page(kRobotPage) : Page(kTwoSimilar);
    };
}

TEST(CheckRun, RobotCheckPausesUntilPassedThenSearchesTheSameSegmentAgain) {
    int queries = 0;
    CheckRunFixture run(RobotAtQuery(queries, {2}));
    FakeVerification user(run.engine);
    run.verification = &user;
    EXPECT_EQ(run.Go(Repeat("甲", 36) + Repeat("乙", 36) + Repeat("丙", 36)),
              CheckRunOutcome::Finished);
    EXPECT_EQ(user.shown, 1);
    EXPECT_EQ(user.closed, 1);
    ASSERT_EQ(run.engine.navigations.size(), 4u);
    EXPECT_EQ(run.engine.navigations[2], run.engine.navigations[1]);  // same segment again
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(run.Cell(r, kColumnRedCount), Text("2")) << r;
        EXPECT_EQ(run.findings[r].state, SegmentState::Similar) << r;
    }
    EXPECT_EQ(run.originality.text, Text("文章原创度：0%"));
}

TEST(CheckRun, GivingUpLeavesTheRestUncheckedAndNeverOriginal) {
    int queries = 0;
    CheckRunFixture run(RobotAtQuery(queries, {2}));
    FakeVerification user(run.engine);
    user.giveUp = true;
    run.verification = &user;
    EXPECT_EQ(run.Go(Repeat("甲", 36) + Repeat("乙", 36) + Repeat("丙", 36)),
              CheckRunOutcome::Interrupted);
    EXPECT_EQ(user.closed, 1);
    EXPECT_EQ(run.engine.navigations.size(), 2u);
    EXPECT_EQ(run.Cell(0, kColumnRedCount), Text("2"));
    EXPECT_EQ(run.Cell(1, kColumnRedCount), Text(""));
    EXPECT_EQ(run.Cell(2, kColumnRedCount), Text(""));
    EXPECT_EQ(run.findings[1].state, SegmentState::Unchecked);
    EXPECT_EQ(run.findings[2].state, SegmentState::Unchecked);
    EXPECT_EQ(run.originality.text, Text("文章原创度：0%（2段未能检索）"));
}

TEST(CheckRun, WithoutAVerificationARobotCheckFailsTheRestOfTheArticle) {
    int queries = 0;
    CheckRunFixture run(RobotAtQuery(queries, {2}));
    EXPECT_EQ(run.Go(Repeat("甲", 36 * 4)), CheckRunOutcome::Interrupted);
    EXPECT_EQ(run.engine.navigations.size(), 2u);
    for (int r = 1; r < 4; ++r) {
        EXPECT_EQ(run.Cell(r, kColumnRedCount), Text("检索失败")) << r;
        EXPECT_EQ(run.findings[r].state, SegmentState::Failed) << r;
        EXPECT_EQ(run.findings[r].reason, FailReason::RobotCheck) << r;
    }
    EXPECT_EQ(run.originality.text, Text("文章原创度：0%（3段未能检索）"));
}

TEST(CheckRun, QueriesArePacedOnlyAfterARobotCheck) {
    int queries = 0;
    CheckRunFixture run(RobotAtQuery(queries, {3, 6}));
    FakeVerification user(run.engine);
    user.solveAfterSteps = 2;
    QueryPacer pacer([] { return 0.0; });  // no jitter
    run.verification = &user;
    run.pacer = &pacer;
    EXPECT_EQ(run.Go(Repeat("甲", 36 * 6)), CheckRunOutcome::Finished);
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
    EXPECT_EQ(pacer.IntervalMs(), 6000);
    EXPECT_TRUE(common::Contains(run.status.text, "秒后检索下一段"));
    // The estimate counts the pacing wait in.
    ASSERT_FALSE(run.progress.empty());
    const RunProgress& last = run.progress.back();
    EXPECT_EQ(last.done, 6);
    EXPECT_EQ(last.total, 6);
    EXPECT_EQ(last.remainingMs, 0);
    bool sawEstimateWithPace = false;
    for (const RunProgress& p : run.progress) {
        if (p.finished != nullptr && p.done == 4) sawEstimateWithPace = p.remainingMs >= std::int64_t{2} * 3000;
    }
    EXPECT_TRUE(sawEstimateWithPace);
}

TEST(CheckRun, APageThatDidNotLoadIsSearchedOnceMoreAtTheEnd) {
    std::map<std::string, int> tries;
    CheckRunFixture run([&](const Text& address) {
        const int n = ++tries[address.Bytes()];
        const bool first = common::Contains(address, PercentEncode("甲"));
        return first && n == 1 ? Page(kNoResults, false) : Page(kTwoSimilar);
    });
    EXPECT_EQ(run.Go(Repeat("甲", 36) + Repeat("乙", 36)), CheckRunOutcome::Finished);
    ASSERT_EQ(run.engine.navigations.size(), 3u);
    EXPECT_EQ(run.engine.navigations[2], run.engine.navigations[0]);
    EXPECT_EQ(run.Cell(0, kColumnRedCount), Text("2"));
    EXPECT_EQ(run.Cell(0, kColumnSimilarUrls), Text("http://a/1\r\nhttp://a/2\r\n"));
    EXPECT_EQ(run.findings[0].state, SegmentState::Similar);
    EXPECT_EQ(run.originality.text, Text("文章原创度：0%"));
}

TEST(CheckRun, StopAfterThePageKeepsWhatWasReadAndSummarisesIt) {
    CheckRunFixture run([](const Text& a) {
        return common::Contains(a, PercentEncode("甲")) ? Page(kTwoSimilar, true, 2)
                                                        : Page(kNoResults, true, 2);
    });
    run.engine.onStep = [&] {
        if (run.engine.steps == 3) run.stopAfterPage = true;  // during the second page's wait
    };
    EXPECT_EQ(run.Go(Repeat("甲", 36) + Repeat("乙", 36 * 2)), CheckRunOutcome::Interrupted);
    EXPECT_EQ(run.engine.navigations.size(), 2u);
    EXPECT_EQ(run.Cell(0, kColumnRedCount), Text("2"));
    EXPECT_EQ(run.Cell(1, kColumnRedCount), Text("0"));  // the current page finishes
    EXPECT_EQ(run.Cell(2, kColumnRedCount), Text(""));
    EXPECT_EQ(run.findings[2].state, SegmentState::Unchecked);
    EXPECT_EQ(run.originality.text, Text("文章原创度：50%（1段未能检索）"));
}

TEST(CheckRun, PagesOnExcludedSitesAreKeptButNeverCounted) {
    const Text page = "<html><head><title>x_百度搜索</title></head><body>" +
                      TodaysResult("http://r/1", "https://news.my.blog.cn/1", "<em>红烧肉的做法</em>") +
                      TodaysResult("http://r/2", "https://badmy.blog.cn/2", "<em>红烧肉的做法</em>") +
                      "</body></html>";
    CheckRunFixture run([&](const Text&) { return Page(page); });
    run.excluded = {"my.blog.cn"};
    run.Go(Repeat("甲", 10));
    EXPECT_EQ(run.Cell(0, kColumnRedCount), Text("1"));
    EXPECT_EQ(run.Cell(0, kColumnSimilarUrls), Text("http://r/2\r\n"));
    ASSERT_EQ(run.findings[0].similarPages.size(), 2u);
    EXPECT_TRUE(run.findings[0].similarPages[0].excluded);
    EXPECT_FALSE(run.findings[0].similarPages[1].excluded);
    EXPECT_EQ(run.similar.text, Text("该文章在网络上有：1篇相似文章"));

    // Only excluded pages: the segment is original.
    run.excluded = {"my.blog.cn", "badmy.blog.cn"};
    run.Go(Repeat("甲", 10));
    EXPECT_EQ(run.findings[0].state, SegmentState::Original);
    EXPECT_EQ(run.Cell(0, kColumnRedCount), Text("0"));
    EXPECT_EQ(run.originality.text, Text("文章原创度：100%"));
}

TEST(CheckRun, RecheckingARowRewritesItAndTheSummary) {
    bool engineDown = true;
    CheckRunFixture run([&](const Text&) {
        return engineDown ? Page(kNoResults, false) : Page(kTwoSimilar);
    });
    run.Go(Repeat("甲", 36) + Repeat("乙", 36));
    EXPECT_EQ(run.originality.text, Text("文章原创度：无法计算（2段未能检索）"));
    engineDown = false;
    EXPECT_EQ(RecheckRow(1, kHost, run.Targets()), CheckRunOutcome::Finished);
    EXPECT_EQ(run.Cell(0, kColumnRedCount), Text("检索失败"));
    EXPECT_EQ(run.Cell(1, kColumnRedCount), Text("2"));
    EXPECT_EQ(run.findings[1].state, SegmentState::Similar);
    EXPECT_EQ(run.originality.text, Text("文章原创度：0%（1段未能检索）"));
    EXPECT_EQ(run.similar.text, Text("该文章在网络上有：2篇相似文章"));
    EXPECT_EQ(run.list.selected, 1);
}

}  // namespace
}  // namespace tallowin::check
