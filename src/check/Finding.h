// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a check run learned about each segment, kept beside the result list's
// five cells: the windows, the command line and the report writers read it.

#include <cstdint>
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
};

struct SegmentFinding {
    int number = 0;  // 1-based
    Text text;
    SegmentState state = SegmentState::Unchecked;
    FailReason reason = FailReason::None;
    std::vector<FoundPage> similarPages;  // in page order, excluded ones included
    // The address the search browser showed once the page had loaded; empty
    // until the segment is searched.
    Text pageAddress;
    // When its result page was read, in milliseconds since the Unix epoch; 0: never.
    std::int64_t searchedAt = 0;
    // Taken over from an earlier check of the same text instead of searched again.
    bool reused = false;
    // The file its result page was kept in (see PageKeeper), else empty: a
    // page that could not be read, to mend the reader with.
    Text keptPage;
};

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
