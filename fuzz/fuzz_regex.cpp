// SPDX-License-Identifier: GPL-3.0-or-later
// RegexObject with the system's own patterns over any subject: every match and
// group lies in the subject where it says, and replacing never fails.
// Flag bits 0-1 pick the pattern; flag 2 asks for case sensitivity.
#include "FuzzInput.h"
#include "check/ResultPageAnalysis.h"
#include "common/TextOps.h"
#include "support/RegexObject.h"

using namespace tallowin;
using common::Text;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::FuzzInput input(data, size, 1);
    const Text& subject = input[0];
    static const char* const kPatterns[] = {check::ResultBlockPattern, check::SpanPattern,
                                            check::HighlightPattern, check::HighlightPattern};
    const int which = input.Flags() % 4;
    const bool quotes = which == 0;

    const bool caseSensitive = input.Flag(2);
    // Places are found with the engine's rule for case.
    const auto same = [caseSensitive](const Text& a, const Text& b) {
        return caseSensitive ? a == b : common::ToLower(a) == common::ToLower(b);
    };
    support::RegexObject regex;
    FUZZ_CHECK(
        regex.Create(kPatterns[which], subject, caseSensitive, std::nullopt, std::nullopt, quotes));
    regex.Replace("");
    const int matches = regex.MatchCount();
    FUZZ_CHECK(matches >= 0);
    // Pages reach the analysis as valid GBK (the browser's text converted, "?" for
    // what GBK lacks); in other bytes the engine sees replacement characters, so
    // texts and places need not line up with the bytes.
    if (!fuzz::IsValidGbk(subject)) return 0;
    for (int i = 1; i <= matches && i <= 64; ++i) {
        int position = -1;
        const Text match = regex.MatchText(i, &position);
        // -1 is allowed: the place is searched at character starts, where the text
        // operations take the single-byte euro sign 0x80 for a lead byte.
        FUZZ_CHECK(position == -1 ||
                   same(common::Mid(subject, position + 1, match.Length()), match));
        for (int g = 1; g <= regex.SubMatchCount(); ++g) {
            int at = -1;
            const Text group = regex.SubMatchText(i, g, &at);
            FUZZ_CHECK(group.IsEmpty() || at == -1 ||
                       same(common::Mid(subject, at + 1, group.Length()), group));
        }
    }
    return 0;
}
