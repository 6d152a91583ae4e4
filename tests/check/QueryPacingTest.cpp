// SPDX-License-Identifier: GPL-3.0-or-later
#include "check/QueryPacing.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "check/MachinePacing.h"
#include "testing/TempDir.h"

namespace tallowin::check {
namespace {

// A pacer whose jitter draws the given number every time (0: no jitter).
QueryPacer Pacer(double jitter = 0.0) {
    return QueryPacer([jitter] { return jitter; });
}

TEST(QueryPacingTest, NoWaitUntilTheEngineAsksForItsCheck) {
    QueryPacer pacer = Pacer(0.5);
    for (std::int64_t t = 0; t < std::int64_t{100} * 1000; t += 1000) {
        pacer.OnQuery(t);
        EXPECT_LE(pacer.NextQueryAtMs(), t);
    }
    EXPECT_EQ(pacer.IntervalMs(), 0);
}

TEST(QueryPacingTest, IntervalStartsAtThreeSecondsAndDoublesUpToThirty) {
    QueryPacer pacer = Pacer();
    const std::int64_t expected[] = {3000, 6000, 12000, 24000, 30000, 30000};
    for (std::int64_t interval : expected) {
        pacer.OnRobotCheck();
        EXPECT_EQ(pacer.IntervalMs(), interval);
    }
}

TEST(QueryPacingTest, AnEnginesOwnPacing) {
    QueryPacer pacer(Pacing{1000, 5000, 3}, [] { return 0.0; });
    for (const std::int64_t interval : {1000, 2000, 4000, 5000, 5000}) {
        pacer.OnRobotCheck();
        EXPECT_EQ(pacer.IntervalMs(), interval);
    }
    std::int64_t t = 0;
    for (int i = 0; i < 3; ++i) pacer.OnQuery(t += 5000);
    EXPECT_EQ(pacer.IntervalMs(), 2500);
    EXPECT_EQ(pacer.NextQueryAtMs(), t + 2500);
}

TEST(QueryPacingTest, CheckedQueryIsFollowedByTheIntervalPlusJitter) {
    // {random number, due time after a query at 10 s with a 3 s interval}
    const struct {
        double random;
        std::int64_t due;
    } rows[] = {{0.0, 13000}, {0.5, 13500}, {0.999, 13999}, {7.0, 14000}, {-1.0, 13000}};
    for (const auto& row : rows) {
        QueryPacer pacer = Pacer(row.random);
        pacer.OnQuery(10000);
        pacer.OnRobotCheck();
        EXPECT_EQ(pacer.NextQueryAtMs(), row.due) << "random " << row.random;
        pacer.OnQuery(20000);
        EXPECT_EQ(pacer.NextQueryAtMs(), row.due + 10000) << "random " << row.random;
    }
}

TEST(QueryPacingTest, RelaxesAfterFiftyCalmQueries) {
    QueryPacer pacer = Pacer();
    pacer.OnRobotCheck();
    pacer.OnRobotCheck();  // 6 s
    std::int64_t t = 0;
    for (int i = 1; i < kCalmQueries; ++i) pacer.OnQuery(t += 6000);
    EXPECT_EQ(pacer.IntervalMs(), 6000);
    pacer.OnQuery(t += 6000);
    EXPECT_EQ(pacer.IntervalMs(), 3000);
    for (int i = 0; i < kCalmQueries; ++i) pacer.OnQuery(t += 3000);
    EXPECT_EQ(pacer.IntervalMs(), 0);
    EXPECT_LE(pacer.NextQueryAtMs(), t);
    // A check in the calm stretch starts the count again.
    pacer.OnRobotCheck();
    for (int i = 1; i < kCalmQueries; ++i) pacer.OnQuery(t += 3000);
    pacer.OnRobotCheck();
    EXPECT_EQ(pacer.IntervalMs(), 6000);
}

// The pacers of two processes on one machine: a robot check one of them met
// slows the other, and a turn one took is not the other's.
TEST(QueryPacingTest, PacersSharingAStateTakeTurns) {
    struct InMemory : SharedPacerState {
        PacerState state;
        void Update(const std::function<void(PacerState&)>& change) override { change(state); }
    } shared;
    QueryPacer a = Pacer();
    QueryPacer b = Pacer();
    a.Share(&shared);
    b.Share(&shared);
    EXPECT_TRUE(a.TakeTurn(1000));
    EXPECT_TRUE(b.TakeTurn(1000));  // no interval yet: both go
    a.OnRobotCheck();
    EXPECT_EQ(b.IntervalMs(), 3000);
    EXPECT_EQ(b.NextQueryAtMs(), 4000);
    EXPECT_FALSE(b.TakeTurn(3999));
    EXPECT_TRUE(b.TakeTurn(4000));
    EXPECT_FALSE(a.TakeTurn(4000));  // b took it
    EXPECT_EQ(a.NextQueryAtMs(), 7000);
}

TEST(MachinePacing, TheProcessesOfAMachineShareOneFile) {
    const test_servers::TempDir dir;
    const std::string path = dir / "pacing-www.baidu.com";
    MachinePacing file(path);
    QueryPacer pacer = Pacer();
    pacer.Share(&file);
    pacer.OnQuery(5000);
    pacer.OnRobotCheck();
    ASSERT_EQ(pacer.NextQueryAtMs(), 8000);

    // Another process takes the turn that came due, under the file's lock.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        MachinePacing theirs(path);
        QueryPacer other = Pacer();
        other.Share(&theirs);
        _exit(other.IntervalMs() == 3000 && other.TakeTurn(8000) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(pacer.TakeTurn(8000));
    EXPECT_EQ(pacer.NextQueryAtMs(), 11000);

    // Times of an earlier boot mean nothing now; the interval the engine asked for stands.
    std::ofstream(path, std::ios::trunc) << "boot=an-earlier-one\ninterval=6000\ncalm=2\nlast=5000\nnext=999999999\n";
    EXPECT_EQ(pacer.IntervalMs(), 6000);
    EXPECT_TRUE(pacer.TakeTurn(0));
    // A file that is no state at all starts one afresh.
    std::ofstream(path, std::ios::trunc) << "\x01garbage=";
    EXPECT_EQ(pacer.IntervalMs(), 0);
}

}  // namespace
}  // namespace tallowin::check
