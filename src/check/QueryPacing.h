// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How fast a run may query the engine. No wait at all until the engine pushes
// back with its robot check; from then on a minimum interval between queries
// that grows with each further check and relaxes after a long calm stretch.

#include <cstdint>
#include <functional>
#include <optional>

namespace tallowin::check {

// Milliseconds of a monotonic clock. The run's waits and estimates read it, so
// tests can move time by hand.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t NowMs() const = 0;
};

// The process's steady clock.
class SteadyClock final : public Clock {
public:
    std::int64_t NowMs() const override;
};

inline constexpr std::int64_t kFirstIntervalMs = 3000;
inline constexpr std::int64_t kMaxIntervalMs = 30000;
// Queries without a robot check after which the interval halves.
inline constexpr int kCalmQueries = 50;

// How one engine is paced: the interval after its first robot check, the
// most it doubles to, and the calm stretch after which it halves.
struct Pacing {
    std::int64_t firstIntervalMs = kFirstIntervalMs;
    std::int64_t maxIntervalMs = kMaxIntervalMs;
    int calmQueries = kCalmQueries;
};

class QueryPacer {
public:
    // random01 gives numbers in [0, 1) for the jitter; a seeded generator when empty.
    explicit QueryPacer(std::function<double()> random01 = {});
    explicit QueryPacer(const Pacing& pacing, std::function<double()> random01 = {});

    // The engine answered with its robot check.
    void OnRobotCheck();
    // A query goes out at nowMs.
    void OnQuery(std::int64_t nowMs);
    // Earliest moment for the next query (no later than now when there is no interval).
    std::int64_t NextQueryAtMs() const { return nextQueryAt_; }
    // The minimum interval now in force, 0 before any robot check.
    std::int64_t IntervalMs() const { return interval_; }

private:
    void ScheduleAfter(std::int64_t queryMs);

    Pacing pacing_;
    std::function<double()> random01_;
    std::optional<std::int64_t> lastQuery_;
    std::int64_t interval_ = 0;
    std::int64_t nextQueryAt_ = INT64_MIN;
    int calmQueries_ = 0;
};

}  // namespace tallowin::check
