// SPDX-License-Identifier: GPL-3.0-or-later
// The history stores: what saving a finding adds to each segment of a run,
// in the SQLite file in $TMPDIR (or /tmp) and in a team's PostgreSQL database
// on a server of this machine (Debian's postgresql-15, started by the
// benchmark with fsync on, over its Unix socket); and opening a history of
// 10,000 checks and reading its list.
//
//   cmake --preset release && cmake --build --preset release --target history_bench
//   build/release/bench/history_bench
//
// Targets: SaveFinding under 1 ms per segment in the file and under 5 ms in
// the team's database (a run without a store does none of this work, so its
// time is what saving adds); opening the file and listing 10,000 checks of 84
// segments each under 100 ms.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "history/PgStore.h"
#include "history/SqliteStore.h"
#include "testing/Postgres.h"

namespace {

using tallowin::check::FoundPage;
using tallowin::check::SegmentFinding;
using tallowin::check::SegmentState;
using tallowin::common::Text;
using tallowin::history::SqliteStore;
using tallowin::history::StoreError;

constexpr int kSegments = 84;  // a 3,000-character article

class Folder {
public:
    Folder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && base[0] != 0 ? base : "/tmp") + "/tallowin-bench-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    std::string Db() const { return path_ + "/history.sqlite3"; }

private:
    std::string path_;
};

// A segment as a run leaves it: 36 characters, read, with two similar pages
// of realistic addresses and titles.
SegmentFinding Finding(int number, int variant) {
    SegmentFinding finding;
    finding.number = number;
    std::string text;
    for (int i = 0; i < 36; ++i) text += "\xC4\xEA";  // 36 double-byte characters
    text += std::to_string(variant);
    finding.text = Text(text);
    finding.state = SegmentState::Similar;
    finding.searchedAt = tallowin::history::NowMilliseconds();
    for (int i = 0; i < 2; ++i) {
        finding.similarPages.push_back(FoundPage{
            Text("http://www.baidu.com/link?url=Jx2kq8dLrP0aVb7n3GmZ1cWfYtH5sQeR9uKoIiA4BzXyN6lD_" + std::to_string(i)),
            Text("https://www.example.com/articles/2026/12/" + std::to_string(variant) + ".html"),
            Text(std::string(20, 'T')), true, false});
    }
    return finding;
}

// Saves a run's findings one after another, a new check every 84 segments.
void SaveFindings(benchmark::State& state, tallowin::history::Store& store) {
    std::vector<SegmentFinding> unchecked(kSegments);
    for (int i = 0; i < kSegments; ++i) unchecked[static_cast<std::size_t>(i)].number = i + 1;
    auto id = store.BeginCheck({"article", "www.baidu.com", "", 1}, unchecked);
    int number = 0;
    int variant = 0;
    for (auto _ : state) {
        if (number == kSegments) {  // a new check every 84 segments, as runs go
            state.PauseTiming();
            id = store.BeginCheck({"article", "www.baidu.com", "", 1}, unchecked);
            number = 0;
            state.ResumeTiming();
        }
        const SegmentFinding finding = Finding(++number, ++variant);
        if (!id) {
            state.SkipWithError(id.Error().detail.c_str());
            return;
        }
        if (const auto saved = store.SaveFinding(*id, finding); !saved) {
            state.SkipWithError(saved.Error().detail.c_str());
            return;
        }
    }
}

void BM_SaveFinding(benchmark::State& state) {
    Folder folder;
    auto [store, error] = SqliteStore::Open(folder.Db());
    if (!store) {
        state.SkipWithError(error.detail.c_str());
        return;
    }
    SaveFindings(state, *store);
}
BENCHMARK(BM_SaveFinding)->Unit(benchmark::kMicrosecond);

void BM_SaveFindingPostgres(benchmark::State& state) {
    static tallowin::test_servers::Postgres server(true);
    if (!server.Started()) {
        state.SkipWithError("no PostgreSQL server could be started");
        return;
    }
    auto [store, error] = tallowin::history::PgStore::Open(server.Url(server.NewDatabase()), {});
    if (!store) {
        state.SkipWithError(error.detail.c_str());
        return;
    }
    SaveFindings(state, *store);
}
BENCHMARK(BM_SaveFindingPostgres)->Unit(benchmark::kMicrosecond);

void BM_OpenAndListTenThousandChecks(benchmark::State& state) {
    static Folder folder;
    static bool built = false;
    if (!built) {
        auto [store, error] = SqliteStore::Open(folder.Db());
        if (!store) {
            state.SkipWithError(error.detail.c_str());
            return;
        }
        std::vector<SegmentFinding> findings;
        findings.reserve(kSegments);
        for (int c = 0; c < 10'000; ++c) {
            findings.clear();
            for (int i = 1; i <= kSegments; ++i) findings.push_back(Finding(i, c * kSegments + i));
            const auto begun = store->BeginCheck({std::string(3000, 'a') + std::to_string(c), "www.baidu.com", "", c},
                                                 findings);
            if (!begun) {
                state.SkipWithError(begun.Error().detail.c_str());
                return;
            }
        }
        built = true;
    }
    for (auto _ : state) {
        const std::unique_ptr<SqliteStore> store = SqliteStore::Open(folder.Db()).store;
        std::vector<tallowin::history::CheckInfo> checks;
        if (store) {
            if (auto listed = store->ListChecks()) checks = std::move(*listed);
        }
        if (checks.size() != 10'000) {
            state.SkipWithError("the history did not list 10,000 checks");
            return;
        }
        benchmark::DoNotOptimize(checks.data());
    }
}
BENCHMARK(BM_OpenAndListTenThousandChecks)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
