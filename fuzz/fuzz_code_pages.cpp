// SPDX-License-Identifier: GPL-3.0-or-later
// The code-page conversions: a GBK round trip of valid text is the identity, and
// nothing else fails on any bytes. The first byte picks the code page of the
// generic conversions (0, 936, 65001 or another).
#include "FuzzInput.h"
#include "support/CodePages.h"

using namespace tallowin;
using common::Bytes;
using common::Text;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::FuzzInput input(data, size, 1);
    const Text& text = input[0];
    static constexpr int kCodePages[] = {0, 936, 65001, 1252};
    const int codePage = kCodePages[input.Flags() % 4];

    const Text utf8 = support::GbkToUtf8(text);
    if (fuzz::IsValidGbk(text)) FUZZ_CHECK(support::Utf8ToGbk(utf8) == text);
    const Text gbk = support::Utf8ToGbk(text);
    if (!gbk.IsEmpty()) support::GbkToUtf8(gbk);

    const Bytes wide = support::TextToWide(text, codePage);
    FUZZ_CHECK(wide.empty() ||
               (wide.size() % 2 == 0 && wide[wide.size() - 1] == 0 && wide[wide.size() - 2] == 0));
    support::WideToText(wide, codePage);
    const Bytes raw(data, data + size);
    support::WideToText(raw, codePage);
    support::WideBufferToGbk(raw);
    return 0;
}
