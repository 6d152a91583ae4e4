// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "common/TextOps.h"

namespace tallowin::common {
namespace {

// start and the result are 1-based byte positions; -1 means no match.
struct FindCase {
    const char* text;
    const char* what;
    int start;
    bool ignoreCase;
    int expected;
};

// A start below 1 searches from byte 1, and a start past the end, an empty pattern or an empty
// text all give -1.
TEST(TextOps, FindMatchesOnlyAtCharacterStarts) {
    // "\x81\x41" is one GBK character whose trail byte is "A".
    const FindCase cases[] = {
        {"abcabc", "bc", 1, false, 2},
        {"abcabc", "bc", 3, false, 5},
        {"abcabc", "bc", -5, false, 2},
        {"abcabc", "BC", 1, false, -1},
        {"abcabc", "BC", 1, true, 2},
        {"\x81\x41"
         "A",
         "A", 1, false, 3},
        {"\x81\x41"
         "a",
         "A", 1, true, 3},
        {"中文", "文", 1, false, 3},
        {"abc", "", 1, false, -1},
        {"abc", "abcd", 1, false, -1},
        {"abc", "c", 4, false, -1},
        {"", "a", 1, false, -1},
    };
    // Each mismatch prints the call that produced it.
    for (const auto& c : cases) {
        EXPECT_EQ(Find(c.text, c.what, c.start, c.ignoreCase), c.expected)
            << "Find(\"" << c.text << "\", \"" << c.what << "\", " << c.start << ")";
    }
}

// Without a start the whole text is searched; ignoreCase lets "A" match the lowercase a at byte 4.
TEST(TextOps, FindLastStaysWithinBytesBeforeStart) {
    EXPECT_EQ(FindLast("a-b-c", "-"), 4);
    EXPECT_EQ(FindLast("a-b-c", "-", 5), 4);  // bytes 1..4 hold the second dash
    EXPECT_EQ(FindLast("a-b-c", "-", 4), 2);
    EXPECT_EQ(FindLast("a-b-c", "-", 2), -1);
    EXPECT_EQ(FindLast("a-b-c", "-", 1), -1);
    EXPECT_EQ(FindLast("a-b-c", "-", 0), -1);
    EXPECT_EQ(FindLast("ab", "ab", 2), -1);  // must lie wholly before the start
    // The 0x41 here is a trail byte, so it is no match.
    EXPECT_EQ(FindLast("\x81\x41", "A"), -1);
    EXPECT_EQ(FindLast("xAxa", "A", std::nullopt, true), 4);
}

// Counts are in bytes and clamp to the text: negative or zero gives empty, too large gives all.
TEST(TextOps, PartsByByteCount) {
    EXPECT_EQ(Left("abc", 2), Text("ab"));
    EXPECT_EQ(Left("abc", 0), Text(""));
    EXPECT_EQ(Left("abc", -1), Text(""));
    EXPECT_EQ(Left("abc", 9), Text("abc"));
    EXPECT_EQ(Right("abc", 2), Text("bc"));
    EXPECT_EQ(Right("abc", 0), Text(""));
    EXPECT_EQ(Right("abc", 9), Text("abc"));
    EXPECT_EQ(Mid("abcdef", 2, 3), Text("bcd"));
    EXPECT_EQ(Mid("abcdef", 4), Text("def"));
    // A start of 0 acts as 1, and a start past the end gives an empty piece.
    EXPECT_EQ(Mid("abcdef", 0, 2), Text("ab"));
    EXPECT_EQ(Mid("abcdef", 7), Text(""));
    EXPECT_EQ(Mid("abcdef", 2, 0), Text(""));
    EXPECT_EQ(Mid("abcdef", 5, 10), Text("ef"));
}

// Empty text gives no pieces, and a lone separator gives one empty piece.
TEST(TextOps, SplitKeepsInnerEmptyPiecesAndDropsAnEmptyLastOne) {
    struct Case {
        const char* text;
        const char* separator;
        TextArray expected;
    } const cases[] = {
        {"", "\r\n", {}},
        {"a", "\r\n", {"a"}},
        {"a\r\nb\r\n", "\r\n", {"a", "b"}},
        {"a\r\n\r\nb", "\r\n", {"a", "", "b"}},
        {"\r\na", "\r\n", {"", "a"}},
        {"\r\n", "\r\n", {""}},
        {"a\r\n\r\n", "\r\n", {"a", ""}},
        {"x-y-", "-", {"x", "y"}},
        {"\x81-a-b", "-", {"\x81-a", "b"}},  // a trail byte is no separator
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Split(c.text, c.separator), c.expected) << "Split(\"" << c.text << "\")";
    }
}

// Only ASCII space and the GBK full-width space A1A1 are trimmed; tab and newline stay.
TEST(TextOps, BlanksAreSpaceAndFullWidthSpaceOnly) {
    EXPECT_EQ(Trim("  a b  "), Text("a b"));
    EXPECT_EQ(Trim("\xA1\xA1"
                   "a\xA1\xA1"),
              Text("a"));
    EXPECT_EQ(Trim("\ta\n"), Text("\ta\n"));
    EXPECT_EQ(Trim("   "), Text(""));
    // "\xB0\xA1" ends in A1 but is one character, not half a blank; the lone
    // A1 after it takes the space as its trail byte.
    EXPECT_EQ(Trim("\xB0\xA1\xA1\xA1 "), Text("\xB0\xA1"));
    EXPECT_EQ(Trim("\xB0\xA1\xA1 "), Text("\xB0\xA1\xA1 "));
    // Blanks are removed anywhere in the text, not only at its ends, and tab still counts as no
    // blank.
    EXPECT_EQ(RemoveAllBlanks(" 你 好\xA1\xA1世\t界 "), Text("你好世\t界"));
    EXPECT_EQ(RemoveAllBlanks("ab\xC4"), Text("ab"));  // lone lead byte at the end
}

// Matches are replaced left to right without overlap, so "aaa" with "aa" gives "ba", and trail
// bytes never match.
TEST(TextOps, ReplaceCaseAndIntegerValue) {
    EXPECT_EQ(ReplaceAll("aXbxc", "x", "-"), Text("aXb-c"));
    EXPECT_EQ(ReplaceAll("aXbxc", "x", "-", true), Text("a-b-c"));
    EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), Text("ba"));
    EXPECT_EQ(ReplaceAll("\x81\x41"
                         "A",
                         "A", ""),
              Text("\x81\x41"));
    // Only ASCII letters change case; double-byte characters pass through.
    EXPECT_EQ(ToUpper("ab中c"), Text("AB中C"));
    EXPECT_EQ(ToLower("AB中C"), Text("ab中c"));

    // Leading blanks (space or full-width) are skipped but tab is not, then an optional sign and
    // digits up to the first non-digit; no digits give 0, and overflow stops at INT64_MAX.
    struct Case {
        const char* text;
        std::int64_t expected;
    } const cases[] = {
        {"120", 120},
        {"  -20", -20},
        {"+7x", 7},
        {"", 0},
        {"x1", 0},
        {"\xA1\xA1"
         "5",
         5},
        {"\t5", 0},
        {"-", 0},
        {"99999999999999999999", INT64_MAX},
    };
    for (const auto& c : cases) EXPECT_EQ(IntegerValue(c.text), c.expected) << c.text;
}

// Whole values print with no decimal point or exponent, so 1e20 prints in full; other values round
// to at most 13 decimals, which turns 28.999999999999996 into 29.
TEST(TextOps, NumbersAsPlainDecimal) {
    EXPECT_EQ(NumberText(0), Text("0"));
    EXPECT_EQ(NumberText(-42), Text("-42"));
    EXPECT_EQ(NumberText(std::int64_t{1} << 40), Text("1099511627776"));
    EXPECT_EQ(NumberText(71.0), Text("71"));
    EXPECT_EQ(NumberText(0.5), Text("0.5"));
    EXPECT_EQ(NumberText(1.0 / 3.0), Text("0.3333333333333"));
    EXPECT_EQ(NumberText(28.999999999999996), Text("29"));
    EXPECT_EQ(NumberText(1e20), Text("100000000000000000000"));
    EXPECT_EQ(NumberText(-0.00012), Text("-0.00012"));
}

}  // namespace
}  // namespace tallowin::common
