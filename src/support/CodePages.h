// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The system's text conversions, with UTF-16LE held in Bytes as the pivot.
// None reports failure: a conversion that cannot be made gives an empty result.

#include <optional>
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

enum class ArticleEncoding {
    Auto,  // UTF-8, or GBK when the bytes are not valid UTF-8
    Utf8,
    Gbk,
};
// The text of an article file as the system holds it (GBK, "?" for what GBK
// lacks). A UTF-8 byte-order mark is dropped.
Text ArticleFromFileBytes(std::string_view bytes, ArticleEncoding encoding);

}  // namespace tallowin::support
