// SPDX-License-Identifier: GPL-3.0-or-later
// The road of a check over the fake engine and a real history file.
#include "checkrun/Road.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "check/QueryEncoding.h"
#include "common/TextOps.h"
#include "history/SqliteStore.h"
#include "support/CodePages.h"
#include "testing/FakeSearchEngine.h"
#include "testing/TempDir.h"

namespace tallowin::checkrun {
namespace {

using check::CheckRunOutcome;
using check::RunCommand;
using check::SegmentFinding;
using common::Text;
using testing::FakeEngine;
using testing::FakeVerification;
using testing::Page;
using testing::Repeat;

// Hears the road, and stops it when told to.
struct Recorder : Observer {
    // Stays -1 until OnPlanned runs, so a test can tell a run that was planned (0 or more kept)
    // from one that never reached planning.
    int keptFromEarlier = -1;
    check::RecheckPlan plan;
    // One entry per history store error the road reports; the deleted-check recheck expects this
    // to stay empty.
    std::vector<history::ErrorKind> historyChanges;
    int ended = 0;
    // Returned from Command(); the cases below set it before the run, or from onEnded once a
    // segment has ended, to stop the run.
    RunCommand command = RunCommand::Go;
    // Called as each segment ends: a person pressing stop, say.
    std::function<void(Recorder&)> onEnded;

    void OnPlanned(const check::RecheckPlan& p, int kept) override {
        plan = p;
        keptFromEarlier = kept;
    }
    void OnHistoryChanged(const history::StoreError& error) override { historyChanges.push_back(error.kind); }
    // The count is raised before onEnded runs, so the callback already sees this segment counted
    // and can change command for the next one.
    void OnSegmentEnded(const SegmentFinding&, const check::RunProgress&) override {
        ++ended;
        if (onEnded) onEnded(*this);
    }
    RunCommand Command() const override { return command; }
};

// Records what it is asked to verify; verifying itself is the sources' affair.
struct SourcesAsked : SourcesPort {
    // Holds every argument of one Verify call by value, so the assertions read what the road
    // passed at that moment.
    struct Call {
        std::string article;
        std::vector<SegmentFinding> findings;
        std::vector<Text> excluded;
    };
    std::vector<Call> calls;
    void Verify(const std::string& article, const std::vector<SegmentFinding>& findings,
                const std::vector<Text>& excluded) override {
        calls.push_back({article, findings, excluded});
    }
};

// Builds an article from GBK text, its UTF-8 conversion and a source path; the shared default path
// makes repeated runs count as the same file.
Article Of(const Text& text, const std::string& source = "/home/u/a.txt") {
    return {text, support::GbkToUtf8(text).Bytes(), source};
}

class RoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A store that failed to open leaves store_ null, and the assertion then ends SetUp for
        // the test.
        store_ = history::SqliteStore::Open(dir_ / "history.sqlite3").store;
        ASSERT_TRUE(store_);
        // Every address gets the same canned page, whatever segment it asks for.
        engine_.serve = [](const Text&) { return Page(testing::TwoSimilarPage()); };
    }
    // A single engine entry whose browser roles all point at the one fake; passing false leaves no
    // verification person, which models a robot check with nobody there to pass it.
    Road MakeRoad(bool withVerification = true) {
        return Road(Engines{{Engine{nullptr, &engine_, &engine_, withVerification ? &person_ : nullptr,
                                    testing::kFakeHost, &pacer_}},
                            &engine_, &engine_},
                    Ports{store_.get(), &sources_});
    }
    // Newest check first: the first test relies on checks[0] being the last run and checks[1] the
    // run on b.txt.
    std::vector<history::CheckInfo> Checks() { return *store_->ListChecks(); }
    // Which of the segments were searched, by their first character.
    bool Searched(const char* character) const {
        // Each test segment is 36 copies of one character, so any navigated address holding its
        // percent-encoded form means that segment was searched.
        const Text query = check::PercentEncode(character);
        for (const Text& address : engine_.navigations)
            if (common::Contains(address, query)) return true;
        return false;
    }

    test_servers::TempDir dir_;
    std::unique_ptr<history::SqliteStore> store_;
    FakeEngine engine_;
    FakeVerification person_{engine_};
    check::QueryPacer pacer_;
    SourcesAsked sources_;
    // Default options; tests copy and change them per run.
    Options options_;
};

