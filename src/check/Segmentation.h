// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Cuts the pasted article into the pieces that are searched one by one.

#include <cstddef>
#include <optional>
#include <vector>

#include "common/Text.h"

namespace tallowin::check {

using common::Text;
using common::TextArray;

// Characters per segment when the caller gives no length.
inline constexpr int SegmentLength = 36;

// Empties `characters`, then appends every character of `text` in order and
// returns how many there are. A byte of 0x81 or more starts a two-byte
// character (0x80 stands alone), CR LF is one character, and the last byte is
// always a character of its own.
int SplitCharacters(const Text& text, TextArray& characters);

// Removes blanks (a run of them between two Latin letters or digits stays as
// one blank) and CR LF pairs, then appends segments of `segmentLength`
// characters to `segments` (the last one may be shorter). An omitted length,
// or one below 1, means SegmentLength. Linear in the article's length.
void SegmentArticle(const Text& article, std::optional<int> segmentLength, TextArray& segments);
void SegmentArticle(const Text& article, TextArray& segments);

// The article as it is cut: blanks removed (but one between two Latin letters
// or digits), then CR LF pairs.
Text CleanArticle(const Text& article);

// Byte offsets of the characters of an already cleaned text, under the rules of
// SplitCharacters, with the text's length appended as the last entry.
std::vector<std::size_t> CharacterStarts(const Text& cleaned);

// Cuts a cleaned text into segments of `segmentLength` characters (the last one
// may be shorter), as SegmentArticle does after cleaning.
void CutSegments(const Text& cleaned, int segmentLength, TextArray& segments);

// The article with every line break (LF, CR LF or a lone CR) written as CR LF,
// as the window's edit box hands it to the run: segmentation then removes them
// all, whichever system wrote the file.
Text WithCrLfLineBreaks(const Text& article);

}  // namespace tallowin::check
