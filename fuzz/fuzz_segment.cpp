// SPDX-License-Identifier: GPL-3.0-or-later
// SegmentArticle: the segments joined give the article without blanks and CR LF
// pairs but for one blank kept between two Latin words, every segment but the last holds exactly its length in characters, and
// none is cut inside a character. The first byte gives the length (0: the default).
#include "FuzzInput.h"
#include "check/Segmentation.h"
#include "common/TextOps.h"

using namespace tallowin;
using common::Text;
using common::TextArray;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::FuzzInput input(data, size, 1);
    const Text& article = input[0];
    const int length = input.Flags() % 48;
    TextArray segments;
    check::SegmentArticle(article, length, segments);

    const Text cleaned = check::CleanArticle(article);
    FUZZ_CHECK(common::Join(segments, "") == cleaned);
    // Without the blanks kept between words, the article with every blank removed.
    FUZZ_CHECK(common::ReplaceAll(cleaned, " ", "") ==
               common::ReplaceAll(common::RemoveAllBlanks(article), "\r\n", ""));
    const int perSegment = length >= 1 ? length : check::SegmentLength;
    TextArray characters;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const int n = check::SplitCharacters(segments[i], characters);
        FUZZ_CHECK(i + 1 == segments.size() ? n >= 1 && n <= perSegment : n == perSegment);
    }
    TextArray all;
    FUZZ_CHECK(check::SplitCharacters(cleaned, all) >= static_cast<int>(segments.size()));
    return 0;
}
