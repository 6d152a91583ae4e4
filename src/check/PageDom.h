// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A result page read through its DOM: libxml2's HTML parser and XPath, for the
// layouts the block pattern does not recognise. What it keys on (the classes of
// an organic result and of its abstract) is in one table in PageDom.cpp.

#include <string_view>
#include <vector>

#include "common/Text.h"

namespace tallowin::check {

using common::Text;

// One organic result as the DOM gives it. Texts are GBK.
struct DomResult {
    Text address;     // the first href of its h3's link, as the page gives it
    Text url;         // its real address (mu, else data-feedback's "url"), else empty
    Text title;       // the link's text with its em elements, for measuring
    Text abstract;    // the text of its abstract elements joined, em kept, spans dropped
    Text plainTitle;  // the link's text without markup
};

struct DomPage {
    // The parser stopped before the end of the page (a nesting or size limit):
    // nothing of it may be taken as the whole page.
    bool limitHit = false;
    Text title;                      // the text of <title>, blanks collapsed
    bool noResultsNotice = false;    // the engine's "nothing found" notice, in its container
    std::vector<DomResult> results;  // page order
};

// `html` is GBK. An empty page gives an empty reading. `original`, when at
// hand, is the same page as it came (UTF-8), which the parser then reads
// instead of decoding the GBK: the texts it gives are GBK all the same.
DomPage ReadPageDom(const Text& html, std::string_view original = {});

// The text of an HTML fragment without markup: entities decoded, comments,
// scripts and styles dropped, blanks collapsed and trimmed.
Text PlainTextOfHtml(const Text& fragment);

}  // namespace tallowin::check
