// SPDX-License-Identifier: GPL-3.0-or-later
#include "check/PageReading.h"

#include "check/PageDom.h"
#include "check/ResultPageAnalysis.h"
#include "common/TextOps.h"

#include <string>
#include <string_view>
#include <utility>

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

int DigitValue(char c, int base) {
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The character a reference at `at` ("&amp;", "&#38;", "&#x26;") stands for, and
// its length; no length when it is not one an address may hold. Addresses are
// ASCII: references beyond it are left as they stand.
std::pair<char, std::size_t> Reference(std::string_view s, std::size_t at) {
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"&amp;", '&'}, {"&quot;", '"'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&apos;", '\''}};
    for (const auto& [name, c] : kNamed) {
        if (s.substr(at, name.size()) == name) return {c, name.size()};
    }
    if (s.substr(at, 2) != "&#") return {0, 0};
    std::size_t p = at + 2;
    int base = 10;
    if (p < s.size() && (s[p] == 'x' || s[p] == 'X')) {
        base = 16;
        ++p;
    }
    int value = 0;
    const std::size_t digits = p;
    while (p < s.size() && DigitValue(s[p], base) >= 0 && value < 0x80) {
        value = value * base + DigitValue(s[p], base);
        ++p;
    }
    if (p == digits || p >= s.size() || s[p] != ';' || value <= 0 || value >= 0x80) return {0, 0};
    return {static_cast<char>(value), p + 1 - at};
}

// The classic layout's href as the page spells it, with its character references decoded.
Text AddressFromAttribute(const Text& attribute) {
    const std::string_view s = attribute.View();
    if (s.find('&') == std::string_view::npos) return attribute;
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto [c, length] = s[i] == '&' ? Reference(s, i) : std::pair<char, std::size_t>{0, 0};
        if (length == 0) {
            out += s[i++];
        } else {
            out += c;
            i += length;
        }
    }
    return Text(std::move(out));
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

PageReading ReadResultPage(float threshold, const Text& html, const Text& pageAddress,
                           std::string_view original) {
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
            Add(reading, {AddressFromAttribute(block.address), Text(), PlainTextOfHtml(block.title)},
                block.measure);
        }
        return reading;
    }

    const DomPage dom = ReadPageDom(html, original);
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
