// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "check/QueryEncoding.h"

namespace tallowin::check {
namespace {

// Each case encodes one text under its own keepPlain and utf8 flags. The "中文" rows give the GBK
// bytes by default and the UTF-8 bytes when utf8 is set, whatever keepPlain says.
TEST(PercentEncode, EscapesBytes) {
    struct Case {
        const char* text;
        bool keepPlain;
        bool utf8;
        const char* expected;
    };
    // keepPlain leaves letters, digits, '-' and '.' unescaped, but '_', '~', '@' and the brackets
    // are still escaped. An empty text stays empty under every setting.
    const Case cases[] = {
        {"", false, false, ""},
        {"", true, true, ""},
        {"ab 1/", false, false, "%61%62%20%31%2F"},
        {"ab 1/", true, false, "ab%201%2F"},
        {"中文", false, false, "%D6%D0%CE%C4"},
        {"中文", true, false, "%D6%D0%CE%C4"},
        {"中文", false, true, "%E4%B8%AD%E6%96%87"},
        {"中文", true, true, "%E4%B8%AD%E6%96%87"},
        {"-._~", true, false, "-.%5F%7E"},
        {"-._~+", false, false, "%2D%2E%5F%7E%2B"},
        {"\t", false, false, "%09"},
        {"\x81\x41", true, false, "%81A"},  // the trail byte is judged alone
        {"AZaz09@[`{", true, false, "AZaz09%40%5B%60%7B"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PercentEncode(c.text, c.keepPlain, c.utf8), Text(c.expected))
            << "text \"" << c.text << "\" keepPlain " << c.keepPlain << " utf8 " << c.utf8;
    }
}

TEST(PercentEncode, DefaultsEscapeEveryGbkByte) {
    // Given only the text, every byte is escaped, 'a' as %61 and the blank as %20, and "中" goes as
    // its two GBK bytes.
    EXPECT_EQ(PercentEncode("a 中"), Text("%61%20%D6%D0"));
}

}  // namespace
}  // namespace tallowin::check
