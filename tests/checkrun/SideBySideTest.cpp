// SPDX-License-Identifier: GPL-3.0-or-later
// A check on two engines over two fake engines and a real history file: Baidu
// finds the segments of 甲, the WeChat search those of 乙; nobody has 丙.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "check/Engine.h"
#include "check/QueryEncoding.h"
#include "checkrun/Road.h"
#include "common/TextOps.h"
#include "history/SqliteStore.h"
#include "support/CodePages.h"
#include "testing/FakeSearchEngine.h"
#include "testing/TempDir.h"

namespace tallowin::checkrun {
namespace {

using check::CheckRunOutcome;
using check::FailReason;
using check::RunCommand;
using check::SegmentFinding;
using check::SegmentState;
using common::Text;
using testing::FakeEngine;
using testing::FakeVerification;
using testing::Page;
using testing::Repeat;

struct Heard : Observer {
    std::vector<int> robotChecks;  // segment numbers, prompted ones negative
    std::vector<check::RunProgress> progress;
    RunCommand command = RunCommand::Go;
    void OnRobotCheck(int number, bool prompted) override { robotChecks.push_back(prompted ? -number : number); }
    void OnProgress(const check::RunProgress& p) override { progress.push_back(p); }
    RunCommand Command() const override { return command; }
};

struct SourcesAsked : SourcesPort {
    int calls = 0;
    void Verify(const std::string&, const std::vector<SegmentFinding>&, const std::vector<Text>&) override { ++calls; }
};

Article Of(const Text& text, const std::string& source) { return {text, support::GbkToUtf8(text).Bytes(), source}; }

const Text kArticle = Repeat("甲", 36) + Repeat("乙", 36) + Repeat("丙", 36);

class SideBySideTest : public ::testing::Test {
protected:
    void SetUp() override {
        store_ = history::SqliteStore::Open(dir_ / "history.sqlite3").store;
        ASSERT_TRUE(store_);
        // Baidu takes three steps a page, the WeChat search one.
        baidu_.serve = [](const Text& address) {
            const bool found = common::Contains(address, check::PercentEncode("甲"));
            return Page(found ? testing::TwoSimilarPage() : testing::NoResultsPage(), true, 3);
        };
        weixin_.serve = [](const Text& address) {
            const bool found = common::Contains(address, check::PercentEncode("乙", false, true));
            return Page(testing::WeixinPage(found ? std::vector<std::string>{"mp.example/yi"} : std::vector<std::string>{}));
        };
        options_.engines = {"baidu", "weixin"};
    }
    Road MakeRoad(check::Verification* baiduPerson = nullptr, check::Verification* weixinPerson = nullptr) {
        return Road(Engines{{Engine{&check::BaiduEngine(), &baidu_, &baidu_, baiduPerson, testing::kFakeHost, &baiduPacer_},
                             Engine{&check::SogouEngine(), &sogou_, &sogou_, nullptr, testing::kFakeHost, &sogouPacer_},
                             Engine{&check::WeixinEngine(), &weixin_, &weixin_, weixinPerson, testing::kFakeHost,
                                    &weixinPacer_}},
                            &web_, &web_},
                    Ports{store_.get(), &sources_});
    }
    static std::vector<std::string> EnginesOf(const SegmentFinding& f) {
        std::vector<std::string> engines;
        for (const check::EngineSearch& s : f.searches) engines.push_back(s.engine);
        return engines;
    }

