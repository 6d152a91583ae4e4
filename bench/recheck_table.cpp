// SPDX-License-Identifier: GPL-3.0-or-later
// Prints, for small edits to a 3,000-character article, what a recheck
// searches: the segments searched (and of them unchanged neighbours taken in),
// the shortest segment searched, and the originality beside a fresh check of
// the same text with the stand-in engine of tests/testing/RecheckTable.h.
// Run: build/dev/bench/recheck_table
#include <cstdio>

#include "testing/RecheckTable.h"

int main() {
    using namespace tallowin;
    std::printf("%-30s %8s %10s %9s %9s %12s %6s\n", "edit", "searched", "neighbours", "shortest", "segments",
                "originality", "fresh");
    for (const testing::RecheckRow& row : testing::RecheckTableRows(testing::CorpusArticle(3000))) {
        std::printf("%-30s %8d %10d %9d %9d %11d%% %5d%%\n", row.edit.c_str(), row.searched, row.neighboursAgain,
                    row.shortestNew, row.segments, row.originality, row.freshOriginality);
    }
    return 0;
}
