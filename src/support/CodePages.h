// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The system's text conversions, with UTF-16LE held in Bytes as the pivot.
// None reports failure: a conversion that cannot be made gives an empty result.

#include <optional>
#include <string>
#include <string_view>

#include "common/Text.h"

namespace tallowin::support {

using common::Bytes;
using common::Text;

// UTF-16LE units with a terminating zero unit. The code page defaults to 65001.
Bytes TextToWide(const Text& text, std::optional<int> codePage = std::nullopt);
// Reads up to the first zero unit; the code page defaults to 0 (ANSI, 936).
Text WideToText(const Bytes& wide, std::optional<int> codePage = std::nullopt);
Text GbkToUtf8(const Text& text);
Text Utf8ToGbk(const Text& text);
// UTF-16LE units without terminator (an odd last byte is ignored) to code page
// 936 with the composite check; characters GBK lacks become "?".
Text WideBufferToGbk(const Bytes& wide);

// Well-formed UTF-8: no overlong form, surrogate or cut-off sequence.
bool IsValidUtf8(std::string_view bytes);
// Appends the code point's UTF-8 form.
void AppendUtf8(std::string& out, char32_t c);

// The code point of the well-formed UTF-8 sequence at byte `at` and its
// length; length 0 when none starts there (an overlong form, a surrogate, a
// sequence cut off).
struct Utf8Character {
    char32_t code = 0;
    std::size_t length = 0;
};
Utf8Character DecodeUtf8At(std::string_view bytes, std::size_t at);

enum class ArticleEncoding {
    Auto,  // by the byte-order mark, else UTF-8 when it mostly is, else GBK
    Utf8,
    Gbk,
};

enum class ArticleRefusal {
    None,
    NotText,          // zero bytes without a UTF-16 byte-order mark: a document, a picture
    UnknownEncoding,  // valid as neither UTF-8 nor GBK
};

struct ArticleDecoding {
    Text text;  // GBK, "?" for what GBK lacks; empty when refused
    ArticleRefusal refusal = ArticleRefusal::None;
    // Broken sequences of a file taken as UTF-8 (or UTF-16), each replaced by "?".
    int repaired = 0;
    const char* encoding = "";  // "UTF-8", "UTF-16LE", "UTF-16BE" or "GBK"
    // The article as written, UTF-8: characters GBK lacks (emoji, Korean, rare
    // CJK) kept, broken sequences as U+FFFD. For reports, never for queries.
    std::string written;
};

// The text of an article file as the system holds it. The UTF-8, UTF-16LE and
// UTF-16BE byte-order marks are honoured (and dropped); a file that is UTF-8
// but for a few broken sequences (a cut last character, one Latin-1 letter) is
// read as UTF-8 and the broken ones counted, rather than misread as GBK.
ArticleDecoding DecodeArticleFile(std::string_view bytes, ArticleEncoding encoding);

}  // namespace tallowin::support
