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

// A pacer's state. The times are of the steady clock, which the processes
// of one machine share.
struct PacerState {
    std::int64_t intervalMs = 0;
    int calmQueries = 0;
    std::optional<std::int64_t> lastQueryMs;
    std::int64_t nextQueryAtMs = INT64_MIN;
};

// Where the pacers of several processes keep one state, so that the
// processes of a machine spend its engine budget together instead of each
// spending it anew: each change is made under a lock, on the state as it
// stands there.
class SharedPacerState {
public:
    virtual ~SharedPacerState() = default;
    // Calls `change` with the state as kept (a fresh one when none) and keeps
    // what it leaves, none of the other processes changing it meanwhile.
    virtual void Update(const std::function<void(PacerState&)>& change) = 0;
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
    // A query goes out at nowMs if it is its turn (NextQueryAtMs has come;
    // with a shared state, no other process took it meanwhile); false when not.
    bool TakeTurn(std::int64_t nowMs);
    // From now on the state is the one `shared` keeps (which must outlive the pacer).
    void Share(SharedPacerState* shared) { shared_ = shared; }
    // Earliest moment for the next query (no later than now when there is no interval).
    std::int64_t NextQueryAtMs() const;
    // The minimum interval now in force, 0 before any robot check.
    std::int64_t IntervalMs() const;

private:
    // Runs `change` on the state, the shared one when there is one.
    void Change(const std::function<void()>& change) const;
    void Query(std::int64_t nowMs);
    void ScheduleAfter(std::int64_t queryMs);

    Pacing pacing_;
    std::function<double()> random01_;
    mutable PacerState state_;
    SharedPacerState* shared_ = nullptr;
};

}  // namespace tallowin::check
