// SPDX-License-Identifier: GPL-3.0-or-later
#include "check/Finding.h"

#include <algorithm>
#include <set>

#include "check/Engine.h"

namespace tallowin::check {

namespace {

bool Counts(const FoundPage& page) { return !page.excluded; }

bool FoundByEngine(const FoundPage& page, std::string_view engine) { return page.engine == engine; }

// An engine's place in the list of engines; one the list lacks comes last.
std::size_t Rank(std::string_view engine) {
    const std::span<const Engine* const> engines = Engines();
    const auto found = std::find_if(engines.begin(), engines.end(), [&](const Engine* e) { return e->id == engine; });
    // An engine not in the list leaves `found` at the end, so its rank equals the number of
    // engines and it sorts after every listed one.
    return static_cast<std::size_t>(found - engines.begin());
}

}  // namespace

std::string PageKey(const FoundPage& page) {
    // The real address wins over the engine's link; with no '#' find gives npos and the whole
    // address is kept, so "a#x" and "a" share one key.
    const std::string& address = page.url.IsEmpty() ? page.address.Bytes() : page.url.Bytes();
    return address.substr(0, address.find('#'));
}

std::vector<const FoundPage*> PagesThatCount(const SegmentFinding& finding) {
    std::vector<const FoundPage*> pages;
    std::set<std::string> seen;
    for (const FoundPage& page : finding.similarPages) {
        // The first page of each key is kept and later duplicates are dropped; excluded pages are
        // skipped before the insert, so they never hide a later counting page with the same key.
        if (Counts(page) && seen.insert(PageKey(page)).second) pages.push_back(&page);
    }
    return pages;
}

const EngineSearch* FindSearch(const SegmentFinding& finding, std::string_view engine) {
    const auto found = std::find_if(finding.searches.begin(), finding.searches.end(),
                                    [&](const EngineSearch& s) { return s.engine == engine; });
    return found == finding.searches.end() ? nullptr : &*found;
}

void CombineSearches(SegmentFinding& finding) {
    // Without searches the finding's own state, reason and time stand untouched.
    if (finding.searches.empty()) return;
    const EngineSearch* firstRead = nullptr;
    const EngineSearch* firstCounting = nullptr;
    std::int64_t oldestRead = 0;
    bool allReused = true;
    for (const EngineSearch& search : finding.searches) {
        allReused = allReused && search.reused;
        if (!WasRead(search.state)) continue;
        if (firstRead == nullptr) firstRead = &search;
        // Zero marks "none yet": the first read search sets the time, and later read searches can
        // only lower it.
        oldestRead = oldestRead == 0 ? search.searchedAt : std::min(oldestRead, search.searchedAt);
        // Only pages from this search's engine that are not excluded make it the counting search.
        const bool counts = std::any_of(finding.similarPages.begin(), finding.similarPages.end(),
                                        [&](const FoundPage& p) { return Counts(p) && FoundByEngine(p, search.engine); });
        if (counts && firstCounting == nullptr) firstCounting = &search;
    }
    const EngineSearch& first = finding.searches.front();
    // No engine read the segment: it fails with the first search's reason, address and time,
    // whatever later searches said.
    if (firstRead == nullptr) {
        finding.state = SegmentState::Failed;
        finding.reason = first.reason;
        finding.pageAddress = first.pageAddress;
        finding.searchedAt = first.searchedAt;
    } else {
        finding.state = firstCounting != nullptr ? SegmentState::Similar : SegmentState::Original;
        finding.reason = FailReason::None;
        finding.pageAddress = (firstCounting != nullptr ? firstCounting : firstRead)->pageAddress;
        finding.searchedAt = oldestRead;
    }
    // Reuse holds only when every search, failed ones included, was reused.
    finding.reused = allReused;
}

void AddSearch(SegmentFinding& finding, const SegmentFinding& searched) {
    for (const EngineSearch& search : searched.searches) {
        const std::string& engine = search.engine;
        std::erase_if(finding.similarPages, [&](const FoundPage& p) { return FoundByEngine(p, engine); });
        // The engine's earlier search and pages go first, so adding the same engine twice replaces
        // rather than duplicates.
        std::erase_if(finding.searches, [&](const EngineSearch& s) { return s.engine == engine; });
        // In the order the engines are listed, whichever answered first.
        const auto after = std::find_if(finding.searches.begin(), finding.searches.end(),
                                        [&](const EngineSearch& s) { return Rank(s.engine) > Rank(engine); });
        // Inserted before the first search of a higher rank: adding sogou (1) to [baidu (0),
        // weixin (2)] gives [baidu, sogou, weixin].
        finding.searches.insert(after, search);
        for (const FoundPage& page : searched.similarPages) {
            // Pages are appended after all others, not placed in engine order.
            if (FoundByEngine(page, engine)) finding.similarPages.push_back(page);
        }
    }
    // An empty kept page leaves the earlier file name in place.
    if (!searched.keptPage.IsEmpty()) finding.keptPage = searched.keptPage;
    CombineSearches(finding);
}

SegmentFinding SearchOf(const SegmentFinding& finding, std::string_view engine) {
    SegmentFinding one;
    one.number = finding.number;
    one.text = finding.text;
    // An engine that never searched the segment leaves `one` without searches, so it stays
    // unchecked.
    if (const EngineSearch* search = FindSearch(finding, engine)) {
        one.searches.push_back(*search);
        for (const FoundPage& page : finding.similarPages) {
            if (FoundByEngine(page, engine)) one.similarPages.push_back(page);
        }
    }
    CombineSearches(one);
    return one;
}

}  // namespace tallowin::check
