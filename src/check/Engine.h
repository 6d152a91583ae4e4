// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A search engine the check asks, as one description: how to ask it for a
// segment, how to read its result pages (the organic results, their measure,
// its notice of no results), how to tell its robot check, how fast to ask it.
// The check run and everything above it know an engine only by this; a new
// engine is one description, one reader and its saved pages.

#include <span>
#include <string_view>

#include "check/PageReading.h"
#include "check/QueryPacing.h"
#include "common/Text.h"

namespace tallowin::check {

struct Engine {
    std::string_view id;  // "baidu", "sogou", "weixin": the command line's and the reports' name
    const char* name;     // what the window calls it (GBK)
    const char* mark;     // the one character the window marks its searches with (GBK)
    const char* host;     // its own host, where no other is given
    // The result page of a query is "https://" + host + queryPrefix + the
    // percent-encoded segment + querySuffix; the path of queryPrefix is the
    // result pages' own.
    const char* queryPrefix;
    const char* querySuffix;
    bool utf8Query;  // the segment's UTF-8 bytes escaped, else its GBK bytes
    // Reads a loaded page; `pageAddress` is the address the browser shows for
    // it, `original` the page as it came (UTF-8) when at hand, else empty.
    PageReading (*readPage)(float threshold, const Text& html, const Text& pageAddress,
                            std::string_view original);
    // The address its robot check lives at or redirects a query to.
    bool (*isRobotCheckAddress)(const Text& address);
    // A result counts when its highlighted text is more than this times the rest.
    float similarityThreshold;
    Pacing pacing;

    // The result page's address of a segment on `host` (its own when empty).
    Text SearchAddress(const Text& host, const Text& segment) const;
    // Whether the browser shows one of its result pages (not a page a redirect led to).
    bool IsResultPageAddress(const Text& address, const Text& host) const;
    PageReading Read(const Text& html, const Text& pageAddress,
                     std::string_view original = {}) const {
        return readPage(similarityThreshold, html, pageAddress, original);
    }
};

const Engine& BaiduEngine();
const Engine& SogouEngine();
const Engine& WeixinEngine();

// Every engine, in the order the window lists them.
std::span<const Engine* const> Engines();
// The engine of that id, or nullptr.
const Engine* FindEngine(std::string_view id);

}  // namespace tallowin::check
