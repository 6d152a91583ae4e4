// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The article as a report shows it: in its own paragraphs, each segment's
// passage tinted by its state behind a small number where it begins. One
// rendering serves the window's report tab and the HTML report.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "check/Finding.h"
#include "report/Report.h"

namespace tallowin::report {

// Where a rendering's links lead, and how it tells a time.
struct PassageLinks {
    // Where a passage leads; "" for nowhere.
    std::function<std::string(const check::SegmentFinding&)> passage;
    // Where the mark of source `index` (its place in the sources' report) leads.
    std::function<std::string(int index)> source;
    // When a segment taken over from an earlier check was searched: "今天检索".
    std::function<std::string(std::int64_t searchedAtMs)> searchedWhen;
};

// "第 3 段：2 个相似网页（今天检索）", with a line per source holding some of it.
std::string PassageTip(const check::SegmentFinding& segment, const PassageLinks& links,
                       const sources::SourcesReport* sources);

// The paragraphs of the article (UTF-8) as HTML, with the first `shown`
// segments laid over them; the rest of the article is left out. When the
// article does not spell the segments (it changed since, or is not known), the
// passages follow one another in one paragraph. With the verified sources,
// each passage is followed by a mark per source holding some of it. The HTML
// keeps to what both a browser and Qt's rich text read: inline styles, spans,
// links, <sup>.
std::string ArticleHtml(const std::vector<check::SegmentFinding>& segments, std::string_view article,
                        const sources::SourcesReport* sources, const PassageLinks& links, std::size_t shown);

// Walks the article (UTF-8) along the segments (GBK) that were cut from it,
// calling `visit` for each character of the article in order: the index of
// the segment it lies in (-1 between two), whether it is one of the segment's
// characters or a blank or line break the cut left out, whether it ends the
// segment, and the character as written. A blank the cut kept between two
// words stands for the first blank of its run. False when the article does not
// spell the segments; `visit` has then seen the characters up to there.
struct WalkedCharacter {
    int segment = -1;
    bool counted = false;
    bool ends = false;
    bool lineBreak = false;
    std::string_view written;
    std::string_view gbk;  // as the cut saw it: "?" for a character GBK lacks
};
bool WalkArticle(const std::vector<check::SegmentFinding>& segments, std::string_view article,
                 const std::function<void(const WalkedCharacter&)>& visit);

// The segments' text as the article (UTF-8) has it: a segment holds GBK, with
// "?" for each character GBK lacks. From the first segment the article does
// not spell, "" (its own text stands); "" too for a segment that reads the
// same either way.
std::vector<std::string> WrittenSegments(const std::vector<check::SegmentFinding>& segments,
                                         std::string_view article);

std::string HtmlEscape(std::string_view text);

}  // namespace tallowin::report
