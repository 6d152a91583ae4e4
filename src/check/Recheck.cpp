// SPDX-License-Identifier: GPL-3.0-or-later
#include "check/Recheck.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "check/Segmentation.h"
#include "check/Sites.h"

namespace tallowin::check {

namespace {

// Beyond this many inserted and deleted characters the two texts are taken as
// unrelated between their common start and end: the search keeps one row of
// its frontier per edit, so its memory grows with the square of the edits
// (about 9 MB here), and an article rewritten this much has little to keep.
constexpr int kMaxEdits = 1500;

std::size_t Index(int i) { return static_cast<std::size_t>(i); }

// The characters of a cleaned text as numbers, so that comparing two is one
// integer test.
std::vector<std::uint32_t> CharacterCodes(std::string_view s, const std::vector<std::size_t>& starts) {
    std::vector<std::uint32_t> codes;
    codes.reserve(starts.size());
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
        std::uint32_t code = 0;
        for (std::size_t p = starts[i]; p < starts[i + 1]; ++p) {
            code = (code << 8U) | static_cast<unsigned char>(s[p]);
        }
        // One-byte and two-byte characters never share a code.
        codes.push_back(code | ((starts[i + 1] - starts[i]) == 2 ? 0x10000U : 0U));
    }
    return codes;
}

// For each character of `a`, the position in `b` of the same character when
// the two texts share it in a shortest edit script (Myers' O(ND) difference),
// else -1.
std::vector<int> MatchCharacters(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    const int n = static_cast<int>(a.size());
    const int m = static_cast<int>(b.size());
    std::vector<int> match(a.size(), -1);
    int prefix = 0;
    while (prefix < n && prefix < m && a[prefix] == b[prefix]) {
        match[prefix] = prefix;
        ++prefix;
    }
    int suffix = 0;
    while (suffix < n - prefix && suffix < m - prefix && a[n - 1 - suffix] == b[m - 1 - suffix]) {
        match[n - 1 - suffix] = m - 1 - suffix;
        ++suffix;
    }
    const int an = n - prefix - suffix;
    const int bm = m - prefix - suffix;
    if (an == 0 || bm == 0) return match;
    const auto at = [&](int x, int y) { return a[prefix + x] == b[prefix + y]; };

    // trace[d][k + d]: the furthest x on diagonal k after d edits.
    std::vector<std::vector<int>> trace;
    const int limit = std::min(an + bm, kMaxEdits);
    int found = -1;
    for (int d = 0; d <= limit && found < 0; ++d) {
        std::vector<int> v(Index(2 * d + 1));
        for (int k = -d; k <= d; k += 2) {
            int x = 0;
            if (d > 0) {
                const std::vector<int>& prev = trace.back();
                const auto prevAt = [&](int kk) { return prev[Index(kk + d - 1)]; };
                x = (k == -d || (k != d && prevAt(k - 1) < prevAt(k + 1))) ? prevAt(k + 1) : prevAt(k - 1) + 1;
            }
            int y = x - k;
            while (x < an && y < bm && at(x, y)) {
                ++x;
                ++y;
            }
            v[Index(k + d)] = x;
            if (x >= an && y >= bm) found = d;
        }
        trace.push_back(std::move(v));
    }
    if (found < 0) return match;  // too far apart: only the common start and end match

    int x = an;
    int y = bm;
    for (int d = found; d > 0; --d) {
        const std::vector<int>& prev = trace[Index(d - 1)];
        const auto prevAt = [&](int kk) { return prev[Index(kk + d - 1)]; };
        const int k = x - y;
        const int prevK = (k == -d || (k != d && prevAt(k - 1) < prevAt(k + 1))) ? k + 1 : k - 1;
        const int prevX = prevAt(prevK);
        const int prevY = prevX - prevK;
        // The snake after the edit.
        while (x > prevX && y > prevY) {
            --x;
            --y;
            match[Index(prefix + x)] = prefix + y;
        }
        x = prevX;
        y = prevY;
    }
    while (x > 0 && y > 0) {
        --x;
        --y;
        match[Index(prefix + x)] = prefix + y;
    }
    return match;
}

// Where the segments of characters `from` to `to` end: whole segments, and a
// remainder shorter than kShortestNewSegment shares the last segment's length
// with it instead of standing alone.
std::vector<int> CutEnds(int from, int to) {
    std::vector<int> ends;
    int at = from;
    while (to - at > SegmentLength) {
        const int rest = to - at - SegmentLength;
        if (rest < kShortestNewSegment) {
            at += (to - at + 1) / 2;
        } else {
            at += SegmentLength;
        }
        ends.push_back(at);
    }
    if (at < to) ends.push_back(to);
    return ends;
}

RecheckPlan CutAll(const Text& article) {
    TextArray segments;
    SegmentArticle(article, segments);
    RecheckPlan plan;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        SegmentFinding finding;
        finding.number = static_cast<int>(i) + 1;
        finding.text = std::move(segments[i]);
        plan.findings.push_back(std::move(finding));
        plan.toSearch.push_back(static_cast<int>(i));
    }
    return plan;
}

}  // namespace

SegmentFinding ReuseFinding(SegmentFinding earlier, int number, const std::vector<Text>& excludedSites) {
    earlier.number = number;
    earlier.reused = true;
    bool counts = false;
    for (FoundPage& page : earlier.similarPages) {
        page.excluded = IsExcludedSite(SiteOf(page.url), excludedSites);
        counts = counts || (page.similar && !page.excluded);
    }
    if (WasRead(earlier)) earlier.state = counts ? SegmentState::Similar : SegmentState::Original;
    // Each engine's search as its pages now count.
    for (EngineSearch& search : earlier.searches) {
        search.reused = true;
        if (!WasRead(search.state)) continue;
        const bool found = std::any_of(earlier.similarPages.begin(), earlier.similarPages.end(), [&](const FoundPage& p) {
            return p.engine == search.engine && p.similar && !p.excluded;
        });
        search.state = found ? SegmentState::Similar : SegmentState::Original;
    }
    CombineSearches(earlier);
    return earlier;
}

