// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// tallowin-check's use of the history it shares with the window: each check
// is saved as it runs, and what was read before is not searched again.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "check/CheckRun.h"
#include "check/Recheck.h"
#include "common/Text.h"
#include "history/SqliteStore.h"

namespace tallowin::tools {

using common::Text;

class CheckHistory {
public:
    struct Settings {
        bool use = true;        // false: --no-history, neither read nor written
        bool fresh = false;     // --fresh: search everything, still save
        int maxAgeDays = 7;     // --max-age: findings older than this are searched again
    };
    explicit CheckHistory(const Settings& settings);

    // The cut of `article` read from `path`: what a check of the same file or
    // of identical segments found within the age limit is kept, the rest is
    // to search. Without the history, the plain first cut.
    check::RecheckPlan Plan(const std::string& path, const Text& article, const Text& searchHost,
                            const std::vector<Text>& excludedSites);
    // Records the check about to run; later calls save into it.
    void Begin(const std::string& path, const Text& article, const Text& searchHost, const check::RecheckPlan& plan);
    void Save(const check::SegmentFinding& finding);
    void Finish(check::CheckRunOutcome outcome);

private:
    // Says once per problem on stderr that the history is not being saved.
    void Warn(const history::StoreError& error);

    Settings settings_;
    std::unique_ptr<history::SqliteStore> store_;
    std::optional<std::int64_t> checkId_;
    history::ErrorKind lastWarned_ = history::ErrorKind::None;
};

// Reads "--max-age DAYS": a whole number of days from 0 on; none otherwise.
std::optional<int> ParseMaxAgeDays(const std::string& value);

}  // namespace tallowin::tools
