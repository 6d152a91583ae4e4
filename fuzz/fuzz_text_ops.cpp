// SPDX-License-Identifier: GPL-3.0-or-later
// The text operations: search, split, trim, integer value and their neighbours.
// Fields: text, what, replacement; flag 0 ignores case, the other bits give a count.
#include "FuzzInput.h"
#include "common/TextOps.h"

using namespace tallowin::common;
using tallowin::fuzz::FuzzInput;

namespace {

bool SameAt(const Text& text, int position, const Text& what, bool ignoreCase) {
    const Text found = Mid(text, position, what.Length());
    return ignoreCase ? ToLower(found) == ToLower(what) : found == what;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzInput input(data, size, 3);
    const Text& text = input[0];
    const Text& what = input[1];
    const bool ignoreCase = input.Flag(0);
    const int count = input.Flags() >> 1;

    const int first = Find(text, what, count, ignoreCase);
    FUZZ_CHECK(first == -1 || (first >= 1 && SameAt(text, first, what, ignoreCase)));
    FUZZ_CHECK(Contains(text, what, ignoreCase) == (Find(text, what, 1, ignoreCase) > 0));
    const int last = FindLast(text, what, std::nullopt, ignoreCase);
    FUZZ_CHECK(last == -1 || (last >= 1 && SameAt(text, last, what, ignoreCase)));
    FUZZ_CHECK((last == -1) == (Find(text, what, 1, ignoreCase) == -1));
    FindLast(text, what, count, ignoreCase);

    // Splitting and joining gives the text back, less one separator at its very end.
    const Text joined = Join(Split(text, what), what);
    FUZZ_CHECK(what.IsEmpty() ? joined == text : (joined == text || joined + what == text));

    const Text trimmed = Trim(text);
    FUZZ_CHECK(Trim(trimmed) == trimmed);
    const Text bare = RemoveAllBlanks(text);
    FUZZ_CHECK(Find(bare, " ") == -1 && Find(bare, "\xA1\xA1") == -1);

    FUZZ_CHECK(ReplaceAll(text, what, what) == text);
    FUZZ_CHECK(ToLower(ReplaceAll(text, what, what, true)) == ToLower(text));
    ReplaceAll(text, what, input[2], ignoreCase);

    const std::int64_t value = IntegerValue(text);
    FUZZ_CHECK(IntegerValue(NumberText(value)) == value);

    FUZZ_CHECK(Left(text, count) + Mid(text, count + 1) == text);
    FUZZ_CHECK(Mid(text, text.Length() - count + 1) == Right(text, count) || count > text.Length());
    FUZZ_CHECK(ToUpper(text).Length() == text.Length());
    return 0;
}
