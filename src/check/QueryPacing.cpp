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

void QueryPacer::OnRobotCheck() {
    interval_ =
        interval_ == 0 ? pacing_.firstIntervalMs : std::min(interval_ * 2, pacing_.maxIntervalMs);
    calmQueries_ = 0;
    if (lastQuery_) ScheduleAfter(*lastQuery_);
}

void QueryPacer::OnQuery(std::int64_t nowMs) {
    lastQuery_ = nowMs;
    if (interval_ > 0 && ++calmQueries_ >= pacing_.calmQueries) {
        interval_ = interval_ / 2 < pacing_.firstIntervalMs ? 0 : interval_ / 2;
        calmQueries_ = 0;
    }
    ScheduleAfter(nowMs);
}

void QueryPacer::ScheduleAfter(std::int64_t queryMs) {
    if (interval_ == 0) {
        nextQueryAt_ = INT64_MIN;
        return;
    }
    // A fixed beat is easy for the engine to recognise; up to a third more breaks it.
    const double jitter = std::clamp(random01_(), 0.0, 1.0) * static_cast<double>(interval_) / 3.0;
    nextQueryAt_ = queryMs + interval_ + static_cast<std::int64_t>(jitter);
}

}  // namespace tallowin::check
