// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <thread>

#include "support/PacedWait.h"

namespace tallowin::support {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The most negative 64-bit value, which PacedWaitDueTime returns for any due time beyond the
// 64-bit range.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Due times are counted in 100-ns ticks, and a negative value means that long from now. Unit code
// 0 is a millisecond, so 100 give -1,000,000; code 1 is a second, 2 a minute and 3 an hour. In the
// last row, 922,337,203 x 1,000,000 ms is 9,223,372,030,000,000,000 ticks, just under the 64-bit
// limit.
TEST(PacedWaitDueTime, FollowsTheUnitTableAndDefaults) {
    struct Case {
        std::optional<int> amount;
        std::optional<int> unit;
        std::int64_t due;
    };
    const std::optional<int> omitted;
    const Case cases[] = {
        {100, 0, -1'000'000},
        {100, omitted, -1'000'000},
        {2, 1, -20'000'000},
        {1, 2, -600'000'000},
        {1, 3, -36'000'000'000},
        {2, 5, -100'000},  // other codes are milliseconds per unit
        {3, -4, 120'000},  // a negative code too, giving a moment long past
        {0, 0, 0},
        {-5, 0, 50'000},                           // negative amount: positive, already past
        {omitted, 0, -3'240'000'000'000'000'000},  // 18000000 x 18000000 ms
        {omitted, omitted, -3'240'000'000'000'000'000},
        {omitted, 1, 0},  // amount omitted with a unit: no wait
        {omitted, 7, 0},
        {1, 1'000'000'000, -10'000'000'000'000},
        // Beyond the 64-bit range, either way, the most negative value.
        {2'000'000'000, 3, kMin},
        {std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), kMin},
        {std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), kMin},
        // Exactly representable in double and in range: truncation, no rounding surprises.
        {922'337'203, 1'000'000, -9'223'372'030'000'000'000},
    };
    for (const Case& c : cases) {
        // An optional cannot be streamed, so the message writes out omitted arguments.
        EXPECT_EQ(PacedWaitDueTime(c.amount, c.unit), c.due)
            << "amount " << (c.amount ? std::to_string(*c.amount) : "omitted") << ", unit "
            << (c.unit ? std::to_string(*c.unit) : "omitted");
    }
}

class PacedWaitTest : public testing::Test {
protected:
    // One application serves the whole suite and is made only if none exists yet; argc and argv
    // are static because Qt keeps referring to them for the application's whole life.
    static void SetUpTestSuite() {
        if (QCoreApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "paced_wait_tests";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);  // lives for the whole binary
        }
    }
};

// A 10 ms ticker runs during a 100 ms wait, so at least three ticks show that timer events were
// dispatched. The 95 ms floor allows for clock granularity, and the 5 s ceiling catches a wait
// that never ends.
TEST_F(PacedWaitTest, ServesEventsWhileItWaits) {
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start();

    const auto start = Clock::now();
    EXPECT_TRUE(PacedWait(100, 0));
    const auto elapsed = Clock::now() - start;
    EXPECT_GE(elapsed, 95ms);
    EXPECT_LT(elapsed, 5s);
    EXPECT_GE(ticks, 3);
}

// Each case gives a due time of zero or in the past. The zero-delay timer posted first must still
// be pending when PacedWait returns, and processEvents then delivers it so the next case starts
// clear.
TEST_F(PacedWaitTest, PastDueTimeReturnsAtOnceWithoutDispatching) {
    struct Case {
        std::optional<int> amount;
        std::optional<int> unit;
    };
    const Case cases[] = {{0, 0}, {-100, 0}, {-1, 3}, {std::nullopt, 1}, {100, -1}};
    for (const Case& c : cases) {
        bool dispatched = false;
        QTimer::singleShot(0, [&dispatched] { dispatched = true; });
        const auto start = Clock::now();
        EXPECT_TRUE(PacedWait(c.amount, c.unit));
        EXPECT_LT(Clock::now() - start, 1s);
        EXPECT_FALSE(dispatched);
        QCoreApplication::processEvents();
        EXPECT_TRUE(dispatched);
    }
}

// The handler's wait starts about 20 ms in and lasts 150 ms, so the outer call returns only after
// the inner one, at least 165 ms from the start.
TEST_F(PacedWaitTest, WaitsStartedByHandlersNest) {
    bool innerDone = false;
    Clock::time_point innerEnd;
    QTimer::singleShot(20, [&] {
        EXPECT_TRUE(PacedWait(150, 0));
        innerDone = true;
        innerEnd = Clock::now();
    });
    const auto start = Clock::now();
    EXPECT_TRUE(PacedWait(50, 0));
    // The outer timer fired long before, but the inner wait had to end first.
    EXPECT_TRUE(innerDone);
    EXPECT_GE(innerEnd - start, 165ms);
}

// On a plain thread PacedWait returns false. Ten units of code 1 would be ten seconds, so ending
// in under five shows it did not wait.
TEST_F(PacedWaitTest, FailsAtOnceWhereNoEventLoopCanWait) {
    bool result = true;
    const auto start = Clock::now();
    std::thread([&result] { result = PacedWait(10, 1); }).join();
    EXPECT_FALSE(result);
    EXPECT_LT(Clock::now() - start, 5s);
}

}  // namespace
}  // namespace tallowin::support
