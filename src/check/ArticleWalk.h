// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The article as written (UTF-8) walked along the segments (GBK) cut from it:
// which character of the article lies in which segment. The reports lay the
// article out by it, and the verdicts of the verified sources, whose passages
// point into the article as written, reach the segments through it.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "check/Finding.h"

namespace tallowin::check {

// Calls `visit` for each character of the article in order: the index of the
// segment it lies in (-1 between two), whether it is one of the segment's
// characters or a blank or line break the cut left out, whether it ends the
// segment, the character as written and where it stands in the article. A
// blank the cut kept between two words stands for the first blank of its run.
// False when the article does not spell the segments; `visit` has then seen
// the characters up to there.
struct WalkedCharacter {
    int segment = -1;
    bool counted = false;
    bool ends = false;
    bool lineBreak = false;
    std::string_view written;
    std::string_view gbk;  // as the cut saw it: "?" for a character GBK lacks
    int offset = 0;        // bytes into the article
    int length = 0;
};
bool WalkArticle(const std::vector<SegmentFinding>& segments, std::string_view article,
                 const std::function<void(const WalkedCharacter&)>& visit);

// The segments' text as the article (UTF-8) has it: a segment holds GBK, with
// "?" for each character GBK lacks. From the first segment the article does
// not spell, "" (its own text stands); "" too for a segment that reads the
// same either way.
std::vector<std::string> WrittenSegments(const std::vector<SegmentFinding>& segments, std::string_view article);

}  // namespace tallowin::check