TEST_F(RoadTest, AnEditedFileIsSearchedOnlyWhereItChangedAndIdenticalSegmentsAreTakenOver) {
    Road road = MakeRoad();
    Recorder first;
    // Three blocks of 36 characters make three segments here, one navigation each, with no earlier
    // check to keep anything from.
    const check::CheckRunResult done =
        road.Check(Of(Repeat("甲", 36) + Repeat("乙", 36) + Repeat("丙", 36)), std::nullopt, options_, first);
    EXPECT_EQ(done.outcome, CheckRunOutcome::Finished);
    EXPECT_EQ(engine_.navigations.size(), 3U);
    EXPECT_EQ(first.keptFromEarlier, 0);

    // The same file with its middle rewritten: planned against its last check.
    engine_.navigations.clear();
    Recorder edited;
    road.Check(Of(Repeat("甲", 36) + Repeat("丁", 36) + Repeat("丙", 36)), std::nullopt, options_, edited);
    // The first and last segments match the file's previous check and are kept, so only the
    // rewritten 丁 block costs a query.
    EXPECT_EQ(edited.keptFromEarlier, 2);
    EXPECT_EQ(engine_.navigations.size(), 1U);
    EXPECT_TRUE(Searched("丁"));
    // Segment 0 (甲) is the first kept one and is marked as taken over.
    EXPECT_TRUE(edited.plan.findings[0].reused);

    // Another file: a segment any check read lately is taken over, the rest searched.
    engine_.navigations.clear();
    Recorder other;
    road.Check(Of(Repeat("丙", 36) + Repeat("戊", 36), "/home/u/b.txt"), std::nullopt, options_, other);
    // b.txt has no check of its own to plan against, so nothing is kept from a plan, yet 丙 is
    // still not searched because the history already holds it.
    EXPECT_EQ(other.keptFromEarlier, 0);
    EXPECT_EQ(engine_.navigations.size(), 1U);
    EXPECT_TRUE(Searched("戊"));

    // Fresh: everything searched again, and still kept in the history.
    engine_.navigations.clear();
    Options fresh = options_;
    fresh.fresh = true;
    Recorder again;
    road.Check(Of(Repeat("甲", 36) + Repeat("丁", 36) + Repeat("丙", 36)), std::nullopt, fresh, again);
    // Fresh still plans against the last check (3 kept) but searches all three segments again.
    EXPECT_EQ(again.keptFromEarlier, 3);
    EXPECT_EQ(engine_.navigations.size(), 3U);

    const std::vector<history::CheckInfo> checks = Checks();
    // Four runs, four checks, each finished with every segment counted as read, whether taken over
    // or searched.
    ASSERT_EQ(checks.size(), 4U);
    for (const history::CheckInfo& info : checks) {
        EXPECT_EQ(info.state, history::CheckState::Finished);
        EXPECT_EQ(info.engineHost, testing::kFakeHost);
        EXPECT_EQ(info.figures.read, info.figures.segments);
    }
    EXPECT_EQ(checks[1].source, "/home/u/b.txt");
    const history::Result<history::StoredCheck> stored = store_->LoadCheck(checks[0].id);
    ASSERT_TRUE(stored);
    // The newest check stores the UTF-8 bytes of the text from the fresh run.
    EXPECT_EQ(stored->article, support::GbkToUtf8(Repeat("甲", 36) + Repeat("丁", 36) + Repeat("丙", 36)).Bytes());
    // A window plans against what it shows, not against the file's last check.
    engine_.navigations.clear();
    Recorder shown;
    // The earlier version given here is only the 己 block with its second member empty, so no
    // segments are kept from it and 己 is searched; 甲 comes from the history without a query.
    road.Check(Of(Repeat("甲", 36) + Repeat("己", 36)), Earlier{Repeat("己", 36), {}}, options_, shown);
    EXPECT_EQ(shown.keptFromEarlier, 0);
    EXPECT_TRUE(Searched("己"));
    EXPECT_FALSE(Searched("甲"));  // taken over from the history all the same
}

