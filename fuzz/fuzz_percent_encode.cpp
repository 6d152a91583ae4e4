// SPDX-License-Identifier: GPL-3.0-or-later
// PercentEncode: only escapes and, when asked, the plain characters come out, and
// decoding gives the text back (through UTF-8 when that was asked, for valid GBK).
// Flag 0 keeps plain characters, flag 1 encodes UTF-8.
#include "FuzzInput.h"
#include "check/QueryEncoding.h"
#include "support/CodePages.h"
#include "update/UpdateDownload.h"

using namespace tallowin;
using common::Text;

namespace {

bool IsPlain(char c) {
    return c == '-' || c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
           (c >= 'a' && c <= 'z');
}

bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::FuzzInput input(data, size, 1);
    const Text& text = input[0];
    const bool keepPlain = input.Flag(0);
    const bool utf8 = input.Flag(1);
    const Text encoded = check::PercentEncode(text, keepPlain, utf8);

    const std::string& out = encoded.Bytes();
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '%') {
            FUZZ_CHECK(i + 2 < out.size() + 0 && IsUpperHex(out[i + 1]) && IsUpperHex(out[i + 2]));
            i += 2;
        } else {
            FUZZ_CHECK(keepPlain && IsPlain(out[i]));
        }
    }
    if (!utf8) {
        FUZZ_CHECK(update::PercentDecode(encoded, false) == text);
    } else if (fuzz::IsValidGbk(text)) {
        FUZZ_CHECK(update::PercentDecode(encoded, false) == support::GbkToUtf8(text));
    }
    return 0;
}
