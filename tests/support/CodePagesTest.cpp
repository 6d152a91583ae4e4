// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/CodePage.h"
#include "support/CodePages.h"

namespace tallowin::support {
namespace {

// Bytes from hex digits; blanks between them are ignored.
Bytes Hex(std::string_view hex) {
    Bytes out;
    std::string digits;
    for (char c : hex) {
        if (c == ' ') continue;
        digits += c;
        if (digits.size() == 2) {
            out.push_back(static_cast<std::uint8_t>(std::stoi(digits, nullptr, 16)));
            digits.clear();
        }
    }
    return out;
}

std::string ToHex(const Bytes& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (auto b : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string ToHex(const Text& text) { return ToHex(common::ToBytes(text)); }

TEST(CodePages, TextToWide) {
    const struct {
        const char* text;
        std::optional<int> codePage;
        const char* wide;
    } cases[] = {
        {"abc", 65001, "61 00 62 00 63 00 00 00"},
        {"abc", std::nullopt, "61 00 62 00 63 00 00 00"},
        {"", std::nullopt, "00 00"},
        {"中文", 936, "2D 4E 87 65 00 00"},
        {"中文", 0, "2D 4E 87 65 00 00"},
        // 中 in UTF-8 reads as two GBK units, so the buffer keeps one spare zero unit.
        {"\xE4\xB8\xAD", 65001, "2D 4E 00 00 00 00"},
        // Invalid UTF-8 needs more units than the GBK measure: the buffer grows.
        {"\xD6\xD0\xCE\xC4", 65001, "FD FF FD FF FD FF FD FF 00 00"},
        // Outside the BMP: a surrogate pair.
        {"\xF0\x9F\x98\x80", 65001, "3D D8 00 DE 00 00"},
        // A code page that cannot convert leaves the measured buffer zero.
        {"abc", 12345, "00 00 00 00 00 00 00 00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToHex(TextToWide(c.text, c.codePage)), c.wide)
            << "text " << ToHex(Text(c.text)) << " page " << c.codePage.value_or(-1);
    }
}

TEST(CodePages, WideToText) {
    const struct {
        const char* wide;
        std::optional<int> codePage;
        const char* text;
    } cases[] = {
        {"61 00 62 00 00 00", std::nullopt, "ab"},
        {"2D 4E 87 65 00 00", std::nullopt, "中文"},
        {"2D 4E 87 65 00 00", 65001, "\xE4\xB8\xAD\xE6\x96\x87"},
        // Up to the first zero unit; without one the whole buffer; an odd byte is no unit.
        {"61 00 00 00 62 00 00 00", std::nullopt, "a"},
        {"61 00 62 00", std::nullopt, "ab"},
        {"61 00 62", std::nullopt, "a"},
        {"", std::nullopt, ""},
        // Four Thai letters: 3 UTF-8 bytes each, more than twice the ANSI measure.
        {"01 0E 02 0E 03 0E 04 0E 00 00", 65001,
         "\xE0\xB8\x81\xE0\xB8\x82\xE0\xB8\x83\xE0\xB8\x84"},
        {"01 0E 00 00", 936, "?"},
        {"3D D8 00 DE 00 00", 65001, "\xF0\x9F\x98\x80"},
        {"00 D8 61 00 00 00", 65001,
         "\xEF\xBF\xBD"
         "a"},  // a lone surrogate
        {"61 00 00 00", 12345, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToHex(WideToText(Hex(c.wide), c.codePage)), ToHex(Text(c.text)))
            << "wide " << c.wide << " page " << c.codePage.value_or(-1);
    }
}

TEST(CodePages, GbkAndUtf8RoundTrip) {
    const struct {
        const char* gbk;
        const char* utf8;
    } cases[] = {
        {"\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD\xE6\x96\x87"},
        {"plain ASCII 0-9 ~", "plain ASCII 0-9 ~"},
        {"", ""},
        {"\x80", "\xE2\x82\xAC"},                  // the euro sign of the Windows table
        {"\xA8\xA1\xA8\xBF", "\xC4\x81\xC7\xB9"},  // ā ǹ
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToHex(GbkToUtf8(c.gbk)), ToHex(Text(c.utf8))) << c.gbk;
        EXPECT_EQ(ToHex(Utf8ToGbk(c.utf8)), ToHex(Text(c.gbk))) << c.gbk;
    }
}

TEST(CodePages, InvalidInputIsReplacedNotDropped) {
    const struct {
        const char* name;
        Text (*convert)(const Text&);
        const char* input;
        const char* output;
    } cases[] = {
        {"lone GBK lead at the end", GbkToUtf8, "a\x81", "a\xEF\xBF\xBD"},
        {"invalid trail byte survives", GbkToUtf8, "\x81 ", "\xEF\xBF\xBD "},
        {"byte FF", GbkToUtf8, "\xFF", "\xEF\xBF\xBD"},
        {"cut UTF-8 sequence is one mark", Utf8ToGbk,
         "\xE4\xB8"
         "a",
         "?a"},
        {"GBK bytes read as UTF-8", Utf8ToGbk, "\xD6\xD0\xCE\xC4", "????"},
        {"UTF-8 outside the BMP", Utf8ToGbk, "\xF0\x9F\x98\x80", "?"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToHex(c.convert(c.input)), ToHex(Text(c.output))) << c.name;
    }
}

// A page of megabytes is converted between its ASCII stretches, in pieces; a
// character or an invalid sequence at any cut must convert as it does in one piece.
TEST(CodePages, LongUtf8ConvertsAsInOnePiece) {
    // UTF-8 bytes: literals of this source are GBK.
    const std::string tails[] = {"\xE4\xB8\xAD", "\xE4\xB8",     "\xF0\x9F\x98\x80",    "\xC3",
                                 "\x80\x80\x61", "\xED\xA0\x80", "\xE4\xB8\xAD\xE6\x96"};
    // Before the tail: ASCII, or characters of two or three bytes that put
    // the cut of a long stretch at each place in and around it.
    const std::string fillers[] = {"a", "\xC3\xA9", "\xE4\xB8\xAD"};
    for (const std::string& filler : fillers) {
        for (const std::string& tail : tails) {
            for (std::size_t shift = 0; shift < 4; ++shift) {
                std::string bytes;
                for (std::size_t k = 0; k < std::size_t{64} * 1024 / filler.size() - 2 + shift; ++k) bytes += filler;
                bytes += tail + "\xE6\x96\x87\xE5\xAD\x97" + tail;
                while (bytes.size() < std::size_t{200} * 1024)
                    bytes += "\xE5\x8E\x9F\xE5\x88\x9B" + tail;
                const Text whole(platform::WideToMultiByte(
                    platform::MultiByteToWide(bytes, platform::kCodePageUtf8), platform::kCodePageGbk));
                EXPECT_EQ(Utf8ToGbk(Text(bytes)), whole) << "shift " << shift << " after " << filler.size();
            }
        }
    }
}

TEST(CodePages, WideBufferToGbk) {
    const struct {
        const char* name;
        const char* wide;
        const char* gbk;
    } cases[] = {
        {"no terminator", "3C 00 68 00 74 00 6D 00 6C 00 3E 00", "<html>"},
        {"odd last byte", "3C 00 68 00 74 00 6D 00 6C 00 3E 00 3C", "<html>"},
        {"zero unit ends the text", "61 00 00 00 62 00", "a"},
        {"empty", "", ""},
        {"Chinese", "2D 4E 87 65", "中文"},
        {"outside GBK", "61 00 01 0E 62 00", "a?b"},
        {"outside the BMP is one mark", "3D D8 00 DE", "?"},
        {"a + macron", "61 00 04 03", "\xA8\xA1"},
        {"u + diaeresis + caron", "75 00 08 03 0C 03", "\xA8\xB7"},
        {"n + grave", "6E 00 00 03", "\xA8\xBF"},
        {"Cyrillic e + diaeresis", "35 04 08 03", "\xA7\xD7"},
        {"no precomposed form", "78 00 01 03", "x?"},
        {"mark at the start", "01 03 61 00", "?a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToHex(WideBufferToGbk(Hex(c.wide))), ToHex(Text(c.gbk))) << c.name;
    }
}

TEST(DecodeArticleFile, ByByteOrderMarkByContentOrByChoice) {
    using namespace std::string_literals;
    const std::string utf8 = "\xE7\xBA\xA2\xE7\x83\xA7\xE8\x82\x89 ok";  // 红烧肉 ok
    const std::string gbk = "\xBA\xEC\xC9\xD5\xC8\xE2 ok";
    // Twenty characters of an article, long enough to tell UTF-8 from GBK.
    const std::string article = "\xE7\xBA\xA2\xE7\x83\xA7\xE8\x82\x89\xE6\x98\xAF\xE5\xBE\x88"
                                "\xE5\xA4\x9A\xE5\xAE\xB6\xE5\xBA\xAD\xE9\xA4\x90\xE6\xA1\x8C";
    const std::string articleGbk = "红烧肉是很多家庭餐桌";
    const std::string utf16le = "\xFF\xFE\xA2\x7EJ\x00"s;   // 红J
    const std::string utf16be = "\xFE\xFF\x7E\xA2\x00J"s;
    const struct {
        const char* name;
        std::string bytes;
        ArticleEncoding encoding;
        std::string expected;
        ArticleRefusal refusal;
        int repaired;
    } rows[] = {
        {"UTF-8", utf8, ArticleEncoding::Auto, "红烧肉 ok", ArticleRefusal::None, 0},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + utf8, ArticleEncoding::Auto, "红烧肉 ok",
         ArticleRefusal::None, 0},
        {"GBK", gbk, ArticleEncoding::Auto, "红烧肉 ok", ArticleRefusal::None, 0},
        {"GBK by choice", gbk, ArticleEncoding::Gbk, "红烧肉 ok", ArticleRefusal::None, 0},
        {"UTF-8 by choice", "\xEF\xBB\xBF" + utf8, ArticleEncoding::Utf8, "红烧肉 ok",
         ArticleRefusal::None, 0},
        {"Hangul, which GBK lacks", "\xED\x95\x9C ok", ArticleEncoding::Auto, "? ok",
         ArticleRefusal::None, 0},
        {"empty", "", ArticleEncoding::Auto, "", ArticleRefusal::None, 0},
        // A copied article cut in its last character, or with one Latin-1 letter in it.
        {"UTF-8 cut short", article + "\xE6\x8C", ArticleEncoding::Auto, articleGbk + "?",
         ArticleRefusal::None, 1},
        {"UTF-8 with a Latin-1 letter", article + "caf\xE9", ArticleEncoding::Auto,
         articleGbk + "caf?", ArticleRefusal::None, 1},
        {"UTF-16LE", utf16le, ArticleEncoding::Auto, "红J", ArticleRefusal::None, 0},
        {"UTF-16BE", utf16be, ArticleEncoding::Auto, "红J", ArticleRefusal::None, 0},
        {"UTF-16LE whatever is chosen", utf16le, ArticleEncoding::Gbk, "红J", ArticleRefusal::None, 0},
        {"UTF-16LE cut and a lone surrogate", "\xFF\xFE\x00\xD8J\x00\x62"s, ArticleEncoding::Auto,
         "?J", ArticleRefusal::None, 2},
        {"UTF-16 without its mark", "J\x00K\x00"s, ArticleEncoding::Auto, "", ArticleRefusal::NotText, 0},
        {"a zero character in UTF-16", "\xFF\xFEJ\x00\x00\x00"s, ArticleEncoding::Auto, "",
         ArticleRefusal::NotText, 0},
        {"neither UTF-8 nor GBK", "\xFF\xFF\xFF\x81", ArticleEncoding::Auto, "",
         ArticleRefusal::UnknownEncoding, 0},
        {"GBK cut in its last character", gbk + "\xBA", ArticleEncoding::Auto, "",
         ArticleRefusal::UnknownEncoding, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const ArticleDecoding decoded = DecodeArticleFile(row.bytes, row.encoding);
        EXPECT_EQ(decoded.refusal, row.refusal);
        EXPECT_EQ(decoded.text, Text(row.expected));
        EXPECT_EQ(decoded.repaired, row.repaired);
    }
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));      // overlong "/"
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // a surrogate
    EXPECT_FALSE(IsValidUtf8("\xE7\xBA"));      // cut short
    EXPECT_TRUE(IsValidUtf8("\xF0\x9F\x98\x80 plain"));
}

}  // namespace
}  // namespace tallowin::support
