// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Verifying the sources of a checked article: every distinct similar page not
// on an excluded site is fetched and compared with the article. The figures
// stand beside the engine's and never replace them. Texts are UTF-8; the
// findings are the check's and keep their own form.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "check/Finding.h"
#include "common/Text.h"
#include "sources/BrowserFallback.h"
#include "sources/Fetch.h"
#include "sources/Matching.h"

namespace tallowin::sources {

// One distinct similar page of a run.
struct SourceCandidate {
    std::string address;       // the engine's address (its redirect link)
    std::string url;           // the real address when the result page gave it
    std::string title;         // as the result page gave it
    std::vector<int> segments = {};  // numbers of the segments it turned up for
    std::vector<std::string> engines = {};  // ids of the engines that found it, in the order they did
};

// Distinct similar pages of the findings in first-seen order, the same way the
// similar-articles count tells them apart; pages on excluded sites and those of
// failed segments are left out.
std::vector<SourceCandidate> CollectCandidates(const std::vector<check::SegmentFinding>& findings);

struct SourceResult {
    SourceCandidate candidate;
    FetchedPage page;   // state, reason, real address, title and visible text
    bool viaBrowser = false;
    // Its real address turned out to be on an excluded site: it counts for nothing.
    bool excludedSite = false;
    PageMatch match;    // empty unless the page was fetched

    // The title to show: the page's own, else the result page's.
    const std::string& Title() const { return page.title.empty() ? candidate.title : page.title; }
    // The address to show and count by: the real one when known.
    std::string Address() const;
};

struct SourcesReport {
    std::string article;  // as compared: the passages' article offsets point into it
    int articleChars = 0;
    int minimumRun = kDefaultMinimumRun;
    std::vector<SourceResult> sources;  // by share, largest first; unfetched ones last
    SourcesTotal total;                 // largestSource indexes `sources`
    bool stopped = false;

    // Sources of one segment (by its number), as indexes into `sources`.
    std::vector<int> SourcesOfSegment(int number) const;
};

struct VerifyOptions {
    FetchLimits limits;
    int minimumRun = kDefaultMinimumRun;
    std::vector<common::Text> excludedSites;  // also applied to real addresses found by redirect
    BrowserFallback* browser = nullptr;   // none: pages that need one stay NeedsBrowser
    std::function<bool()> keepGoing;      // asked at least every 100 ms; false stops
    std::function<void(const SourceResult&)> onSource;  // as each page ends
};

// `article` is the article as written.
SourcesReport VerifySources(std::string_view article, const std::vector<check::SegmentFinding>& findings,
                            const VerifyOptions& options);

// The real addresses of the findings' pages that have only the engine's
// redirect link, filled into FoundPage::url (the details window and the
// exclusions use them); a page whose real address is on an excluded site is
// marked excluded. Gives how many were resolved.
int ResolveEngineLinks(std::vector<check::SegmentFinding>& findings, const FetchLimits& limits,
                       const std::vector<common::Text>& excludedSites);

}  // namespace tallowin::sources
