// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/Verify.h"

#include <algorithm>
#include <map>
#include <set>

#include "check/Sites.h"
#include "common/U8.h"
#include "sources/PageText.h"
#include "support/CodePages.h"

namespace tallowin::sources {

using common::Text;
using common::U8;

namespace {


// An empty exclusion list excludes nothing without working out the site of `url`; otherwise the
// site of the address is looked up in the list.
bool Excluded(const std::string& url, const std::vector<Text>& sites) {
    return !sites.empty() && check::IsExcludedSite(check::SiteOf(Text(url)), sites);
}

}  // namespace

// Prefers the address the fetch ended at after redirects, then the real URL the result page gave,
// then the engine's own link, so a page is shown and counted by the most exact address known.
std::string SourceResult::Address() const {
    if (!page.finalUrl.empty()) return page.finalUrl;
    return candidate.url.empty() ? candidate.address : candidate.url;
}

// Pages are told apart by check::PageKey; `seen` maps each key to its index in `candidates`, so a
// page that turns up again for another segment or engine adds to its first record instead of
// making a new one.
std::vector<SourceCandidate> CollectCandidates(const std::vector<check::SegmentFinding>& findings) {
    std::vector<SourceCandidate> candidates;
    std::map<std::string, std::size_t> seen;
    for (const check::SegmentFinding& finding : findings) {
        if (finding.state == check::SegmentState::Failed) continue;
        for (const check::FoundPage& page : finding.similarPages) {
            if (page.excluded) continue;
            // emplace leaves an existing entry untouched, so `it->second` is the first index
            // whether or not the page is new.
            const auto [it, added] = seen.emplace(check::PageKey(page), candidates.size());
            if (added) {
                candidates.push_back(
                    SourceCandidate{page.address.Bytes(), page.url.Bytes(), support::GbkToUtf8(page.title).Bytes(), {}});
            }
            SourceCandidate& candidate = candidates[it->second];
            // All pages of one finding share its number, so comparing with the last number
            // suffices: a page listed twice for segment 3 records 3 once.
            if (candidate.segments.empty() || candidate.segments.back() != finding.number)
                candidate.segments.push_back(finding.number);
            std::vector<std::string>& engines = candidate.engines;
            // Engine ids are kept in first-found order, without duplicates, and an empty id is
            // never recorded.
            if (!page.engine.empty() && std::find(engines.begin(), engines.end(), page.engine) == engines.end())
                engines.push_back(page.engine);
        }
    }
    return candidates;
}

// A linear scan over every source; the indexes come out ascending, in the report's sorted order.
std::vector<int> SourcesReport::SourcesOfSegment(int number) const {
    std::vector<int> result;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const std::vector<int>& s = sources[i].candidate.segments;
        if (std::find(s.begin(), s.end(), number) != s.end()) result.push_back(static_cast<int>(i));
    }
    return result;
}

