// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/Store.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>

#include "check/Summary.h"
#include "common/U8.h"

namespace tallowin::history {

using check::FailReason;
using check::SegmentState;
using common::U8;

// Helpers that any store uses to turn the shared history types into the text it keeps and back
// again. Check states, segment states, fail reasons and fetch states map to their report names,
// and any unknown name falls back to a default. Number lists, word lists and covered-character
// flags are packed as blank-separated text. Their readers stop at the first piece they cannot
// parse and keep what came before it. The file also holds the fixed user messages for each error
// kind, the short article preview used in lists, and a recount of source totals after loading.
std::optional<int> CheckInfo::Originality() const {
    if (figures.read <= 0) return std::nullopt;
    return check::OriginalityPercent(figures.read, figures.flagged);
}

// Running falls through to the trailing return, so any value the switch does not name is also
// stored as "running".
const char* CheckStateCode(CheckState state) {
    switch (state) {
        case CheckState::Finished: return "finished";
        case CheckState::Stopped: return "stopped";
        case CheckState::Running: break;
    }
    return "running";
}

CheckState CheckStateOf(std::string_view code) {
    if (code == "finished") return CheckState::Finished;
    if (code == "stopped") return CheckState::Stopped;
    return CheckState::Running;
}

// Unchecked is not in the loop, so its own name and any unknown name both come back as Unchecked.
SegmentState SegmentStateOf(std::string_view name) {
    for (const SegmentState state : {SegmentState::Similar, SegmentState::Original, SegmentState::Failed}) {
        if (name == check::StateName(state)) return state;
    }
    return SegmentState::Unchecked;
}

FailReason ReasonOf(std::string_view name) {
    for (const FailReason reason : {FailReason::RobotCheck, FailReason::LoadFailed, FailReason::Timeout,
                                    FailReason::UnknownPage, FailReason::ReadLimit}) {
        if (name == check::ReasonName(reason)) return reason;
    }
    return FailReason::None;
}

// Example: "Search.Example:8080" has one colon and gives "search.example". "[::1]:443" is cut
// after the bracket at index 4 and gives "[::1]". "fe80::1" has two colons and is kept whole.
// "[::1]" with no "]:" is also kept whole.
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
    // A character is a UTF-8 lead byte plus the continuation bytes after it. For example, "a b\n中"
    // yields "ab中", which counts as three characters.
    for (std::size_t i = 0; i < article.size() && characters < kFirstWordsLength;) {
        const auto lead = static_cast<unsigned char>(article[i]);
        if (lead == ' ' || lead == '\t' || lead == '\r' || lead == '\n') {
            ++i;
            continue;
        }
        // U+3000, the full-width blank, is skipped as one three-byte unit, just like ASCII blanks.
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

// Each kind carries a fixed message for the user. `detail` holds the specific cause, kept apart
// from that message.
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

StoreError NotAllowed(std::string detail) {
    return {ErrorKind::NotAllowed, U8(u8"只能删除自己的检查。"), std::move(detail)};
}

sources::FetchState FetchStateOf(std::string_view name) {
    for (const sources::FetchState state : {sources::FetchState::Fetched, sources::FetchState::NeedsBrowser,
                                            sources::FetchState::Unverifiable}) {
        if (name == sources::FetchStateName(state)) return state;
    }
    return sources::FetchState::Failed;
}

std::string NumberList(const std::vector<int>& numbers) {
    std::string list;
    for (const int n : numbers) list += (list.empty() ? "" : " ") + std::to_string(n);
    return list;
}

// Each number is assumed to be followed by exactly one separator byte. Parsing stops at the first
// byte that does not start a number, so "1 4 x" gives {1, 4} and a leading blank gives nothing.
std::vector<int> NumbersOf(std::string_view list) {
    std::vector<int> numbers;
    for (std::size_t at = 0; at < list.size();) {
        int n = 0;
        const auto [end, ec] = std::from_chars(list.data() + at, list.data() + list.size(), n);
        if (ec != std::errc()) break;
        numbers.push_back(n);
        at = static_cast<std::size_t>(end - list.data()) + 1;
    }
    return numbers;
}

std::string WordList(const std::vector<std::string>& words) {
    std::string list;
    for (const std::string& word : words) list += (list.empty() ? "" : " ") + word;
    return list;
}

std::vector<std::string> WordsOf(std::string_view list) {
    std::vector<std::string> words;
    for (std::size_t at = 0; at < list.size();) {
        // A missing blank makes `end` the list size, so the last word is taken and the loop ends.
        // Empty pieces from repeated blanks are dropped, so "a  b" gives {"a", "b"}.
        const std::size_t end = std::min(list.find(' ', at), list.size());
        if (end > at) words.emplace_back(list.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

// Each run of true flags becomes "start-end" with the end excluded. For example, {0,1,1,0,1} gives
// "1-3 4-5", and no covered flag at all gives an empty string.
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
    // A negative `size` gives no flags, so every range is cut away.
    std::vector<bool> covered(static_cast<std::size_t>(std::max(size, 0)), false);
    const char* p = ranges.data();
    const char* end = p + ranges.size();
    while (p < end) {
        int from = 0;
        int to = 0;
        auto [afterFrom, e1] = std::from_chars(p, end, from);
        // A malformed range stops the parse, but the flags already set by earlier ranges stay.
        if (e1 != std::errc() || afterFrom == end || *afterFrom != '-') break;
        auto [afterTo, e2] = std::from_chars(afterFrom + 1, end, to);
        if (e2 != std::errc()) break;
        // Both ends are clamped to [0, size). With size 10, "1-3 8-12" sets flags 1, 2, 8 and 9.
        for (int i = std::max(from, 0); i < std::min(to, size); ++i) covered[static_cast<std::size_t>(i)] = true;
        p = afterTo;
        while (p < end && *p == ' ') ++p;
    }
    return covered;
}

void RecountSources(sources::SourcesReport& report) {
    std::vector<const sources::PageMatch*> matches;
    // Only fetched pages take part in the total. Each one's match is given the report's article
    // length before they are combined, so every share is measured against the same article.
    for (sources::SourceResult& r : report.sources) {
        if (r.page.state != sources::FetchState::Fetched) continue;
        r.match.articleChars = report.articleChars;
        matches.push_back(&r.match);
    }
    report.total = sources::CombineMatches(matches);
    // The total is built from the matches, and the article length is then set on it from the
    // report.
    report.total.articleChars = report.articleChars;
}

std::int64_t NowMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace tallowin::history
