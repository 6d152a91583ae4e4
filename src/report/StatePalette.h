// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The colours of a segment's state and of a verdict, one set for every place
// that shows them: the window's result list, its report tab and legend, and
// the HTML report.

#include "check/Finding.h"
#include "sources/Verdict.h"

namespace tallowin::report {

struct StateColours {
    const char* background;  // "#rrggbb"
    const char* text;
};

constexpr StateColours ColoursOf(check::SegmentState state) {
    switch (state) {
        case check::SegmentState::Similar: return {"#ffd6d6", "#000000"};
        case check::SegmentState::Original: return {"#d9f2d9", "#000000"};
        case check::SegmentState::Failed:
        case check::SegmentState::Unchecked: break;
    }
    // Not read: grey, so it never passes for a verdict either way.
    return {"#e4e4e4", "#555555"};
}

// Underlines a similar passage in the HTML report, where a tint alone may not print.
inline constexpr const char* kSimilarMark = "#cc0000";

// The colours of a verdict once the sources are verified: a verified copy
// deeper than the engine's "similar", the engine's word alone amber, what only
// the engine highlighted a green of its own beside the original's.
constexpr StateColours ColoursOf(sources::Verdict verdict) {
    switch (verdict) {
        case sources::Verdict::Verified: return {"#ffb3b3", "#000000"};
        case sources::Verdict::Unverified: return {"#ffe2b0", "#000000"};
        case sources::Verdict::EngineOnly: return {"#eef6c8", "#000000"};
        case sources::Verdict::Original: return ColoursOf(check::SegmentState::Original);
        case sources::Verdict::Unread: break;
    }
    return ColoursOf(check::SegmentState::Unchecked);
}

// How a verdict is marked under its tint, where a tint alone may not print:
// a CSS border-bottom, or "" for none.
constexpr const char* UnderlineOf(sources::Verdict verdict) {
    switch (verdict) {
        case sources::Verdict::Verified: return "2px solid #cc0000";
        case sources::Verdict::Unverified: return "2px dashed #cc6600";
        case sources::Verdict::EngineOnly: return "1px dotted #cc0000";
        case sources::Verdict::Original:
        case sources::Verdict::Unread: break;
    }
    return "";
}

}  // namespace tallowin::report
