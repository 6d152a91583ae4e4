// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fetched page as the comparison reads it: its bytes decoded by the charset
// the server, the byte-order mark, the page itself or a detector names, and the
// text a reader sees (scripts, styles and markup dropped), in UTF-8.

#include <string>
#include <string_view>

namespace tallowin::sources {

// The charset for iconv: the Content-Type header's, else the byte-order mark's,
// else a <meta> tag's in the first 4 KiB, else uchardet's guess, else UTF-8.
// `how` (optional) tells which: "header", "bom", "meta", "detected", "default".
std::string DetectCharset(std::string_view body, std::string_view contentType,
                          std::string* how = nullptr);

// The body in UTF-8. A sequence the charset does not define becomes U+FFFD;
// a charset iconv does not know gives the bytes as UTF-8 with the same rule.
std::string DecodeToUtf8(std::string_view body, const std::string& charset);

struct VisibleText {
    std::string title;  // the <title>, blanks collapsed
    std::string text;   // one line per block
    bool hasScript = false;
};
// `html` is UTF-8.
VisibleText ExtractVisibleText(std::string_view html);

}  // namespace tallowin::sources
