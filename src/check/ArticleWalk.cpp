// SPDX-License-Identifier: GPL-3.0-or-later
#include "check/ArticleWalk.h"

#include <unordered_map>

#include "platform/CodePage.h"
#include "support/CodePages.h"

namespace tallowin::check {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// A blank is an ASCII space or the two-byte GBK blank.
bool IsBlank(std::string_view gbk) { return gbk == " " || gbk == "\xA1\xA1"; }
bool IsLineBreak(std::string_view gbk) { return gbk == "\r" || gbk == "\n"; }

// The GBK character of a segment at byte `p`.
std::string_view CharacterAt(std::string_view s, std::size_t p) {
    // A byte of 0x81 or more opens a two-byte GBK character; on the segment's last byte only that
    // one byte is taken, so a cut-off lead byte never reads past the end.
    return s.substr(p, static_cast<unsigned char>(s[p]) >= 0x81 && p + 1 < s.size() ? 2 : 1);
}

// One code point as UTF-16, for the code page conversion.
std::u16string Utf16Of(char32_t c) {
    if (c < 0x10000) return std::u16string(1, static_cast<char16_t>(c));
    const char32_t v = c - 0x10000;
    // Beyond the BMP the code point becomes a surrogate pair: U+1F600 gives v = 0xF600, so 0xD800
    // + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    return {static_cast<char16_t>(0xD800 + (v >> 10)), static_cast<char16_t>(0xDC00 + (v & 0x3FF))};
}

}  // namespace

bool WalkArticle(const std::vector<SegmentFinding>& segments, std::string_view article,
                 const std::function<void(const WalkedCharacter&)>& visit) {
    // A character's GBK form is looked up once.
    std::unordered_map<char32_t, std::string> gbkOf;
    std::string written;
    std::size_t segment = 0;
    std::size_t at = 0;  // the byte of segments[segment] wanted next
    // Empty segments are skipped at the start and after each segment ends, so they never have to
    // match a character.
    const auto skipEmpty = [&] {
        while (segment < segments.size() && segments[segment].text.IsEmpty()) ++segment;
    };
    skipEmpty();
    for (std::size_t next = 0; next < article.size();) {
        const support::Utf8Character read = support::DecodeUtf8At(article, next);
        // A byte that starts no character reads as one replaced character, as a decoder shows it.
        const char32_t c = read.length > 0 ? read.code : kReplacement;
        const std::size_t length = read.length > 0 ? read.length : 1;
        auto found = gbkOf.find(c);
        if (found == gbkOf.end()) {
            // Each distinct code point is converted to GBK once and cached.
            found = gbkOf.emplace(c, platform::WideToMultiByte(Utf16Of(c), platform::kCodePageGbk)).first;
        }
        const std::string& gbk = found->second;
        written.clear();
        support::AppendUtf8(written, c);

        WalkedCharacter walked;
        walked.written = written;
        walked.gbk = gbk;
        walked.offset = static_cast<int>(next);
        walked.length = static_cast<int>(length);
        next += length;
        if (segment < segments.size()) {
            const std::string_view s = segments[segment].text.View();
            const std::string_view wanted = CharacterAt(s, at);
            // A blank the cut kept between two words stands for the first of its run.
            if (gbk == wanted || (wanted == " " && IsBlank(gbk))) {
                walked.segment = static_cast<int>(segment);
                walked.counted = true;
                at += wanted.size();
                // On the segment's last byte the character is marked as its end and the walk moves
                // to the next non-empty segment.
                if (at >= s.size()) {
                    walked.ends = true;
                    ++segment;
                    at = 0;
                    skipEmpty();
                }
                visit(walked);
                continue;
            }
        }
        // An unmatched character other than a blank or a line break means the article does not
        // spell the segments, and the walk stops.
        if (!IsBlank(gbk) && !IsLineBreak(gbk)) return false;
        // A skipped blank or break after a segment's first character (at > 0) belongs to that
        // segment; one before it belongs to none (-1).
        walked.segment = at > 0 ? static_cast<int>(segment) : -1;
        walked.lineBreak = IsLineBreak(gbk);
        visit(walked);
    }
    // True only when every non-empty segment was matched to its end; an article that runs out
    // early gives false.
    return segment >= segments.size();
}

std::vector<std::string> WrittenSegments(const std::vector<SegmentFinding>& segments, std::string_view article) {
    std::vector<std::string> written(segments.size());
    std::string text;
    bool differs = false;
    WalkArticle(segments, article, [&](const WalkedCharacter& c) {
        // Only the segment's own characters are collected; blanks become a single space, as the
        // cut keeps them.
        if (!c.counted) return;
        // A "?" from the conversion marks a character GBK lacks, so the segment's GBK text differs
        // from the article.
        differs = differs || c.gbk == "?";
        text += IsBlank(c.gbk) ? std::string_view(" ") : c.written;
        if (!c.ends) return;
        // Only a differing segment gets its UTF-8 text; when the walk stops early, the segments
        // after that point stay "".
        if (differs) written[static_cast<std::size_t>(c.segment)] = std::move(text);
        text.clear();
        differs = false;
    });
    return written;
}

}  // namespace tallowin::check
