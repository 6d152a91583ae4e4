// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The result list's row: five text cells per segment, derived from the
// segment's finding. The summary reads them back; the windows show them.

#include <array>
#include <vector>

#include "check/Finding.h"
#include "common/Text.h"

namespace tallowin::check {

using common::Text;

// Columns of a result row.
inline constexpr int kColumnSimilarUrls = 0;  // addresses, each followed by CR LF
inline constexpr int kColumnNumber = 1;       // 1-based segment number
inline constexpr int kColumnSegment = 2;      // segment text
inline constexpr int kColumnRedCount = 3;     // similar count, "" until searched
inline constexpr int kColumnComparison = 4;   // address shown after the page loaded
inline constexpr int kResultColumns = 5;

// Column 3 of a segment whose result page could not be read.
inline constexpr const char* kSearchFailed = "检索失败";
// Column 3 of a segment a stopped run never reached, once the run has ended.
inline constexpr const char* kNotSearched = "未检查";
// Why such a segment has no finding, for its tooltip and the reports.
inline constexpr const char* kNotSearchedWhy = "检查在这一段之前停止了，这一段没有检索";

struct ResultRow {
    std::array<Text, kResultColumns> cells;
    const Text& operator[](int column) const { return cells.at(static_cast<std::size_t>(column)); }
};

// The row of one finding. Column 3 of a segment not searched stays empty
// while its run goes on and reads "未检查" once the run has ended; pages on
// excluded sites are not addresses of the row, and a page two engines found
// is one.
ResultRow RowOf(const SegmentFinding& finding, bool runEnded);
std::vector<ResultRow> RowsOf(const std::vector<SegmentFinding>& findings, bool runEnded);

}  // namespace tallowin::check
