// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The article as a report shows it: in its own paragraphs, each segment's
// passage tinted by its state behind a small number where it begins. One
// rendering serves the window's report tab and the HTML report.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/ArticleWalk.h"
#include "check/Finding.h"
#include "report/Report.h"
#include "sources/Verdict.h"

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

// The verdicts of the segments with their verified sources; none without
// sources, or when the article compared does not spell the segments.
std::optional<sources::ArticleVerdicts> VerdictsOf(const std::vector<check::SegmentFinding>& segments,
                                                   const sources::SourcesReport* sources);

// What a stretch's verdict rests on, naming the page that proves a verified
// copy or the pages that could not be read: a tip's line.
std::string VerdictTip(const sources::SourcesReport& sources, const check::SegmentFinding& segment,
                       sources::Verdict verdict, int proof);

// A segment's verdict as a spreadsheet cell or a row's tip tells it: "原创",
// or "已核实 20 字，原创 16 字" when its characters differ, the row's first.
std::string SegmentVerdictText(const sources::SegmentVerdicts& segment);

// The paragraphs of the article (UTF-8) as HTML, with the first `shown`
// segments laid over them; the rest of the article is left out. When the
// article does not spell the segments (it changed since, or is not known), the
// passages follow one another in one paragraph. With the verified sources,
// each passage is followed by a mark per source holding some of it, and its
// stretches are tinted by their verdicts. The HTML
// keeps to what both a browser and Qt's rich text read: inline styles, spans,
// links, <sup>.
std::string ArticleHtml(const std::vector<check::SegmentFinding>& segments, std::string_view article,
                        const sources::SourcesReport* sources, const PassageLinks& links, std::size_t shown);

// The walk of the article along its segments, as check gives it.
using check::WalkArticle;
using check::WalkedCharacter;
using check::WrittenSegments;

std::string HtmlEscape(std::string_view text);

}  // namespace tallowin::report
