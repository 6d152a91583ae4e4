// SPDX-License-Identifier: GPL-3.0-or-later
// CollectResponseCookies and MergeCookies: the merged cookie text holds no blank
// but the one in each "; " between pieces. Fields: raw response headers, old cookies.
#include "FuzzInput.h"
#include "common/TextOps.h"
#include "http/Cookies.h"

using namespace tallowin;
using common::Text;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::FuzzInput input(data, size, 2);
    const Text collected = http::CollectResponseCookies(input[0]);
    Text cookies = input[1];
    Text fresh = collected;
    const Text merged = http::MergeCookies(cookies, fresh);
    FUZZ_CHECK(merged == cookies);

    // Blanks are characters: a 0x20 byte inside a two-byte character is none.
    common::TextArray characters;
    const std::string& bytes = merged.Bytes();
    for (std::size_t p = 0; p < bytes.size();) {
        const std::size_t length =
            static_cast<std::size_t>(common::CharLengthAt(merged, static_cast<int>(p)));
        if (length == 1 && bytes[p] == ' ') FUZZ_CHECK(p > 0 && bytes[p - 1] == ';');
        FUZZ_CHECK(!(length == 2 && bytes[p] == '\xA1' && bytes[p + 1] == '\xA1'));
        p += length;
    }
    FUZZ_CHECK(common::Find(fresh, " ") == -1);
    return 0;
}
