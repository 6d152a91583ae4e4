// SPDX-License-Identifier: GPL-3.0-or-later
#include "check/Segmentation.h"

#include <string>
#include <string_view>

#include "common/TextOps.h"

namespace tallowin::check {

namespace {

// Byte length of the character at the 0-based `p` under the splitting rules.
std::size_t CharacterLength(std::string_view s, std::size_t p) {
    if (p + 1 >= s.size()) return 1;
    const auto c = static_cast<unsigned char>(s[p]);
    if (c >= 0x81) return 2;
    if (c == '\r' && s[p + 1] == '\n') return 2;
    return 1;
}

bool IsLatinLetterOrDigit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Removes every blank, walking the text character by character (a byte of 0x80
// or more starts a two-byte character; a lone lead byte at the very end goes
// too), except that a run of blanks between two Latin letters or digits stays
// as one blank: Chinese needs no word breaks, but English words run together
// into something no engine can find.
Text RemoveBlanksKeepingWordBreaks(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    bool afterWord = false;  // the last character kept is a Latin letter or digit
    bool blanks = false;     // blanks were dropped since
    for (std::size_t p = 0; p < s.size();) {
        const auto c = static_cast<unsigned char>(s[p]);
        if (c >= 0x80) {
            if (p + 1 >= s.size()) break;
            if (c == 0xA1 && static_cast<unsigned char>(s[p + 1]) == 0xA1) {
                blanks = true;
            } else {
                out.append(s.substr(p, 2));
                afterWord = false;
                blanks = false;
            }
            p += 2;
            continue;
        }
        ++p;
        if (c == ' ') {
            blanks = true;
            continue;
        }
        const bool word = IsLatinLetterOrDigit(c);
        if (word && afterWord && blanks) out.push_back(' ');
        out.push_back(static_cast<char>(c));
        afterWord = word;
        blanks = false;
    }
    return Text(std::move(out));
}

}  // namespace

int SplitCharacters(const Text& text, TextArray& characters) {
    characters.clear();
    const std::string_view s = text.View();
    for (std::size_t p = 0; p < s.size();) {
        const std::size_t length = CharacterLength(s, p);
        characters.emplace_back(s.substr(p, length));
        p += length;
    }
    return static_cast<int>(characters.size());
}

Text CleanArticle(const Text& article) {
    return common::ReplaceAll(RemoveBlanksKeepingWordBreaks(article.View()), "\r\n", "");
}

std::vector<std::size_t> CharacterStarts(const Text& cleaned) {
    const std::string_view s = cleaned.View();
    std::vector<std::size_t> starts;
    starts.reserve(s.size() + 1);
    for (std::size_t p = 0; p < s.size(); p += CharacterLength(s, p)) starts.push_back(p);
    starts.push_back(s.size());
    return starts;
}

void CutSegments(const Text& cleaned, int segmentLength, TextArray& segments) {
    const int perSegment = segmentLength >= 1 ? segmentLength : SegmentLength;
    const std::string_view s = cleaned.View();
    // Walks the characters once and cuts at every perSegment-th boundary, which
    // gives the same segments as splitting into characters and regrouping them,
    // without a Text per character.
    std::size_t begin = 0;
    int inSegment = 0;
    for (std::size_t p = 0; p < s.size();) {
        p += CharacterLength(s, p);
        if (++inSegment == perSegment) {
            segments.emplace_back(s.substr(begin, p - begin));
            begin = p;
            inSegment = 0;
        }
    }
    if (inSegment > 0) segments.emplace_back(s.substr(begin));
}

void SegmentArticle(const Text& article, std::optional<int> segmentLength, TextArray& segments) {
    // 0 is what an omitted number reads as, so it takes the default too; a
    // length below 1 could never make progress.
    CutSegments(CleanArticle(article), segmentLength.value_or(SegmentLength), segments);
}

void SegmentArticle(const Text& article, TextArray& segments) {
    SegmentArticle(article, std::nullopt, segments);
}

Text WithCrLfLineBreaks(const Text& article) {
    // No trail byte of a GBK character is CR or LF: bytes can be looked at alone.
    const std::string_view bytes = article.View();
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 16);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            out += "\r\n";
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        } else if (bytes[i] == '\n') {
            out += "\r\n";
        } else {
            out += bytes[i];
        }
    }
    return Text(std::move(out));
}

}  // namespace tallowin::check
