// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The form in which an article and a page are compared: one code point per
// character that counts, blanks and punctuation dropped, full-width letters
// and digits folded to ASCII, Latin letters to lower case and traditional
// characters to simplified. Each kept character remembers where it stood.

#include <string>
#include <string_view>
#include <vector>

namespace tallowin::sources {

struct NormalisedText {
    std::u32string chars;
    // Byte range in the original text of each kept character: [start, end).
    std::vector<int> start;
    std::vector<int> end;

    int Size() const { return static_cast<int>(chars.size()); }
};

// `text` is UTF-8; a byte that starts no well-formed character counts as none.
NormalisedText Normalise(std::string_view text);
// Whether Normalise(text).Size() >= count, reading no further than it must.
bool HasAtLeastChars(std::string_view text, int count);

// One code point as compared: 0 when it does not count (blank, punctuation,
// control). Exposed for the tests.
char32_t FoldCodePoint(char32_t c);

// False when OpenCC's traditional-to-simplified table could not be opened:
// the comparison still runs, without folding traditional characters.
bool TraditionalFoldingAvailable();

}  // namespace tallowin::sources
