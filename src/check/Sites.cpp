// SPDX-License-Identifier: GPL-3.0-or-later
#include "check/Sites.h"

#include <algorithm>
#include <string>

#include "common/TextOps.h"

namespace tallowin::check {

namespace {

std::string HostPart(std::string rest) {
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = rest.rfind('@'); at != std::string::npos) rest.erase(0, at + 1);
    if (!rest.empty() && rest.front() == '[') return {};  // IPv6 literals are no site of anybody's
    rest = rest.substr(0, rest.find(':'));
    while (!rest.empty() && rest.back() == '.') rest.pop_back();
    return common::ToLower(Text(rest)).Bytes();
}

}  // namespace

Text SiteOf(const Text& address) {
    // The scheme is compared case-insensitively; an address without `://` or of another scheme has
    // no site.
    const std::string text = common::Trim(address).Bytes();
    const auto colon = text.find("://");
    if (colon == std::string::npos) return {};
    const Text scheme = common::ToLower(Text(text.substr(0, colon)));
    if (scheme != Text("http") && scheme != Text("https")) return {};
    return Text(HostPart(text.substr(colon + 3)));
}

std::vector<Text> ParseExcludedSites(const Text& lines) {
    std::vector<Text> sites;
    // Removing CR lets CR LF and LF lines split alike. A line with `://` goes through SiteOf, so a
    // non-http address yields nothing. Duplicates are dropped by linear search, keeping first-seen
    // order.
    for (const Text& raw : common::Split(common::ReplaceAll(lines, "\r", ""), "\n")) {
        const Text line = common::Trim(raw);
        if (line.IsEmpty()) continue;
        const Text site = common::Contains(line, "://") ? SiteOf(line)
                                                        : Text(HostPart(line.Bytes()));
        if (!site.IsEmpty() && std::find(sites.begin(), sites.end(), site) == sites.end()) {
            sites.push_back(site);
        }
    }
    return sites;
}

bool IsExcludedSite(const Text& site, const std::vector<Text>& excluded) {
    // Matches a host exactly or at a label boundary: for `news.example.com` and `example.com` the
    // byte before the suffix is `.`. Empty entries never match.
    if (site.IsEmpty()) return false;
    const std::string& host = site.Bytes();
    return std::any_of(excluded.begin(), excluded.end(), [&](const Text& entry) {
        const std::string& e = entry.Bytes();
        if (e.empty()) return false;
        return host == e || (host.size() > e.size() && host.ends_with(e) &&
                             host[host.size() - e.size() - 1] == '.');
    });
}

}  // namespace tallowin::check
