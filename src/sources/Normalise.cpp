// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/Normalise.h"

#include <opencc.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "support/CodePages.h"

namespace tallowin::sources {

namespace {

constexpr int kBmpSize = 0x10000;
constexpr char32_t kFullWidthFirst = 0xFF01;
constexpr char32_t kFullWidthLast = 0xFF5E;
constexpr char32_t kFullWidthOffset = 0xFEE0;

// BMP code point -> its simplified form, filled once by one OpenCC call over
// every ideograph, one per line, so that no phrase rule joins two of them.
struct Tables {
    std::vector<char16_t> simplified = std::vector<char16_t>(kBmpSize, 0);
    bool openccOpened = false;
};

bool IsIdeograph(char32_t c) {
    return (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF);
}

// Code points of one line of UTF-8 (BMP only; anything longer gives nothing).
std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out += b;
            ++i;
        } else if ((b & 0xE0) == 0xC0 && i + 1 < s.size()) {
            out += static_cast<char32_t>(((b & 0x1F) << 6) | (s[i + 1] & 0x3F));
            i += 2;
        } else if ((b & 0xF0) == 0xE0 && i + 2 < s.size()) {
            out += static_cast<char32_t>(((b & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) |
                                         (s[i + 2] & 0x3F));
            i += 3;
        } else {
            return {};
        }
    }
    return out;
}

void FillSimplified(Tables& t) {
    for (int c = 0; c < kBmpSize; ++c) t.simplified[c] = static_cast<char16_t>(c);
    opencc_t cc = opencc_open("t2s.json");
    if (cc == reinterpret_cast<opencc_t>(-1)) cc = opencc_open("/usr/share/opencc/t2s.json");
    if (cc == reinterpret_cast<opencc_t>(-1)) return;
    t.openccOpened = true;
    std::vector<char16_t> order;
    std::string input;
    for (int c = 0; c < kBmpSize; ++c) {
        if (!IsIdeograph(static_cast<char32_t>(c))) continue;
        order.push_back(static_cast<char16_t>(c));
        support::AppendUtf8(input, static_cast<char32_t>(c));
        input += '\n';
    }
    char* converted = opencc_convert_utf8(cc, input.data(), input.size());
    if (converted != nullptr) {
        const std::string_view out(converted);
        std::size_t line = 0;
        std::size_t from = 0;
        for (std::size_t nl = out.find('\n'); nl != std::string_view::npos && line < order.size();
             nl = out.find('\n', from)) {
            const std::u32string piece = DecodeUtf8(out.substr(from, nl - from));
            // A character that becomes two (or none) keeps itself.
            if (piece.size() == 1 && piece[0] < kBmpSize) t.simplified[order[line]] = static_cast<char16_t>(piece[0]);
            ++line;
            from = nl + 1;
        }
        opencc_convert_utf8_free(converted);
    }
    opencc_close(cc);
}

const Tables& GetTables() {
    static std::once_flag once;
    static std::unique_ptr<Tables> tables;
    std::call_once(once, [] {
        tables = std::make_unique<Tables>();
        FillSimplified(*tables);
    });
    return *tables;
}

bool IsDropped(char32_t c) {
    if (c <= 0x20 || c == 0x7F) return true;
    if (c < 0x80) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        return !alnum;
    }
    if (c >= 0x80 && c <= 0xBF) return true;                    // Latin-1 blanks and marks
    if (c == 0xD7 || c == 0xF7) return true;                    // × ÷
    if (c >= 0x2000 && c <= 0x206F) return true;                // general punctuation
    if (c >= 0x3000 && c <= 0x303F) return c != 0x3007;         // CJK marks, but 〇 is a numeral
    if (c >= 0xFE10 && c <= 0xFE1F) return true;                // vertical forms
    if (c >= 0xFE30 && c <= 0xFE6F) return true;                // compatibility and small forms
    if (c >= 0xFF00 && c <= 0xFF65) return true;                // full-width marks left after folding
    if (c == 0x30FB || c == 0xFFFD) return true;                // katakana middle dot, replacement
    return false;
}

}  // namespace

char32_t FoldCodePoint(char32_t c) {
    if (c >= kFullWidthFirst && c <= kFullWidthLast) c -= kFullWidthOffset;
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    if (IsDropped(c)) return 0;
    if (c < kBmpSize && IsIdeograph(c)) return GetTables().simplified[c];
    return c;
}

bool TraditionalFoldingAvailable() { return GetTables().openccOpened; }

namespace {

// Calls `kept(c, start, end)` for each character that counts, in order, while
// it returns true.
template <typename Kept>
void ForEachCounted(std::string_view text, Kept kept) {
    const int size = static_cast<int>(text.size());
    for (int i = 0; i < size;) {
        const support::Utf8Character read = support::DecodeUtf8At(text, static_cast<std::size_t>(i));
        // A byte that starts no character is none, and the next is read where it starts.
        const int length = read.length > 0 ? static_cast<int>(read.length) : 1;
        const char32_t c = read.length > 0 ? FoldCodePoint(read.code) : 0;
        if (c != 0 && !kept(c, i, i + length)) return;
        i += length;
    }
}

}  // namespace

NormalisedText Normalise(std::string_view text) {
    NormalisedText out;
    // Most counted characters of a Chinese page take three bytes.
    const std::size_t room = text.size() / 3;
    out.chars.reserve(room);
    out.start.reserve(room);
    out.end.reserve(room);
    ForEachCounted(text, [&out](char32_t c, int start, int end) {
        out.chars += c;
        out.start.push_back(start);
        out.end.push_back(end);
        return true;
    });
    return out;
}

bool HasAtLeastChars(std::string_view text, int count) {
    int seen = 0;
    if (count <= 0) return true;
    ForEachCounted(text, [&seen, count](char32_t, int, int) { return ++seen < count; });
    return seen >= count;
}

}  // namespace tallowin::sources