// The same article moved, renamed or edited on a colleague's machine: planned
// against the check that shares most of its segments, so a change that shifts
// the cut searches only itself.
TEST_F(RoadTest, AnArticleFromElsewhereIsPlannedAgainstTheCheckMostAlike) {
    Road road = MakeRoad();
    Recorder first;
    road.Check(Of(Repeat("甲", 36) + Repeat("乙", 36) + Repeat("丙", 36) + Repeat("丁", 36)), std::nullopt, options_,
               first);
    ASSERT_EQ(engine_.navigations.size(), 4U);

    engine_.navigations.clear();
    Recorder moved;
    // A 20-character 戊 block between 乙 and 丙 shifts the cut, yet all four earlier segments still
    // match by content despite the new path, so kept is 4 and only 戊 is searched.
    road.Check(Of(Repeat("甲", 36) + Repeat("乙", 36) + Repeat("戊", 20) + Repeat("丙", 36) + Repeat("丁", 36),
                  "/home/colleague/renamed.txt"),
               std::nullopt, options_, moved);
    EXPECT_EQ(moved.keptFromEarlier, 4);
    ASSERT_EQ(engine_.navigations.size(), 1U);
    EXPECT_TRUE(Searched("戊"));

    // An article that only quotes one of them is no version of it.
    engine_.navigations.clear();
    Recorder quoting;
    // Sharing one segment of four is not enough to plan against the first check, so kept is 0; 己
    // and 庚 are searched, two navigations.
    road.Check(Of(Repeat("丁", 36) + Repeat("己", 36) + Repeat("庚", 36), ""), std::nullopt, options_, quoting);
    EXPECT_EQ(quoting.keptFromEarlier, 0);
    EXPECT_EQ(engine_.navigations.size(), 2U);  // 丁 taken over all the same
}

TEST_F(RoadTest, WhoEndedTheRunDecidesWhetherItIsKeptAsFinishedAndItsSourcesVerified) {
    struct Case {
        const char* name;
        bool withVerification;
        std::function<void(Recorder&)> setUp;
        CheckRunOutcome outcome;
        bool recorded;
        history::CheckState state;
        bool verified;
    };
    const Case cases[] = {
        {"read to the end", true, [](Recorder&) {}, CheckRunOutcome::Finished, true,
         history::CheckState::Finished, true},
        {"stopped after its first page", true,
         [](Recorder& r) { r.onEnded = [](Recorder& self) { self.command = RunCommand::StopAfterPage; }; },
         CheckRunOutcome::Interrupted, true, history::CheckState::Stopped, false},
        {"interrupted between two pages", true,
         [](Recorder& r) { r.onEnded = [](Recorder& self) { self.command = RunCommand::StopNow; }; },
         CheckRunOutcome::Interrupted, true, history::CheckState::Stopped, false},
        {"interrupted before it began", true, [](Recorder& r) { r.command = RunCommand::StopNow; },
         CheckRunOutcome::Interrupted, false, history::CheckState::Stopped, false},
        // With nobody to pass the robot check the engine ended the run: what
        // was read is verified. A person who gave it up ended it themselves.
        {"robot check with nobody there", false, [](Recorder&) {}, CheckRunOutcome::Interrupted, true,
         history::CheckState::Stopped, true},
        {"robot check given up", true, [this](Recorder&) { person_.giveUp = true; },
         CheckRunOutcome::Interrupted, true, history::CheckState::Stopped, false},
    };
    // Runs parallel to cases: the last two serve a robot check at query 2, the rest never do.
    const bool robotCases[] = {false, false, false, false, true, true};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // A fresh store file per case, so each case counts only its own check.
        store_ = history::SqliteStore::Open(dir_ / ("case-" + std::to_string(i) + ".sqlite3")).store;
        ASSERT_TRUE(store_);
        sources_.calls.clear();
        // Case 5 sets giveUp on the shared person, so it is cleared before each case.
        person_.giveUp = false;
        int queries = 0;
        engine_.serve = testing::RobotAtQuery(queries, robotCases[i] ? std::vector<int>{2} : std::vector<int>{});
        Options options = options_;
        options.verifySources = true;
        // The expectation below requires Verify to get these excluded sites unchanged.
        options.excludedSites = {"own.example"};
        Recorder recorder;
        // setUp runs before the road starts, so a StopNow set here is seen before any page and no
        // check is recorded.
        c.setUp(recorder);
        Road road = MakeRoad(c.withVerification);
        const Text article = Repeat("甲", 36) + Repeat("乙", 36) + Repeat("丙", 36);
        EXPECT_EQ(road.Check(Of(article, "/home/u/" + std::to_string(i)), std::nullopt, options, recorder).outcome,
                  c.outcome);
        const std::vector<history::CheckInfo> checks = Checks();
        ASSERT_EQ(checks.size(), c.recorded ? 1U : 0U);
        if (c.recorded) {
            EXPECT_EQ(checks[0].state, c.state);
        }
        // Verify is expected only for the full run and the engine-ended robot case, never when a
        // person stopped or gave up.
        ASSERT_EQ(sources_.calls.size(), c.verified ? 1U : 0U);
        if (c.verified) {
            EXPECT_EQ(sources_.calls[0].article, support::GbkToUtf8(article).Bytes());
            // One finding per segment, three in all, even when the run stopped early.
            EXPECT_EQ(sources_.calls[0].findings.size(), 3U);
            EXPECT_EQ(sources_.calls[0].excluded, options.excludedSites);
        }
    }
}

