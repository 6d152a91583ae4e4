// SPDX-License-Identifier: GPL-3.0-or-later
// A check run without a browser, for the store's process tests: begins a check
// of `count` segments and saves one finding after another, printing
// "saved N" once finding N is committed, then finishes the check.
//   history_writer DATABASE TAG COUNT

#include <cstdio>
#include <cstdlib>
#include <string>

#include "history/SqliteStore.h"

using tallowin::check::FoundPage;
using tallowin::check::SegmentFinding;
using tallowin::check::SegmentState;
using tallowin::common::Text;

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: history_writer DATABASE TAG COUNT\n");
        return 2;
    }
    const Text tag{std::string_view(argv[2])};
    const int count = std::atoi(argv[3]);
    auto [store, error] = tallowin::history::SqliteStore::Open(argv[1]);
    if (!store) {
        std::fprintf(stderr, "open: %s\n", error.detail.c_str());
        return 1;
    }
    std::vector<SegmentFinding> segments(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        segments[static_cast<std::size_t>(i)].number = i + 1;
        segments[static_cast<std::size_t>(i)].text = tag + Text(std::to_string(i + 1));
    }
    const auto id = store->BeginCheck({argv[2], "search.example", argv[2], tallowin::history::NowMilliseconds()}, segments);
    if (!id) {
        std::fprintf(stderr, "begin: %s\n", id.Error().detail.c_str());
        return 1;
    }
    std::printf("check %lld\n", static_cast<long long>(*id));
    std::fflush(stdout);
    for (SegmentFinding& finding : segments) {
        finding.state = finding.number % 2 == 0 ? SegmentState::Similar : SegmentState::Original;
        finding.searchedAt = tallowin::history::NowMilliseconds();
        if (finding.state == SegmentState::Similar) {
            finding.similarPages.push_back(FoundPage{"http://www.baidu.com/link?url=" + finding.text,
                                                     "https://example.com/" + finding.text, "标题" + finding.text,
                                                     true, false});
        }
        if (const auto saved = store->SaveFinding(*id, finding); !saved) {
            std::fprintf(stderr, "save %d: %s\n", finding.number, saved.Error().detail.c_str());
            return 1;
        }
        std::printf("saved %d\n", finding.number);
        std::fflush(stdout);
    }
    if (!store->FinishCheck(*id, tallowin::history::CheckState::Finished, tallowin::history::NowMilliseconds())) {
        return 1;
    }
    return 0;
}
