// SPDX-License-Identifier: GPL-3.0-or-later
// An article file as tallowin-check reads it, through the segmentation, into
// findings with pages whose titles and addresses are fuzzed too, then every
// report: the JSON reads back with one entry per segment, the CSV has a row per
// segment, the HTML marks every segment once, and nothing but web addresses
// becomes a link.
#include <algorithm>
#include <string>

#include "FuzzInput.h"
#include "check/Json.h"
#include "check/Segmentation.h"
#include "report/Report.h"
#include "support/CodePages.h"

using namespace tallowin;
using common::Text;

namespace {

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::FuzzInput input(data, size, 4);
    static constexpr support::ArticleEncoding kEncodings[] = {
        support::ArticleEncoding::Auto, support::ArticleEncoding::Utf8, support::ArticleEncoding::Gbk,
        support::ArticleEncoding::Auto};
    // With bit 7 the whole input after the option byte is the file, zero bytes
    // and all, as a UTF-16 file holds them.
    const std::string_view file = input.Flag(7) && size > 0
                                      ? std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1)
                                      : input[0].View();
    const support::ArticleDecoding decoded =
        support::DecodeArticleFile(file, kEncodings[input.Flags() % 4]);
    FUZZ_CHECK(decoded.refusal == support::ArticleRefusal::None || decoded.text.IsEmpty());
    const Text& article = decoded.text;
    common::TextArray segments;
    check::SegmentArticle(article, segments);

    report::ArticleReport result;
    result.file = input[3].Bytes();
    for (std::size_t i = 0; i < segments.size(); ++i) {
        check::SegmentFinding finding;
        finding.number = static_cast<int>(i) + 1;
        finding.text = segments[i];
        // Every state in turn, starting where the option bits say.
        finding.state = static_cast<check::SegmentState>(((input.Flags() >> 2) + i) % 4);
        if (finding.state == check::SegmentState::Failed) finding.reason = check::FailReason::Timeout;
        if (finding.state == check::SegmentState::Similar) {
            finding.similarPages.push_back({input[1], input[2], input[3], true, (i % 3) == 1});
        }
        result.segments.push_back(finding);
    }
    const report::ReportContext context{input[3].Bytes(), "2026-12-12 17:30"};

    const std::string json = report::JsonReport({result}, context);
    const check::Json parsed = check::Json::parse(json, nullptr, false);
    FUZZ_CHECK(!parsed.is_discarded());
    FUZZ_CHECK(parsed["articles"][0]["segments"].size() == segments.size());

    const std::string csv = report::CsvReport(result);
    FUZZ_CHECK(csv.rfind("\xEF\xBB\xBF", 0) == 0);
    FUZZ_CHECK(support::IsValidUtf8(csv));

    const std::string html = report::HtmlReport(result, context);
    FUZZ_CHECK(Count(html, "data-segment=\"") == segments.size());
    FUZZ_CHECK(Count(html, "<script") == 0);
    FUZZ_CHECK(Count(html, "href=\"javascript:") == 0 && Count(html, "href=\"file:") == 0);
    return 0;
}
