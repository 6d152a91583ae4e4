// SPDX-License-Identifier: GPL-3.0-or-later
#include "check/ResultList.h"

#include "common/TextOps.h"

namespace tallowin::check {

// Fills the number, segment and comparison cells from the finding as it is. Column 3 and the
// address cell are filled only by state, so a failed segment lists no addresses.
ResultRow RowOf(const SegmentFinding& finding, bool runEnded) {
    ResultRow row;
    row.cells[kColumnNumber] = common::NumberText(finding.number);
    row.cells[kColumnSegment] = finding.text;
    row.cells[kColumnComparison] = finding.pageAddress;
    switch (finding.state) {
        case SegmentState::Unchecked:
            // While the run goes on, column 3 stays empty. That keeps a segment still waiting
            // apart from one a stopped run never reached.
            if (runEnded) row.cells[kColumnRedCount] = kNotSearched;
            break;
        case SegmentState::Failed: row.cells[kColumnRedCount] = kSearchFailed; break;
        case SegmentState::Similar:
        case SegmentState::Original: {
            // Each page once, whichever engines found it.
            const std::vector<const FoundPage*> counted = PagesThatCount(finding);
            Text addresses;
            // Two pages give "a\r\nb\r\n", with the trailing CR LF kept after the last address.
            for (const FoundPage* page : counted) addresses += page->address + "\r\n";
            row.cells[kColumnSimilarUrls] = addresses;
            // The count is taken from the same list as the addresses, so column 3 always equals
            // the number of addresses in column 0.
            row.cells[kColumnRedCount] = common::NumberText(static_cast<int>(counted.size()));
            break;
        }
    }
    return row;
}

// Gives one row per finding, in the findings' order, all with the same runEnded.
std::vector<ResultRow> RowsOf(const std::vector<SegmentFinding>& findings, bool runEnded) {
    std::vector<ResultRow> rows;
    rows.reserve(findings.size());
    for (const SegmentFinding& finding : findings) rows.push_back(RowOf(finding, runEnded));
    return rows;
}

}  // namespace tallowin::check