    test_servers::TempDir dir_;
    std::unique_ptr<history::SqliteStore> store_;
    FakeEngine baidu_, sogou_, weixin_;
    testing::FakeWeb web_{{&baidu_, &sogou_, &weixin_}};
    check::QueryPacer baiduPacer_, sogouPacer_, weixinPacer_;
    SourcesAsked sources_;
    Options options_;
};

TEST_F(SideBySideTest, TheSecondEngineLooksOnlyWhereTheFirstFoundNothingAndAtTheSameTime) {
    Road road = MakeRoad();
    Heard heard;
    const check::CheckRunResult run = road.Check(Of(kArticle, "/a.txt"), std::nullopt, options_, heard);
    EXPECT_EQ(run.outcome, CheckRunOutcome::Finished);
    ASSERT_EQ(run.findings.size(), 3U);
    EXPECT_EQ(baidu_.navigations.size(), 3U);
    ASSERT_EQ(weixin_.navigations.size(), 2U);  // 乙 and 丙, where Baidu found nothing
    EXPECT_TRUE(sogou_.navigations.empty());
    EXPECT_EQ(run.findings[0].state, SegmentState::Similar);
    EXPECT_EQ(run.findings[1].state, SegmentState::Similar);
    EXPECT_EQ(run.findings[2].state, SegmentState::Original);
    EXPECT_EQ(EnginesOf(run.findings[0]), (std::vector<std::string>{"baidu"}));
    EXPECT_EQ(EnginesOf(run.findings[1]), (std::vector<std::string>{"baidu", "weixin"}));
    ASSERT_EQ(run.findings[1].similarPages.size(), 1U);
    EXPECT_EQ(run.findings[1].similarPages[0].engine, "weixin");
    EXPECT_EQ(run.findings[1].pageAddress, weixin_.navigations[0]);
    // The WeChat search asks for 乙 as soon as Baidu has read it, while Baidu
    // searches 丙: the run takes Baidu's time and the last WeChat page, not both.
    EXPECT_EQ(weixin_.navigatedAt[0], baidu_.navigatedAt[2]);
    EXPECT_EQ(baidu_.now, 3 * 300 + 100);
    // The progress names what it waits for on each engine.
    const bool bothAtOnce = std::any_of(heard.progress.begin(), heard.progress.end(), [](const check::RunProgress& p) {
        return p.waits.size() == 2 && p.waits[0].engine->id == "baidu" && p.waits[1].engine->id == "weixin";
    });
    EXPECT_TRUE(bothAtOnce);
    EXPECT_EQ(heard.progress.back().done, 3);

    // Kept in the history engine by engine: another file of the same text asks nobody.
    const history::Result<history::StoredCheck> stored = store_->LoadCheck(store_->ListChecks()->front().id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(EnginesOf(stored->findings[2]), (std::vector<std::string>{"baidu", "weixin"}));
    Heard again;
    const check::CheckRunResult reused = road.Check(Of(kArticle, "/b.txt"), std::nullopt, options_, again);
    EXPECT_EQ(baidu_.navigations.size(), 3U);
    EXPECT_EQ(weixin_.navigations.size(), 2U);
    EXPECT_EQ(reused.findings[1].state, SegmentState::Similar);
    EXPECT_TRUE(reused.findings[1].reused);

    // Every engine on every segment: only what was never asked is searched.
    Options every = options_;
    every.everySegment = true;
    Heard all;
    const check::CheckRunResult both = road.Check(Of(kArticle, "/c.txt"), std::nullopt, every, all);
    EXPECT_EQ(baidu_.navigations.size(), 3U);
    ASSERT_EQ(weixin_.navigations.size(), 3U);
    EXPECT_TRUE(common::Contains(weixin_.navigations[2], check::PercentEncode("甲", false, true)));
    EXPECT_EQ(EnginesOf(both.findings[0]), (std::vector<std::string>{"baidu", "weixin"}));

    // One engine asked: the other's findings are not taken over for it.
    Options baiduOnly = options_;
    baiduOnly.engines = {"baidu"};
    Heard one;
    const check::CheckRunResult alone = road.Check(Of(kArticle, "/d.txt"), std::nullopt, baiduOnly, one);
    EXPECT_EQ(alone.findings[1].state, SegmentState::Original);
    EXPECT_EQ(EnginesOf(alone.findings[1]), (std::vector<std::string>{"baidu"}));
}

TEST_F(SideBySideTest, ARobotCheckNobodyCanPassFailsOnlyItsOwnEnginesSearches) {
    int weixinQueries = 0;
    const auto serveWeixin = weixin_.serve;
    weixin_.serve = [&](const Text& address) {
        // The antispider page from the second query on.
        if (++weixinQueries >= 2) return Page(Text("<html><body>验证</body></html>"), true, 1,
                                              Text("https://") + testing::kFakeHost + "/antispider/?from=x");
        return serveWeixin(address);
    };
    const Text article = kArticle + Repeat("丁", 36) + Repeat("戊", 36);
    Road road = MakeRoad();
    Heard heard;
    options_.verifySources = true;
    const check::CheckRunResult run = road.Check(Of(article, "/a.txt"), std::nullopt, options_, heard);
    EXPECT_EQ(run.outcome, CheckRunOutcome::Interrupted);
    EXPECT_EQ(baidu_.navigations.size(), 5U);  // Baidu went on to the end
    EXPECT_EQ(weixin_.navigations.size(), 2U);
    EXPECT_EQ(heard.robotChecks, (std::vector<int>{3}));
    // Every segment read; the WeChat search's failures stand beside Baidu's reading.
    for (std::size_t i = 1; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(check::WasRead(run.findings[i]));
        ASSERT_EQ(run.findings[i].searches.size(), 2U);
    }
    EXPECT_EQ(run.findings[1].state, SegmentState::Similar);
    for (std::size_t i = 2; i < 5; ++i) {
        EXPECT_EQ(run.findings[i].state, SegmentState::Original);
        EXPECT_EQ(run.findings[i].searches[1].reason, FailReason::RobotCheck);
    }
    // The engine ended its part, not a person: what was read is verified.
    EXPECT_EQ(sources_.calls, 1);
}

TEST_F(SideBySideTest, WhileAPersonPassesOneEnginesRobotCheckTheOthersGoOn) {
    int baiduQueries = 0;
    baidu_.serve = testing::RobotAtQuery(baiduQueries, {1});
    FakeVerification person(baidu_);
    person.solveAfterSteps = 30;
    options_.everySegment = true;
    Road road = MakeRoad(&person);
    Heard heard;
    const check::CheckRunResult run = road.Check(Of(kArticle, "/a.txt"), std::nullopt, options_, heard);
    EXPECT_EQ(run.outcome, CheckRunOutcome::Finished);
    EXPECT_EQ(heard.robotChecks, (std::vector<int>{-1}));
    ASSERT_EQ(weixin_.navigations.size(), 3U);
    // All three WeChat pages were read before the person had passed Baidu's check.
    EXPECT_LT(weixin_.navigatedAt[2], 30 * 100);
    EXPECT_EQ(person.closed, 1);
    const bool waitedForPerson = std::any_of(heard.progress.begin(), heard.progress.end(), [](const check::RunProgress& p) {
        return !p.waits.empty() && p.waits[0].what == check::EngineWait::For::Person && p.waits[0].segment == 1;
    });
    EXPECT_TRUE(waitedForPerson);
    for (const SegmentFinding& f : run.findings) EXPECT_EQ(f.searches.size(), 2U);

    // Given up at one engine, the check is given up: the others end after their page.
    baiduQueries = 0;
    weixin_.navigations.clear();
    const auto serveWeixin = weixin_.serve;
    weixin_.serve = [&](const Text& address) {
        Page page = serveWeixin(address);
        page.stepsToComplete = 3;
        return page;
    };
    person.giveUp = true;
    baiduPacer_ = check::QueryPacer();  // a calm engine again: no pause before its first query
    options_.verifySources = true;
    options_.fresh = true;
    Heard gaveUp;
    const check::CheckRunResult given = road.Check(Of(kArticle, "/b.txt"), std::nullopt, options_, gaveUp);
    EXPECT_EQ(given.outcome, CheckRunOutcome::Interrupted);
    EXPECT_EQ(weixin_.navigations.size(), 1U);
    // Baidu never read its page: the segment has the WeChat search's reading alone.
    EXPECT_EQ(EnginesOf(given.findings[0]), (std::vector<std::string>{"weixin"}));
    EXPECT_EQ(given.findings[1].state, SegmentState::Unchecked);
    EXPECT_EQ(sources_.calls, 0);
}

TEST_F(SideBySideTest, AStopEndsEveryEngineAfterItsPage) {
    options_.everySegment = true;
    Road road = MakeRoad();
    Heard heard;
    weixin_.onStep = [&] {
        if (!weixin_.navigations.empty()) heard.command = RunCommand::StopAfterPage;
    };
    const check::CheckRunResult run = road.Check(Of(kArticle, "/a.txt"), std::nullopt, options_, heard);
    EXPECT_EQ(run.outcome, CheckRunOutcome::Interrupted);
    EXPECT_EQ(baidu_.navigations.size(), 1U);
    EXPECT_EQ(weixin_.navigations.size(), 1U);
    // Each engine's page in flight was read.
    EXPECT_EQ(EnginesOf(run.findings[0]), (std::vector<std::string>{"baidu", "weixin"}));
    EXPECT_EQ(run.findings[1].state, SegmentState::Unchecked);
}

}  // namespace
}  // namespace tallowin::checkrun
