// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reads a result page by a table of XPath expressions: where an engine puts
// its organic results, their titles, abstracts and real addresses, its notice
// of a search without results and its robot check. An engine whose pages need
// no more is one such table beside its description. Results are measured as
// every engine's are (MeasureResult over the markup of check/HtmlDom).

#include <string>
#include <string_view>
#include <vector>

#include "check/PageReading.h"
#include "common/Text.h"

namespace tallowin::check {

// A kind of result a page mixes, told by an XPath test at its container.
struct ResultKind {
    std::string name;
    std::string test;  // e.g. "self::*[starts-with(@id,'x')]"; "self::*" always holds
};

struct ResultLayout {
    // The page's own address when it has none (a saved page): relative links
    // are resolved against it.
    std::string home;
    // At the document: every organic result's container, in page order.
    std::string results;
    // At a container: its title link (the first one).
    std::string titleLink;
    // At a container: the elements of its abstract, joined in page order.
    std::string abstracts;
    // At an abstract: elements that are none of its text, such as a "more" link.
    std::string notAbstract;
    // At a container: attributes that may hold its real address; the first web
    // address counts. A title link that leads off the engine is the real
    // address itself.
    std::string realAddress;
    // The first kind whose test holds names a result; none: no kind.
    std::vector<ResultKind> kinds;
    // At the document: the engine's notice of a search without results.
    std::string noResults;
    // At the document: what only the engine's robot check page holds.
    std::string robotCheck;
    // Completes a result's link (absolute by then) as the page's own script
    // would before following it; none: the link as it stands.
    std::string (*completeLink)(std::string_view link) = nullptr;
};

// `html` is GBK as the system holds a page; `pageAddress` the address it was
// read under ("" for a saved page).
// `original`, when at hand, is the page as it came (UTF-8), parsed instead.
PageReading ReadLayout(const ResultLayout& layout, float threshold, const Text& html,
                       const Text& pageAddress, std::string_view original = {});

// The absolute address of `href` on a page at `base`, as a browser gives a
// link's href: relative forms resolved, blanks and bytes beyond ASCII
// percent-encoded.
std::string ResolveLink(std::string_view base, std::string_view href);

// "scheme://host[:port]" of an address, lower-cased; "" when it has none.
std::string OriginOf(std::string_view address);

}  // namespace tallowin::check
