// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The colours of a segment's state, one set for every place that shows it:
// the window's result list, its report tab and legend, and the HTML report.

#include "check/Finding.h"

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

}  // namespace tallowin::report
