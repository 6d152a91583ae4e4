// SPDX-License-Identifier: GPL-3.0-or-later
#include "check/ResultPageAnalysis.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "common/TextOps.h"
#include "platform/Automation.h"
#include "support/RegexObject.h"

namespace tallowin::check {

namespace {

// Each analysis call holds automation for the thread for its own duration.
class AutomationScope {
public:
    AutomationScope() { platform::InitializeAutomation(); }
    ~AutomationScope() { platform::UninitializeAutomation(); }
    AutomationScope(const AutomationScope&) = delete;
    AutomationScope& operator=(const AutomationScope&) = delete;
};

// The marks are removed one after the other in this order: the single
// characters up to "-", then "&gt;", then the last three. "&gt;" comes after
// "-", so "&-gt;" loses both; before "/", so "&g/t;" keeps an "&gt;".
using namespace std::string_view_literals;
constexpr std::string_view kMarksBeforeGt[] = {
    "，"sv, "。"sv, "！"sv, "；"sv, "、"sv, "？"sv, "'"sv, "{"sv,
    "【"sv, "】"sv, "|"sv,  "."sv,  ","sv,  "!"sv,  "?"sv, "-"sv,
};
constexpr const char* kGt = "&gt;";
constexpr std::string_view kMarksAfterGt[] = {"/"sv, "\\"sv, ":"sv};

// Removes every whole character (one or two bytes) that is one of `marks`.
// Removing whole characters leaves every other character as it was, so one
// walk removes what a pass per mark would. `text` holds no lone lead byte at
// its end (the blanks' removal drops it).
template <std::size_t N>
std::string RemoveCharacters(std::string_view text, const std::string_view (&marks)[N]) {
    std::string out;
    out.reserve(text.size());
    std::size_t kept = 0;  // start of the run of characters kept so far
    for (std::size_t p = 0; p < text.size();) {
        const bool pair =
            common::IsLeadByte(static_cast<unsigned char>(text[p])) && p + 1 < text.size();
        const std::size_t length = pair ? 2 : 1;
        bool mark = false;
        for (const std::string_view m : marks) {
            mark =
                mark || (m.size() == length && m[0] == text[p] && (!pair || m[1] == text[p + 1]));
        }
        if (mark) {
            out.append(text.substr(kept, p - kept));
            kept = p + length;
        }
        p += length;
    }
    out.append(text.substr(kept));
    return out;
}

// Difference beyond which one real number counts as greater than another.
constexpr double kGreaterMargin = 0.0000001;

// ---- start tags of result containers, for telling real blocks from glued ones

bool IsTagBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

// What a start tag's class says about it.
struct ContainerClasses {
    bool container = false;    // any of the container tokens
    bool neverCounts = false;  // a card or an advertisement
};

ContainerClasses ClassifyTokens(std::string_view classes) {
    ContainerClasses out;
    std::size_t at = 0;
    while (at < classes.size()) {
        while (at < classes.size() && IsTagBlank(classes[at])) ++at;
        std::size_t end = at;
        while (end < classes.size() && !IsTagBlank(classes[end])) ++end;
        const std::string_view token = classes.substr(at, end - at);
        const bool never = token == "result-op" || token == "EC_result";
        out.neverCounts = out.neverCounts || never;
        out.container = out.container || never || token == "result" || token == "c-container";
        at = end;
    }
    return out;
}

// The classes of the start tag at `markup[at]` ('<'); `end` is set past it.
// Not a start tag: nothing, `end` one past the '<'.
ContainerClasses StartTagClasses(std::string_view markup, std::size_t at, std::size_t& end) {
    end = at + 1;
    if (end >= markup.size() || !IsAsciiLetter(markup[end])) return {};
    while (end < markup.size() && !IsTagBlank(markup[end]) && markup[end] != '>' &&
           markup[end] != '/') {
        ++end;
    }
    ContainerClasses classes;
    while (end < markup.size() && markup[end] != '>') {
        if (IsTagBlank(markup[end]) || markup[end] == '/') {
            ++end;
            continue;
        }
        const std::size_t nameStart = end;
        while (end < markup.size() && !IsTagBlank(markup[end]) && markup[end] != '=' &&
               markup[end] != '>') {
            ++end;
        }
        const std::string_view name = markup.substr(nameStart, end - nameStart);
        while (end < markup.size() && IsTagBlank(markup[end])) ++end;
        if (end >= markup.size() || markup[end] != '=') continue;
        ++end;
        while (end < markup.size() && IsTagBlank(markup[end])) ++end;
        std::string_view value;
        if (end < markup.size() && (markup[end] == '"' || markup[end] == '\'')) {
            const char quote = markup[end];
            const std::size_t close = markup.find(quote, end + 1);
            const std::size_t stop = close == std::string_view::npos ? markup.size() : close;
            value = markup.substr(end + 1, stop - end - 1);
            end = stop == markup.size() ? stop : stop + 1;
        } else {
            const std::size_t valueStart = end;
            while (end < markup.size() && !IsTagBlank(markup[end]) && markup[end] != '>') ++end;
            value = markup.substr(valueStart, end - valueStart);
        }
        // The first class attribute counts, as in a browser.
        if (EqualsNoCase(name, "class")) {
            const ContainerClasses found = ClassifyTokens(value);
            classes.container = classes.container || found.container;
            classes.neverCounts = classes.neverCounts || found.neverCounts;
            while (end < markup.size() && markup[end] != '>') ++end;
            break;
        }
    }
    return classes;
}

// The block pattern needs both literals; where either is missing it cannot
// match, and its lazy scan of a long line is skipped.
bool ContainsNoCase(std::string_view text, std::string_view what) {
    return std::search(text.begin(), text.end(), what.begin(), what.end(),
                       [](char x, char y) { return LowerAscii(x) == LowerAscii(y); }) != text.end();
}

}  // namespace

bool HoldsAnotherContainer(std::string_view markup) {
    std::size_t end = 0;
    if (!markup.empty() && markup[0] == '<' && StartTagClasses(markup, 0, end).neverCounts) {
        return true;
    }
    for (std::size_t at = markup.find('<', 1); at != std::string_view::npos;
         at = markup.find('<', end)) {
        if (StartTagClasses(markup, at, end).container) return true;
    }
    return false;
}

Text NormaliseForCount(const Text& text) {
    const Text blanksRemoved = common::RemoveAllBlanks(text);
    Text result(RemoveCharacters(blanksRemoved.View(), kMarksBeforeGt));
    if (result.View().find('&') != std::string_view::npos)
        result = common::ReplaceAll(result, kGt, "");
    return Text(RemoveCharacters(result.View(), kMarksAfterGt));
}

void SplitHighlighted(const Text& text, Text& red, Text& rest) {
    const AutomationScope automation;
    support::RegexObject highlight;
    highlight.Create(HighlightPattern, text);
    Text joined;
    const int matches = highlight.MatchCount();
    for (int i = 1; i <= matches; ++i) joined += highlight.SubMatchText(i, 1);
    red = NormaliseForCount(joined);
    rest = NormaliseForCount(highlight.Replace(""));
}

namespace {

std::size_t FindNoCase(std::string_view text, std::string_view what, std::size_t from) {
    for (std::size_t at = from; (at = text.find(what[0], at)) != std::string_view::npos; ++at) {
        if (EqualsNoCase(text.substr(at, what.size()), what)) return at;
    }
    return std::string_view::npos;
}

// SplitHighlighted without the regular-expression engine, for the many small
// texts of a page: the same texts, and no limit to hit.
void SplitHighlightedDirect(const Text& text, Text& red, Text& rest) {
    // The pattern "<em>(.*?)</em>": an "<em>" (any case) and the first
    // "</em>" after it, with no line feed between. Neither '<' nor a line feed
    // is ever the second byte of a GBK character, so the bytes are searched
    // directly. The next close and line feed only move forward: one pass, also
    // over thousands of "<em>" that never close.
    constexpr std::string_view kOpen = "<em>";
    constexpr std::string_view kClose = "</em>";
    constexpr std::size_t kNone = std::string_view::npos;
    const std::string_view bytes = text.View();
    std::string marked, other;
    std::size_t kept = 0;
    std::size_t close = 0, lineFeed = 0;
    bool closeKnown = false, lineFeedKnown = false;
    for (std::size_t open = FindNoCase(bytes, kOpen, 0); open != kNone;
         open = FindNoCase(bytes, kOpen, open + 1)) {
        const std::size_t inner = open + kOpen.size();
        if (!closeKnown || (close != kNone && close < inner)) {
            close = FindNoCase(bytes, kClose, inner);
            closeKnown = true;
        }
        if (close == kNone) break;
        if (!lineFeedKnown || (lineFeed != kNone && lineFeed < inner)) {
            lineFeed = bytes.find('\n', inner);
            lineFeedKnown = true;
        }
        if (lineFeed < close) continue;
        other.append(bytes.substr(kept, open - kept));
        marked.append(bytes.substr(inner, close - inner));
        kept = close + kClose.size();
        open = kept - 1;
    }
    other.append(bytes.substr(kept));
    red = NormaliseForCount(Text(std::move(marked)));
    rest = NormaliseForCount(Text(std::move(other)));
}

}  // namespace

ResultMeasure MeasureResult(float threshold, const Text& title, const Text& abstract) {
    ResultMeasure measure;
    Text titleRed, titleRest, abstractRed, abstractRest;
    SplitHighlightedDirect(title, titleRed, titleRest);
    SplitHighlightedDirect(abstract, abstractRed, abstractRest);
    measure.red = titleRed.Length() + abstractRed.Length();
    measure.rest = titleRest.Length() + abstractRest.Length();
    // The single-precision threshold widened as it stands: 0.6f is 0.6000000238418579,
    // so a ratio of exactly 0.6 does not count.
    const double limit = static_cast<double>(threshold);
    // Nothing but highlight gives infinity and counts; nothing at all gives
    // NaN, for which the comparison is false.
    const double ratio = static_cast<double>(measure.red) / static_cast<double>(measure.rest);
    measure.similar = ratio - limit > kGreaterMargin;
    return measure;
}

ResultBlocks ReadResultBlocks(float threshold, const Text& html) {
    const AutomationScope automation;
    support::RegexObject blocks;
    support::RegexObject spans;
    ResultBlocks out;
    if (!ContainsNoCase(html.View(), "<div class=\"c-abstract\">") ||
        !ContainsNoCase(html.View(), "<div class=\"result c-container ")) {
        return out;
    }
    blocks.Create(ResultBlockPattern, html, std::nullopt, std::nullopt, std::nullopt, true);
    out.limitHit = blocks.LimitHit();
    const int blockTotal = blocks.MatchCount();
    out.blocks.reserve(static_cast<std::size_t>(blockTotal));
    for (int i = 1; i <= blockTotal; ++i) {
        out.crossed = out.crossed || HoldsAnotherContainer(blocks.MatchText(i).View());
        ResultBlock block;
        block.address = blocks.SubMatchText(i, 1);
        block.title = blocks.SubMatchText(i, 2);
        spans.Create(SpanPattern, blocks.SubMatchText(i, 3));
        block.abstract = spans.Replace("");
        out.limitHit = out.limitHit || spans.LimitHit();
        block.measure = MeasureResult(threshold, block.title, block.abstract);
        out.blocks.push_back(std::move(block));
    }
    return out;
}

bool AnalyseResultPage(float threshold, const Text& html, int& count, TextArray& urls,
                       int* blockCount) {
    urls.clear();
    count = 0;
    const ResultBlocks read = ReadResultBlocks(threshold, html);
    if (blockCount != nullptr) *blockCount = static_cast<int>(read.blocks.size());
    for (const ResultBlock& block : read.blocks) {
        if (block.measure.similar) {
            ++count;
            urls.push_back(block.address);
        }
    }
    return true;
}

}  // namespace tallowin::check
