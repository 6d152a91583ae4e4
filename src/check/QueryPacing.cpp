// SPDX-License-Identifier: GPL-3.0-or-later
#include "check/QueryPacing.h"

#include <algorithm>
#include <chrono>
#include <random>

namespace tallowin::check {

std::int64_t SteadyClock::NowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QueryPacer::QueryPacer(std::function<double()> random01)
    : QueryPacer(Pacing{}, std::move(random01)) {}

QueryPacer::QueryPacer(const Pacing& pacing, std::function<double()> random01)
    : pacing_(pacing), random01_(std::move(random01)) {
    if (!random01_) {
        random01_ = [engine = std::minstd_rand(std::random_device{}())]() mutable {
            return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
        };
    }
}

void QueryPacer::Change(const std::function<void()>& change) const {
    if (shared_ == nullptr) {
        change();
        return;
    }
    shared_->Update([&](PacerState& kept) {
        state_ = kept;
        change();
        kept = state_;
    });
}

std::int64_t QueryPacer::NextQueryAtMs() const {
    std::int64_t next = 0;
    Change([&] { next = state_.nextQueryAtMs; });
    return next;
}

std::int64_t QueryPacer::IntervalMs() const {
    std::int64_t interval = 0;
    Change([&] { interval = state_.intervalMs; });
    return interval;
}

void QueryPacer::OnRobotCheck() {
    Change([&] {
        state_.intervalMs = state_.intervalMs == 0 ? pacing_.firstIntervalMs
                                                   : std::min(state_.intervalMs * 2, pacing_.maxIntervalMs);
        state_.calmQueries = 0;
        if (state_.lastQueryMs) ScheduleAfter(*state_.lastQueryMs);
    });
}

void QueryPacer::OnQuery(std::int64_t nowMs) {
    Change([&] { Query(nowMs); });
}

bool QueryPacer::TakeTurn(std::int64_t nowMs) {
    bool taken = false;
    Change([&] {
        if (nowMs < state_.nextQueryAtMs) return;
        Query(nowMs);
        taken = true;
    });
    return taken;
}

void QueryPacer::Query(std::int64_t nowMs) {
    state_.lastQueryMs = nowMs;
    if (state_.intervalMs > 0 && ++state_.calmQueries >= pacing_.calmQueries) {
        state_.intervalMs = state_.intervalMs / 2 < pacing_.firstIntervalMs ? 0 : state_.intervalMs / 2;
        state_.calmQueries = 0;
    }
    ScheduleAfter(nowMs);
}

void QueryPacer::ScheduleAfter(std::int64_t queryMs) {
    if (state_.intervalMs == 0) {
        state_.nextQueryAtMs = INT64_MIN;
        return;
    }
    // A fixed beat is easy for the engine to recognise; up to a third more breaks it.
    const double jitter = std::clamp(random01_(), 0.0, 1.0) * static_cast<double>(state_.intervalMs) / 3.0;
    state_.nextQueryAtMs = queryMs + state_.intervalMs + static_cast<std::int64_t>(jitter);
}

}  // namespace tallowin::check