SourcesReport VerifySources(std::string_view article, const std::vector<check::SegmentFinding>& findings,
                            const VerifyOptions& options) {
    SourcesReport report;
    report.minimumRun = options.minimumRun;
    report.article = std::string(article);
    // The article is normalised and indexed once; `finish` matches each fetched page's normalised
    // text against this one index.
    const ArticleIndex index(Normalise(article), options.minimumRun);
    report.articleChars = index.Article().Size();
    const std::vector<SourceCandidate> candidates = CollectCandidates(findings);
    // A page known only by the engine's redirect link is fetched through it:
    // one chain of requests, in one time limit, gives its real address and its text.
    std::vector<PageRequest> pages;
    pages.reserve(candidates.size());
    // The flag is true when only the engine's redirect link is known, so the fetch follows it to
    // the real address.
    for (const SourceCandidate& c : candidates) pages.push_back({c.url.empty() ? c.address : c.url, c.url.empty()});

    // `results` and `ended` are indexed like `candidates` until the sort at the end.
    std::vector<SourceResult> results(candidates.size());
    std::vector<bool> ended(candidates.size(), false);
    // Called once per page, either from the fetch callback or from the loop below; only a fetched
    // page is matched, so others keep an empty match.
    auto finish = [&](std::size_t i) {
        SourceResult& r = results[i];
        if (r.page.state == FetchState::Fetched) r.match = index.Match(Normalise(r.page.text));
        ended[i] = true;
        if (options.onSource) options.onSource(r);
    };
    FetchPages(
        pages, options.limits,
        [&](std::size_t i, FetchedPage page) {
            results[i].candidate = candidates[i];
            results[i].page = std::move(page);
            SourceResult& r = results[i];
            // The real address may put the page on an excluded site after all.
            if (Excluded(r.page.finalUrl, options.excludedSites)) {
                r.page.state = FetchState::Unverifiable;
                r.page.reason = U8(u8"属于排除的网站");
                r.page.text.clear();
                r.excludedSite = true;
            }
            // Pages for the browser wait until the plain fetches are done.
            if (r.page.state != FetchState::NeedsBrowser || options.browser == nullptr) finish(i);
        },
        options.keepGoing);
    // keepGoing is asked once after the plain fetches; when it says stop, every page not yet ended
    // is marked stopped instead of being rendered.
    report.stopped = options.keepGoing && !options.keepGoing();
    // Pages not ended here are the ones held back for the browser, or any the fetch did not finish
    // before a stop.
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (ended[i]) continue;
        SourceResult& r = results[i];
        if (report.stopped) {
            r.page.state = FetchState::Failed;
            r.page.reason = U8(u8"已停止");
        } else {
            // The browser gets the same per-page time limit and byte limit as the plain fetch.
            const int timeoutMs = static_cast<int>(options.limits.timeout.count());
            const RenderedPage rendered =
                options.browser->Render(r.page.finalUrl, timeoutMs, options.limits.maxBytes);
            if (rendered.tooLarge || rendered.refusedAddress) {
                r.page.state = FetchState::Unverifiable;
                r.page.reason = rendered.tooLarge ? TooLargeReason(options.limits.maxBytes)
                                                  : PrivateAddressReason();
            } else if (rendered.loaded) {
                VisibleText visible = ExtractVisibleText(rendered.html);
                r.viaBrowser = true;
                // A render that reports no final address keeps the one the plain fetch reached.
                r.page.finalUrl = rendered.finalUrl.empty() ? r.page.finalUrl : rendered.finalUrl;
                r.page.title = visible.title;
                r.page.text.clear();
                // The browser too may be stopped at a check, or led onto an excluded site.
                if (IsVerificationPage(visible.title)) {
                    r.page.state = FetchState::Failed;
                    r.page.reason = U8(u8"验证页面，浏览器也未能打开");
                } else if (Excluded(r.page.finalUrl, options.excludedSites)) {
                    r.page.state = FetchState::Unverifiable;
                    r.page.reason = U8(u8"属于排除的网站");
                    r.excludedSite = true;
                } else {
                    r.page.state = FetchState::Fetched;
                    r.page.reason.clear();
                    r.page.text = std::move(visible.text);
                }
            } else {
                r.page.state = FetchState::Failed;
                r.page.reason = rendered.reason.IsEmpty() ? U8(u8"浏览器也未能打开")
                                                          : support::GbkToUtf8(rendered.reason).Bytes();
            }
            // keepGoing is asked again after each render, so a stop during one render keeps the
            // later pages from rendering.
            report.stopped = options.keepGoing && !options.keepGoing();
            // A stop ends the browser's wait too: the page did not fail, it was not waited for.
            if (report.stopped && !rendered.loaded) r.page.reason = U8(u8"已停止");
        }
        finish(i);
    }

    // Largest share first; pages without text after all pages with.
    std::stable_sort(results.begin(), results.end(), [](const SourceResult& a, const SourceResult& b) {
        const bool af = a.page.state == FetchState::Fetched;
        const bool bf = b.page.state == FetchState::Fetched;
        // A fetched page sorts before any unfetched one regardless of its share.
        if (af != bf) return af;
        return a.match.matchedChars > b.match.matchedChars;
    });
    report.sources = std::move(results);
    // The pointers are taken after the move into report.sources, so they point at the records the
    // report keeps.
    std::vector<const PageMatch*> matches;
    for (const SourceResult& r : report.sources)
        if (r.page.state == FetchState::Fetched) matches.push_back(&r.match);
    // Only fetched pages enter the combined total, in sorted order, matching the header's note
    // that largestSource indexes `sources`.
    report.total = CombineMatches(matches);
    report.total.articleChars = report.articleChars;
    return report;
}

// Links are collected once each across all findings and resolved in one batch; `targets` runs
// parallel to `links`, and an empty target leaves that page as it was.
int ResolveEngineLinks(std::vector<check::SegmentFinding>& findings, const FetchLimits& limits,
                       const std::vector<Text>& excludedSites) {
    std::vector<std::string> links;
    std::set<std::string> seen;
    for (const check::SegmentFinding& f : findings)
        for (const check::FoundPage& p : f.similarPages)
            if (p.url.IsEmpty() && seen.insert(p.address.Bytes()).second) links.push_back(p.address.Bytes());
    if (links.empty()) return 0;
    const std::vector<std::string> targets = ResolveRedirects(links, limits);
    std::map<std::string, std::string> resolved;
    for (std::size_t i = 0; i < links.size(); ++i)
        if (!targets[i].empty()) resolved[links[i]] = targets[i];
    for (check::SegmentFinding& f : findings) {
        for (check::FoundPage& p : f.similarPages) {
            if (!p.url.IsEmpty()) continue;
            const auto it = resolved.find(p.address.Bytes());
            if (it == resolved.end()) continue;
            p.url = Text(it->second);
            // Exclusion is only ever added here, never cleared; the count returned is of distinct
            // links resolved, not of pages changed.
            p.excluded = p.excluded || Excluded(it->second, excludedSites);
        }
    }
    return static_cast<int>(resolved.size());
}

}  // namespace tallowin::sources
