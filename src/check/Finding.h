// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a check run learned about each segment, kept beside the result list's
// five cells: the windows, the command line and the report writers read it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/Text.h"

namespace tallowin::check {

using common::Text;

// What a loaded page turned out to be, decided once per page.
enum class PageKind { Results, NoResults, RobotCheck, Unknown };

enum class SegmentState { Unchecked, Similar, Original, Failed };

// Why a segment could not be read. ReadLimit: reading the page hit a pattern
// or parser limit, so what it gave is not the whole page.
enum class FailReason { None, RobotCheck, LoadFailed, Timeout, UnknownPage, ReadLimit };

// One organic result of a result page.
struct FoundPage {
    Text address;  // the link as the page gives it (the engine's redirect)
    Text url;      // the real address when the page tells it, else empty
    Text title;    // plain text, no markup
    bool similar = false;
    bool excluded = false;  // on a site the user excluded: never counted
    std::string engine = {};  // id of the engine whose result page gave it
};

// One engine's search of a segment: what its result page was.
struct EngineSearch {
    std::string engine = {};  // the engine's id
    std::string host = {};    // where it was asked (host and port), as the run was told
    SegmentState state = SegmentState::Unchecked;  // similar, original or failed
    FailReason reason = FailReason::None;
    Text pageAddress;
    std::int64_t searchedAt = 0;
    bool reused = false;  // taken over from an earlier check
};

// A segment and what the engines that searched it found. With searches, the
// segment's state, reason, page address, time and mark of reuse are theirs
// together (CombineSearches): similar when an engine that read it found a
// page that counts, original when at least one engine read it and none found
// one, failed only when no engine could read it (the reason its first
// engine's). An engine that failed where another read the segment is shown
// with its reason beside the others, never as a failure of the segment, and
// a failure alone never makes a segment original.
struct SegmentFinding {
    int number = 0;  // 1-based
    Text text;
    SegmentState state = SegmentState::Unchecked;
    FailReason reason = FailReason::None;
    // In page order, engine by engine; excluded ones included.
    std::vector<FoundPage> similarPages;
    // The address of the result page that tells most: the first that shows a
    // page that counts, else the first read, else the first searched; empty
    // until the segment is searched.
    Text pageAddress;
    // When its result pages were read (the oldest that was), in milliseconds
    // since the Unix epoch; 0: never.
    std::int64_t searchedAt = 0;
    // Taken over from an earlier check of the same text instead of searched again.
    bool reused = false;
    // The file its result page was kept in (see PageKeeper), else empty: a
    // page that could not be read, to mend the reader with.
    Text keptPage;
    // Each engine's search of it, in the order the engines were asked.
    std::vector<EngineSearch> searches = {};
};

// True for a search or a finding that holds what its result page showed.
inline bool WasRead(SegmentState state) {
    return state == SegmentState::Similar || state == SegmentState::Original;
}
inline bool WasRead(const SegmentFinding& finding) { return WasRead(finding.state); }

// Sets the finding's state, reason, page address, time and mark of reuse
// from its searches and their pages; a finding without searches is left as it is.
void CombineSearches(SegmentFinding& finding);

// Puts one engine's search (`searched`, a finding of one search as
// SearchSegment gives it) into `finding`, in place of that engine's earlier
// search and pages.
void AddSearch(SegmentFinding& finding, const SegmentFinding& searched);

// The finding of one engine's search alone: its search and pages, combined.
SegmentFinding SearchOf(const SegmentFinding& finding, std::string_view engine);

// The engine's search of the finding, or null.
const EngineSearch* FindSearch(const SegmentFinding& finding, std::string_view engine);

// The key a page is told apart by: its real address when known, else the
// engine's, without a fragment.
std::string PageKey(const FoundPage& page);

// The pages of a segment that count against it (not on an excluded site), each
// once however many engines found it, in the order found.
std::vector<const FoundPage*> PagesThatCount(const SegmentFinding& finding);

// Names used in JSON, CSV and HTML reports.
inline const char* StateName(SegmentState state) {
    switch (state) {
        case SegmentState::Similar: return "similar";
        case SegmentState::Original: return "original";
        case SegmentState::Failed: return "failed";
        case SegmentState::Unchecked: break;
    }
    return "unchecked";
}

inline const char* ReasonName(FailReason reason) {
    switch (reason) {
        case FailReason::RobotCheck: return "robot-check";
        case FailReason::LoadFailed: return "load-failed";
        case FailReason::Timeout: return "timeout";
        case FailReason::UnknownPage: return "unknown-page";
        case FailReason::ReadLimit: return "read-limit";
        case FailReason::None: break;
    }
    return "";
}

// The reason in plain Chinese, for the windows and the reports.
inline const char* ReasonText(FailReason reason) {
    switch (reason) {
        case FailReason::RobotCheck: return "需要安全验证";
        case FailReason::LoadFailed: return "页面加载失败";
        case FailReason::Timeout: return "等待超时";
        case FailReason::UnknownPage: return "无法识别的页面";
        case FailReason::ReadLimit: return "页面过于复杂，无法读取";
        case FailReason::None: break;
    }
    return "";
}

inline const char* PageKindName(PageKind kind) {
    switch (kind) {
        case PageKind::Results: return "results";
        case PageKind::NoResults: return "no-results";
        case PageKind::RobotCheck: return "robot-check";
        case PageKind::Unknown: break;
    }
    return "unknown";
}

}  // namespace tallowin::check
