// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Counts the results of a search-engine result page whose title and abstract
// are largely highlighted (the engine's em marks for the words of the query)
// and collects their addresses.

#include <string_view>
#include <vector>

#include "common/Text.h"

namespace tallowin::check {

using common::Text;
using common::TextArray;

// One match is one result block: group 1 the link's href (verbatim), group 2
// the title's inner HTML, group 3 the abstract's inner HTML. Stored with
// "#引号" for each double quote; matched case-insensitively, and since the dot
// does not match a line feed, a block must stand on one line.
inline constexpr const char* ResultBlockPattern =
    "<div class=#引号result c-container .*?><h3.*?><a href=#引号(.*?)#引号.*?>(.*?)</a></h3>"
    "<div class=#引号c-abstract#引号>(.*?)</div>";
// Span elements (a date in the abstract, say) are removed before measuring.
inline constexpr const char* SpanPattern = "<span.*?/span>";
// One highlighted piece; group 1 is its text.
inline constexpr const char* HighlightPattern = "<em>(.*?)</em>";

// A result counts when its highlighted text is more than this times its plain text.
inline constexpr float SimilarityThreshold = 0.6f;

// Empties `urls`, sets `count` to 0, then counts each result block whose ratio
// of highlighted to other bytes exceeds `threshold` by more than 0.0000001 and
// appends its address. `blockCount`, when given, receives the number of result
// blocks recognised, which tells a page of another layout (0 blocks) from a
// page without similar results. Always true.
bool AnalyseResultPage(float threshold, const Text& html, int& count, TextArray& urls,
                       int* blockCount = nullptr);

// How one result measures: red and rest bytes of its title and abstract, and
// whether it counts as similar. The texts are split as SplitHighlighted splits
// them, without the regular-expression engine (a page has hundreds of them).
struct ResultMeasure {
    int red = 0;
    int rest = 0;
    bool similar = false;
};
ResultMeasure MeasureResult(float threshold, const Text& title, const Text& abstract);

// One result block as the block pattern reads it.
struct ResultBlock {
    Text address;   // verbatim
    Text title;     // inner HTML
    Text abstract;  // inner HTML, spans removed
    ResultMeasure measure;
};
struct ResultBlocks {
    std::vector<ResultBlock> blocks;  // page order
    // The block pattern stopped at the engine's limit: the blocks are not all
    // there are.
    bool limitHit = false;
    // A match ran over the start of another result container (an organic
    // result, a card or an advertisement), or is one of those that never
    // count: it glued parts of two things together, so no block of the page
    // can be trusted.
    bool crossed = false;
};
// What AnalyseResultPage counts, block by block.
ResultBlocks ReadResultBlocks(float threshold, const Text& html);

// Whether `markup` holds, from its second byte on, the start tag of an element
// whose class names a result container ("result", "c-container", "result-op"
// or "EC_result"), or whether its own start tag is that of a card or an
// advertisement.
bool HoldsAnotherContainer(std::string_view markup);

// `red`: the texts of all em elements joined, `rest`: the text with every em
// element removed; both through NormaliseForCount. Other markup stays in rest.
void SplitHighlighted(const Text& text, Text& red, Text& rest);

// Removes blanks, then the punctuation the engine highlights inconsistently
// (twenty marks, matched case-sensitively at character starts).
Text NormaliseForCount(const Text& text);

}  // namespace tallowin::check
