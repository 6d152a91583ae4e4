// SPDX-License-Identifier: GPL-3.0-or-later
#include "check/PageReading.h"

#include "check/PageDom.h"
#include "check/ResultPageAnalysis.h"
#include "common/TextOps.h"

namespace tallowin::check {

namespace {

PageReading Unreadable() {
    PageReading reading;
    reading.kind = PageKind::Unknown;
    reading.limitHit = true;
    return reading;
}

void Add(PageReading& reading, FoundPage page, const ResultMeasure& measure) {
    page.similar = measure.similar;
    if (page.similar) ++reading.similarCount;
    reading.results.push_back({std::move(page), measure.red, measure.rest});
}

}  // namespace

TextArray PageReading::SimilarAddresses() const {
    TextArray addresses;
    for (const PageResult& result : results) {
        if (result.page.similar) addresses.push_back(result.page.address);
    }
    return addresses;
}

bool IsRobotCheckAddress(const Text& address) {
    // scheme://[user@]host[:port][/?#...]
    const int scheme = common::Find(address, "://");
    if (scheme < 1) return false;
    Text rest = common::Mid(address, scheme + 3);
    for (const char* end : {"/", "?", "#"}) {
        const int at = common::Find(rest, end);
        if (at > 0) rest = common::Left(rest, at - 1);
    }
    const int user = common::FindLast(rest, "@");
    if (user > 0) rest = common::Mid(rest, user + 1);
    const int port = common::Find(rest, ":");
    if (port > 0) rest = common::Left(rest, port - 1);
    if (common::Right(rest, 1) == ".") rest = common::Left(rest, rest.Length() - 1);
    return common::ToLower(rest) == Text(kRobotCheckHost);
}

PageReading ReadResultPage(float threshold, const Text& html, const Text& pageAddress) {
    PageReading reading;
    if (IsRobotCheckAddress(pageAddress)) {
        reading.kind = PageKind::RobotCheck;
        return reading;
    }

    // The block pattern's reading stands only where every block is a real
    // one; a limit or a block glued across containers leaves the page to the DOM.
    const ResultBlocks blocks = ReadResultBlocks(threshold, html);
    if (!blocks.limitHit && !blocks.crossed && !blocks.blocks.empty()) {
        reading.kind = PageKind::Results;
        for (const ResultBlock& block : blocks.blocks) {
            Add(reading, {block.address, Text(), PlainTextOfHtml(block.title)}, block.measure);
        }
        return reading;
    }

    const DomPage dom = ReadPageDom(html);
    if (dom.limitHit) {
        PageReading unreadable = Unreadable();
        unreadable.domReading = true;
        return unreadable;
    }
    reading.domReading = true;
    if (dom.title == Text(kRobotCheckTitle)) {
        reading.kind = PageKind::RobotCheck;
        return reading;
    }
    for (const DomResult& result : dom.results) {
        const ResultMeasure measure = MeasureResult(threshold, result.title, result.abstract);
        Add(reading, {result.address, result.url, result.plainTitle}, measure);
    }
    if (!reading.results.empty()) {
        reading.kind = PageKind::Results;
    } else if (dom.noResultsNotice) {
        reading.kind = PageKind::NoResults;
    } else {
        reading.kind = PageKind::Unknown;
    }
    return reading;
}

}  // namespace tallowin::check
