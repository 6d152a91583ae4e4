#include "check/ResultPageAnalysis.h"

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

// Removed in this order; "&gt;" after "-" and the rest, so "&-gt;" loses both.
constexpr const char* kRemovedMarks[] = {
    "，", "。", "！", "；", "、", "？", "'",    "{", "【", "】",
    "|",  ".",  ",",  "!",  "?",  "-",  "&gt;", "/", "\\", ":",
};

// Difference beyond which one real number counts as greater than another.
constexpr double kGreaterMargin = 0.0000001;

}  // namespace

Text NormaliseForCount(const Text& text) {
    Text result = common::RemoveAllBlanks(text);
    for (const char* mark : kRemovedMarks) {
        result = common::ReplaceAll(result, mark, "");
    }
    return result;
}

namespace {

// SplitHighlighted, telling whether the highlight pattern stopped at a limit.
bool SplitHighlightedWithin(const Text& text, Text& red, Text& rest) {
    const AutomationScope automation;
    red = Text();
    rest = Text();
    support::RegexObject highlight;
    highlight.Create(HighlightPattern, text);
    bool complete = !highlight.LimitHit();
    Text joined;
    const int matches = highlight.MatchCount();
    for (int i = 1; i <= matches; ++i) joined += highlight.SubMatchText(i, 1);
    red = NormaliseForCount(joined);
    rest = NormaliseForCount(highlight.Replace(""));
    complete = complete && !highlight.LimitHit();
    return complete;
}

}  // namespace

void SplitHighlighted(const Text& text, Text& red, Text& rest) {
    SplitHighlightedWithin(text, red, rest);
}

ResultMeasure MeasureResult(float threshold, const Text& title, const Text& abstract) {
    ResultMeasure measure;
    Text titleRed, titleRest, abstractRed, abstractRest;
    const bool titleComplete = SplitHighlightedWithin(title, titleRed, titleRest);
    const bool abstractComplete = SplitHighlightedWithin(abstract, abstractRed, abstractRest);
    measure.limitHit = !titleComplete || !abstractComplete;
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
    blocks.Create(ResultBlockPattern, html, std::nullopt, std::nullopt, std::nullopt, true);
    out.limitHit = blocks.LimitHit();
    const int blockTotal = blocks.MatchCount();
    out.blocks.reserve(static_cast<std::size_t>(blockTotal));
    for (int i = 1; i <= blockTotal; ++i) {
        ResultBlock block;
        block.address = blocks.SubMatchText(i, 1);
        block.title = blocks.SubMatchText(i, 2);
        spans.Create(SpanPattern, blocks.SubMatchText(i, 3));
        block.abstract = spans.Replace("");
        out.limitHit = out.limitHit || spans.LimitHit();
        block.measure = MeasureResult(threshold, block.title, block.abstract);
        out.limitHit = out.limitHit || block.measure.limitHit;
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