TEST_F(RoadTest, ACheckCutShortGoesOnIntoItselfAndARecheckSavesIntoTheCheckAtHand) {
    // A stopped check is built by hand: three segments, numbered from 1, with only the first one
    // searched.
    std::vector<SegmentFinding> findings(3);
    const char* parts[] = {"甲", "乙", "丙"};
    for (int i = 0; i < 3; ++i) {
        findings[static_cast<std::size_t>(i)].number = i + 1;
        findings[static_cast<std::size_t>(i)].text = Repeat(parts[i], 36);
    }
    // The only search result is on segment 1; the resume below must not search it again.
    findings[0].searches.push_back({"baidu", testing::kFakeHost, check::SegmentState::Original,
                                    check::FailReason::None, "", 1, false});
    check::CombineSearches(findings[0]);
    const history::Result<history::CheckId> id =
        store_->BeginCheck({"article", testing::kFakeHost, "", 1}, findings);
    ASSERT_TRUE(id);
    ASSERT_TRUE(store_->FinishCheck(*id, history::CheckState::Stopped, 2));

    Road road = MakeRoad();
    Recorder resumed;
    const history::Result<history::StoredCheck> stored = store_->LoadCheck(*id);
    ASSERT_TRUE(stored);
    // Resume goes on into the same stored check: only 乙 and 丙 are searched, the store still holds
    // one check, now finished with all three read.
    const check::CheckRunResult run = road.Resume(*stored, options_, resumed);
    EXPECT_EQ(run.outcome, CheckRunOutcome::Finished);
    EXPECT_EQ(engine_.navigations.size(), 2U);
    EXPECT_FALSE(Searched("甲"));
    ASSERT_EQ(Checks().size(), 1U);
    EXPECT_EQ(Checks()[0].state, history::CheckState::Finished);
    EXPECT_EQ(Checks()[0].figures.read, 3);

    // One row searched again lands in the same check; the sources are verified over all rows.
    engine_.serve = [](const Text&) { return Page(testing::NoResultsPage()); };
    Options verify = options_;
    verify.verifySources = true;
    Recorder recheck;
    const Article article{Repeat("甲", 108), "article", ""};
    // The row index here is zero-based: 1 is the 乙 row, numbered 2 in the check.
    road.Recheck(article, run.findings, 1, verify, recheck);
    const history::Result<history::StoredCheck> after = store_->LoadCheck(*id);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->findings[1].state, check::SegmentState::Original);
    // After 乙 turns Original, only 丙 remains flagged.
    EXPECT_EQ(after->info.figures.flagged, 1);
    ASSERT_EQ(sources_.calls.size(), 1U);
    // Verify gets every row, including the untouched 丙 row that is still Similar.
    EXPECT_EQ(sources_.calls[0].findings[1].state, check::SegmentState::Original);
    EXPECT_EQ(sources_.calls[0].findings[2].state, check::SegmentState::Similar);

    // Deleted meanwhile, the check takes nothing more, and that is no failure to tell.
    ASSERT_TRUE(store_->DeleteCheck(*id));
    road.Recheck(article, run.findings, 2, options_, recheck);
    EXPECT_TRUE(recheck.historyChanges.empty());
    EXPECT_TRUE(Checks().empty());
}

}  // namespace
}  // namespace tallowin::checkrun
