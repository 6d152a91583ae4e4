// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The site of a found page and the user's own sites, which never count
// against the article.

#include <vector>

#include "common/Text.h"

namespace tallowin::check {

using common::Text;

// The lower-cased host of an http or https address, without user, port or a
// trailing dot; "" for anything else.
Text SiteOf(const Text& address);

// One excluded host per line; blanks, empty lines, a scheme or a path around
// a host are tolerated, so a pasted address works too. Lower-cased, no duplicates.
std::vector<Text> ParseExcludedSites(const Text& lines);

// The site is one of the hosts or a subdomain of one: "news.example.com" is
// under "example.com", "badexample.com" is not.
bool IsExcludedSite(const Text& site, const std::vector<Text>& excluded);

}  // namespace tallowin::check
