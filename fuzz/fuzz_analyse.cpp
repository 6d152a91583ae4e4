// SPDX-License-Identifier: GPL-3.0-or-later
// AnalyseResultPage and ReadResultPage on any page: they end; the classic
// reading never counts more similar results than blocks it recognised, with one
// address per counted result; the whole reading (block pattern, else the DOM)
// counts exactly its similar results, calls a page with results nothing else,
// and counts nothing on a page that hit a limit. Sogou's readers hold to the same.
// The first byte picks the encoding the page arrives in and the threshold.
#include "FuzzInput.h"
#include "check/Engine.h"
#include "check/Json.h"
#include "check/PageReading.h"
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

void CheckPageReading(const check::PageReading& page) {
    std::size_t similar = 0;
    for (const check::PageResult& result : page.results) {
        if (result.page.similar) ++similar;
        FUZZ_CHECK(result.red >= 0 && result.rest >= 0);
    }
    FUZZ_CHECK(static_cast<std::size_t>(page.similarCount) == similar);
    FUZZ_CHECK(page.similarCount <= static_cast<int>(page.results.size()));
    if (page.limitHit) FUZZ_CHECK(page.kind == check::PageKind::Unknown && page.similarCount == 0);
    if (page.kind == check::PageKind::Results) FUZZ_CHECK(!page.results.empty());
    if (page.kind == check::PageKind::NoResults) FUZZ_CHECK(page.results.empty());
    // What tallowin-analyse prints of it is JSON that reads back.
    FUZZ_CHECK(check::Json::accept(check::WriteJson(check::ToJson(page))));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::FuzzInput input(data, size, 1);
    static constexpr float kThresholds[] = {check::SimilarityThreshold, 0.0f, 0.99f, -1.0f};
    const float threshold = kThresholds[input.Flags() % 4];
    // Pages come as the browser serialised them, converted to GBK; a fuzzer writing
    // UTF-8 reaches the Chinese markup too.
    const Text html = input.Flag(2) ? support::Utf8ToGbk(input[0]) : input[0];
    CheckClassicReading(threshold, html);
    const Text address = input.Flag(3) ? Text("https://wappass.baidu.com/static/captcha/tuxing.html")
                                       : Text("https://www.baidu.com/s?wd=x");
    CheckPageReading(check::ReadResultPage(threshold, html, address));
    const Text sogou = input.Flag(3) ? Text("https://www.sogou.com/antispider/?from=x")
                                     : Text("https://www.sogou.com/web?query=x");
    for (const check::Engine* engine : {&check::SogouEngine(), &check::WeixinEngine()}) {
        CheckPageReading(engine->readPage(threshold, html, sogou, {}));
    }
    return 0;
}
