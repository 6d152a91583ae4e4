// SPDX-License-Identifier: GPL-3.0-or-later
#include "check/QueryPacing.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tallowin::check