RecheckPlan PlanRecheck(const Text& article, const Text& earlierArticle,
                        const std::vector<SegmentFinding>& earlier) {
    if (earlier.empty()) return CutAll(article);
    const Text oldText = CleanArticle(earlierArticle);
    std::string spelled;
    for (const SegmentFinding& finding : earlier) spelled += finding.text.Bytes();
    if (spelled != oldText.Bytes()) return CutAll(article);

    const std::vector<std::size_t> oldStarts = CharacterStarts(oldText);
    const Text newText = CleanArticle(article);
    const std::vector<std::size_t> newStarts = CharacterStarts(newText);

    // Each earlier segment as a range of characters; a segment boundary that
    // falls inside a character means the findings belong to another cut.
    std::vector<std::pair<int, int>> oldRanges;
    std::size_t byte = 0;
    for (const SegmentFinding& finding : earlier) {
        const std::size_t end = byte + finding.text.Bytes().size();
        const auto first = std::lower_bound(oldStarts.begin(), oldStarts.end(), byte);
        const auto last = std::lower_bound(oldStarts.begin(), oldStarts.end(), end);
        if (first == oldStarts.end() || *first != byte || last == oldStarts.end() || *last != end) {
            return CutAll(article);
        }
        oldRanges.emplace_back(static_cast<int>(first - oldStarts.begin()), static_cast<int>(last - oldStarts.begin()));
        byte = end;
    }

    const std::vector<int> match =
        MatchCharacters(CharacterCodes(oldText.View(), oldStarts), CharacterCodes(newText.View(), newStarts));

    // The new text as a row of stretches: earlier segments found whole and
    // unchanged, and what lies between them.
    struct Stretch {
        int from = 0, to = 0;  // characters of the new text
        int earlier = -1;      // the earlier segment it is, else -1
        bool cut = true;       // cut anew and searched
    };
    std::vector<Stretch> row;
    int cursor = 0;  // first character of the new text not yet placed
    for (std::size_t i = 0; i < earlier.size(); ++i) {
        const auto [from, to] = oldRanges[i];
        if (from == to) continue;
        const int start = match[Index(from)];
        bool unchanged = start >= cursor;
        for (int c = from; unchanged && c < to; ++c) unchanged = match[Index(c)] == start + (c - from);
        if (!unchanged) continue;
        if (cursor < start) row.push_back({cursor, start});
        row.push_back({start, start + (to - from), static_cast<int>(i), false});
        cursor = start + (to - from);
    }
    const int length = static_cast<int>(newStarts.size()) - 1;
    if (cursor < length) row.push_back({cursor, length});
    // Nothing of the earlier cut is left: a first check's cut.
    if (std::none_of(row.begin(), row.end(), [](const Stretch& s) { return s.earlier >= 0; })) return CutAll(article);

    // A changed stretch shorter than half a segment takes in whole neighbours
    // until it is not: first one searched anyway, else the next, else the one
    // before. A one-character query means nothing to the engine, and it would
    // weigh as much as a whole segment in the originality.
    RecheckPlan plan;
    const auto read = [&](const Stretch& s) { return s.earlier >= 0 && WasRead(earlier[Index(s.earlier)]); };
    for (std::size_t i = 0; i < row.size();) {
        if (!row[i].cut) {
            ++i;
            continue;
        }
        std::size_t first = i;
        std::size_t last = i + 1;  // end of the run of stretches to cut
        while (last < row.size() && row[last].cut) ++last;
        int size = row[last - 1].to - row[first].from;
        while (size < kShortestNewSegment && (first > 0 || last < row.size())) {
            const bool takeNext = last < row.size() && (!read(row[last]) || first == 0 || read(row[first - 1]));
            if (takeNext) {
                if (read(row[last])) ++plan.neighboursAgain;
                row[last++].cut = true;
                while (last < row.size() && row[last].cut) ++last;
            } else {
                if (read(row[first - 1])) ++plan.neighboursAgain;
                row[--first].cut = true;
                while (first > 0 && row[first - 1].cut) --first;
            }
            size = row[last - 1].to - row[first].from;
        }
        i = last;
    }

    const auto add = [&plan](SegmentFinding finding, bool search) {
        finding.number = static_cast<int>(plan.findings.size()) + 1;
        if (search) plan.toSearch.push_back(static_cast<int>(plan.findings.size()));
        plan.findings.push_back(std::move(finding));
    };
    for (std::size_t i = 0; i < row.size();) {
        if (!row[i].cut) {
            const SegmentFinding& before = earlier[Index(row[i].earlier)];
            SegmentFinding kept;
            if (WasRead(before)) {
                kept = before;
                kept.reused = true;
            } else {
                kept.text = before.text;
            }
            add(std::move(kept), !WasRead(before));
            ++i;
            continue;
        }
        std::size_t last = i + 1;
        while (last < row.size() && row[last].cut) ++last;
        int begin = row[i].from;
        for (const int end : CutEnds(begin, row[last - 1].to)) {
            SegmentFinding cut;
            cut.text = Text(newText.View().substr(newStarts[Index(begin)], newStarts[Index(end)] - newStarts[Index(begin)]));
            add(std::move(cut), true);
            begin = end;
        }
        i = last;
    }
    return plan;
}

}  // namespace tallowin::check
