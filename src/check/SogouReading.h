// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Sogou's result pages: its web search and its search of WeChat articles.
// What the markup says is in tests/fixtures/sogou/LAYOUTS.md.

#include <string>
#include <string_view>

#include "check/PageReading.h"
#include "common/Text.h"

namespace tallowin::check {

// `html` is GBK as the system holds a page, `pageAddress` the address it was
// read under ("" for a saved page: its links are then Sogou's own), `original`
// the page as it came (UTF-8) when at hand.
PageReading ReadSogouWebPage(float threshold, const Text& html, const Text& pageAddress,
                             std::string_view original = {});
PageReading ReadWeixinPage(float threshold, const Text& html, const Text& pageAddress,
                           std::string_view original = {});

// Sogou sends a query it will not answer to its antispider page (a 302 to
// "/antispider/?from=..."), on either search.
bool IsSogouRobotCheckAddress(const Text& address);

// A WeChat result's link as the page's own script completes it on a click:
// "&k=<1..100>&h=<the character 4+21+k after where "url=" starts>" appended
// once; without them the link is not followed. k is taken from the link
// itself, so the same link is always completed the same way.
std::string CompleteWeixinLink(std::string_view link);

}  // namespace tallowin::check
