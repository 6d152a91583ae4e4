// SPDX-License-Identifier: GPL-3.0-or-later
// A fetched page as the source comparison reads it: its charset from a fuzzed
// Content-Type and the bytes, decoded, its visible text, its forwarding target,
// then compared with a fuzzed article. Every passage lies inside both texts
// and holds the same normalised characters in both; the matched characters
// never exceed the article's.
#include <string>

#include "FuzzInput.h"
#include "sources/Fetch.h"
#include "sources/Matching.h"
#include "sources/Normalise.h"
#include "sources/PageText.h"

using namespace tallowin;
using common::Text;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::FuzzInput input(data, size, 3);
    const std::string body = input[0].Bytes();
    const std::string contentType = input[1].Bytes();
    std::string how;
    const std::string charset = sources::DetectCharset(body, contentType, &how);
    const std::string utf8 = sources::DecodeToUtf8(body, charset);
    FUZZ_CHECK(support::IsValidUtf8(utf8));
    const sources::VisibleText visible = sources::ExtractVisibleText(utf8);
    const std::string target = sources::ForwardTarget(utf8, "https://example.cn/dir/page");
    FUZZ_CHECK(target.empty() || target.starts_with("http") || target.find(':') != std::string::npos);

    const std::string& article = input[2].Bytes();
    const int minimumRun = 1 + (input.Flags() & 15);
    const sources::ArticleIndex index(sources::Normalise(article), minimumRun);
    const sources::NormalisedText page = sources::Normalise(visible.text);
    const sources::PageMatch match = index.Match(page);
    FUZZ_CHECK(match.matchedChars <= match.articleChars);
    for (const sources::Passage& p : match.passages) {
        FUZZ_CHECK(p.chars >= minimumRun);
        FUZZ_CHECK(p.articleOffset >= 0 && p.articleOffset + p.articleLength <= static_cast<int>(article.size()));
        FUZZ_CHECK(p.pageOffset >= 0 && p.pageOffset + p.pageLength <= static_cast<int>(visible.text.size()));
        const std::u32string& a = index.Article().chars;
        FUZZ_CHECK(a.compare(static_cast<std::size_t>(p.articleIndex), static_cast<std::size_t>(p.chars),
                             page.chars, static_cast<std::size_t>(p.pageIndex),
                             static_cast<std::size_t>(p.chars)) == 0);
    }
    return 0;
}
