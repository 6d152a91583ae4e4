// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Fetching similar pages as a plain client: a few at once, each within its own
// time and size limits, so that no page holds up the others. Redirects are
// followed by hand: an https page is never followed to http, and the engine's
// redirect links give their target without the page being loaded. Texts are UTF-8.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/AddressPolicy.h"

namespace tallowin::sources {

// Why a page that leads to the user's own machine or network was not read.
std::string PrivateAddressReason();  // "内网地址，未核对"
// Why a page larger than the limit was not read: "网页超过5 MB，无法核对".
std::string TooLargeReason(std::size_t maxBytes);

struct FetchLimits {
    int parallel = 4;
    std::chrono::milliseconds timeout{15000};  // per page, redirects included
    std::size_t maxBytes = std::size_t{5} * 1024 * 1024;
    int maxRedirects = 8;
    std::string userAgent = "Mozilla/5.0 (X11; Linux x86_64) Tallowin";
    // PEM certificates trusted in place of the system's (tests with a throw-away CA).
    std::string caPem;
    // Every connection is checked against it once its address is known, on
    // every hop: a private address not allowed there is never connected to.
    support::AddressPolicy addresses;
};

enum class FetchState {
    Fetched,       // text in hand
    NeedsBrowser,  // the text needs script or a browser's cookies to appear
    Unverifiable,  // 无法核对: not a text page (PDF, image, too large, unsafe redirect)
    Failed,        // no answer: network error, time-out, HTTP error, stopped
};

const char* FetchStateName(FetchState state);  // "fetched", "needs-browser", ...

struct FetchedPage {
    std::string requestedUrl;
    std::string finalUrl;  // the real address after redirects
    FetchState state = FetchState::Failed;
    std::string reason;    // plain Chinese, empty when fetched
    long status = 0;       // last HTTP status, 0 without an answer
    std::string contentType;
    std::string charset;        // as handed to iconv
    std::string charsetSource;  // "header", "bom", "meta", "detected", "default"
    std::string title;
    std::string text;  // visible text
};

// One page to fetch. An engine's redirect link names a page of any scheme: its
// first redirect may lead from https to http, as the page's own may not.
struct PageRequest {
    std::string url;
    bool engineLink = false;
};

// Fetches every page, calling `onPage` on the calling thread as each ends,
// in the order they end. `keepGoing` is asked at least every 100 ms; when it
// says false the pages not yet ended end as Failed ("已停止").
void FetchPages(const std::vector<PageRequest>& pages, const FetchLimits& limits,
                const std::function<void(std::size_t index, FetchedPage page)>& onPage,
                const std::function<bool()>& keepGoing = {});
void FetchPages(const std::vector<std::string>& urls, const FetchLimits& limits,
                const std::function<void(std::size_t index, FetchedPage page)>& onPage,
                const std::function<bool()>& keepGoing = {});

// The real addresses behind redirect links (the engine's "/link?url=..."),
// reading only the redirect: a 3xx's Location, or the target of a short page
// that forwards by meta refresh or script (of an answer that is no redirect,
// at most its first 8 KB are read). An address that does not redirect, or
// cannot be reached, gives "". An https link may name an http page: it is a
// pointer, not the page's own redirect.
std::vector<std::string> ResolveRedirects(const std::vector<std::string>& urls,
                                          const FetchLimits& limits,
                                          const std::function<bool()>& keepGoing = {});

// A page asking a human to prove itself (the engines' and the CDNs' own
// wordings), told by its title: not the page it stands in front of.
bool IsVerificationPage(std::string_view title);

// Whether a redirect from `from` to `to` may be followed: http or https only,
// never from https down to http.
bool RedirectAllowed(const std::string& from, const std::string& to);

// The address a short forwarding page sends to (meta refresh, location.replace
// or location.href), resolved against `base`; "" when it forwards nowhere.
std::string ForwardTarget(const std::string& html, const std::string& base);

// Resolves a relative reference against an absolute http(s) address.
std::string ResolveReference(const std::string& base, const std::string& reference);

}  // namespace tallowin::sources
