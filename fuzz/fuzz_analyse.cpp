// SPDX-License-Identifier: GPL-3.0-or-later
// AnalyseResultPage on any page: it ends, and never counts more similar results
// than result blocks it recognised, with one address per counted result.
// The first byte picks the encoding the page arrives in and the threshold.
#include "FuzzInput.h"
#include "check/ResultPageAnalysis.h"
#include "support/CodePages.h"

using namespace tallowin;
using common::Text;
using common::TextArray;

namespace {

void CheckClassicReading(float threshold, const Text& html) {
    int count = -1;
    int blocks = -1;
    TextArray urls;
    FUZZ_CHECK(check::AnalyseResultPage(threshold, html, count, urls, &blocks));
    FUZZ_CHECK(count >= 0 && count <= blocks);
    FUZZ_CHECK(urls.size() == static_cast<std::size_t>(count));
}

// The DOM reading of pages in other layouts joins here once it has landed: the
// same property, over the same input.

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::FuzzInput input(data, size, 1);
    static constexpr float kThresholds[] = {check::SimilarityThreshold, 0.0f, 0.99f, -1.0f};
    const float threshold = kThresholds[input.Flags() % 4];
    // Pages come as the browser serialised them, converted to GBK; a fuzzer writing
    // UTF-8 reaches the Chinese markup too.
    const Text html = input.Flag(2) ? support::Utf8ToGbk(input[0]) : input[0];
    CheckClassicReading(threshold, html);
    return 0;
}
