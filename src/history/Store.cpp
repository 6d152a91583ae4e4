// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/Store.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>

#include "check/Summary.h"
#include "common/U8.h"

namespace tallowin::history {

using common::U8;

std::optional<int> CheckInfo::Originality() const {
    if (figures.read <= 0) return std::nullopt;
    return check::OriginalityPercent(figures.read, figures.flagged);
}

std::string EngineOf(std::string_view host) {
    std::string_view engine = host;
    if (host.starts_with('[')) {
        const std::size_t end = host.find("]:");
        if (end != std::string_view::npos) engine = host.substr(0, end + 1);
    } else if (const std::size_t colon = host.find(':');
               colon != std::string_view::npos && host.find(':', colon + 1) == std::string_view::npos) {
        engine = host.substr(0, colon);
    }
    std::string lower(engine);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::string FirstWords(std::string_view article) {
    constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";
    std::string words;
    int characters = 0;
    for (std::size_t i = 0; i < article.size() && characters < kFirstWordsLength;) {
        const auto lead = static_cast<unsigned char>(article[i]);
        if (lead == ' ' || lead == '\t' || lead == '\r' || lead == '\n') {
            ++i;
            continue;
        }
        if (article.substr(i, 3) == kIdeographicSpace) {
            i += 3;
            continue;
        }
        std::size_t length = 1;
        while (i + length < article.size() &&
               (static_cast<unsigned char>(article[i + length]) & 0xC0) == 0x80)
            ++length;
        words.append(article.substr(i, length));
        i += length;
        ++characters;
    }
    return words;
}

StoreError Unavailable(std::string detail) {
    return {ErrorKind::Unavailable, U8(u8"无法读取历史记录。"), std::move(detail)};
}

StoreError NotSaved(std::string detail) {
    return {ErrorKind::NotSaved, U8(u8"历史记录没有保存：磁盘已满或无法写入。检查照常进行。"),
            std::move(detail)};
}

StoreError NotFound(std::string detail) {
    return {ErrorKind::NotFound, U8(u8"历史记录中没有这次检查。"), std::move(detail)};
}

std::string CoveredRanges(const std::vector<bool>& covered) {
    std::string ranges;
    const std::size_t n = covered.size();
    for (std::size_t i = 0; i < n;) {
        if (!covered[i]) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < n && covered[j]) ++j;
        ranges += (ranges.empty() ? "" : " ") + std::to_string(i) + "-" + std::to_string(j);
        i = j;
    }
    return ranges;
}

std::vector<bool> CoveredFromRanges(std::string_view ranges, int size) {
    std::vector<bool> covered(static_cast<std::size_t>(std::max(size, 0)), false);
    const char* p = ranges.data();
    const char* end = p + ranges.size();
    while (p < end) {
        int from = 0;
        int to = 0;
        auto [afterFrom, e1] = std::from_chars(p, end, from);
        if (e1 != std::errc() || afterFrom == end || *afterFrom != '-') break;
        auto [afterTo, e2] = std::from_chars(afterFrom + 1, end, to);
        if (e2 != std::errc()) break;
        for (int i = std::max(from, 0); i < std::min(to, size); ++i) covered[static_cast<std::size_t>(i)] = true;
        p = afterTo;
        while (p < end && *p == ' ') ++p;
    }
    return covered;
}

void RecountSources(sources::SourcesReport& report) {
    std::vector<const sources::PageMatch*> matches;
    for (sources::SourceResult& r : report.sources) {
        if (r.page.state != sources::FetchState::Fetched) continue;
        r.match.articleChars = report.articleChars;
        matches.push_back(&r.match);
    }
    report.total = sources::CombineMatches(matches);
    report.total.articleChars = report.articleChars;
}

std::int64_t NowMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace tallowin::history
