// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/Verdict.h"

#include <algorithm>
#include <array>

#include "check/ArticleWalk.h"
#include "common/U8.h"
#include "sources/Normalise.h"

namespace tallowin::sources {

using common::U8;

namespace {

// Graver verdicts win a tie.
constexpr std::array<Verdict, 4> kByGravity = {Verdict::Verified, Verdict::Unverified, Verdict::EngineOnly,
                                               Verdict::Original};

// What a segment's characters are when no fetched page holds them.
Verdict SegmentVerdict(const check::SegmentFinding& finding, const SourcesReport& report) {
    // Failed and unchecked segments are unread and original ones stay original; only a segment the
    // engine flagged as similar goes on to look at the sources it names.
    switch (finding.state) {
        case check::SegmentState::Failed:
        case check::SegmentState::Unchecked: return Verdict::Unread;
        case check::SegmentState::Original: return Verdict::Original;
        case check::SegmentState::Similar: break;
    }
    // `counted` is set by any source not on the user's own site, `excluded` by any that is. The
    // first counted source whose page was not fetched makes the whole segment unverified; if every
    // counted one was fetched, it is engine-only.
    bool counted = false;
    bool excluded = false;
    for (const int i : report.SourcesOfSegment(finding.number)) {
        const SourceResult& r = report.sources[static_cast<std::size_t>(i)];
        // A page whose real address is on the user's own site is not the engine's evidence.
        if (r.excludedSite) {
            excluded = true;
            continue;
        }
        counted = true;
        if (r.page.state != FetchState::Fetched) return Verdict::Unverified;
    }
    if (counted) return Verdict::EngineOnly;
    // Without a page compared the engine's word stands, unless its pages were all the user's own.
    return excluded ? Verdict::Original : Verdict::Unverified;
}

}  // namespace

const char* VerdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::Verified: return "verified";
        case Verdict::Unverified: return "unverified";
        case Verdict::EngineOnly: return "engine-only";
        case Verdict::Original: return "original";
        case Verdict::Unread: break;
    }
    return "unread";
}

std::string VerdictLabel(Verdict verdict) {
    switch (verdict) {
        case Verdict::Verified: return U8(u8"已核实");
        case Verdict::Unverified: return U8(u8"未核实");
        case Verdict::EngineOnly: return U8(u8"仅搜索引擎标红");
        case Verdict::Original: return U8(u8"原创");
        case Verdict::Unread: break;
    }
    return U8(u8"未能检索");
}

// Unread is never counted, so it gives 0 and can never win the gravity contest in JudgeArticle.
int VerdictCounts::Of(Verdict verdict) const {
    switch (verdict) {
        case Verdict::Verified: return verified;
        case Verdict::Unverified: return unverified;
        case Verdict::EngineOnly: return engineOnly;
        case Verdict::Original: return original;
        case Verdict::Unread: break;
    }
    return 0;
}

// `flagged` is false for a segment the engine did not mark similar, so `unflaggedVerified` counts
// copied characters the engine missed.
void VerdictCounts::Add(Verdict verdict, bool flagged) {
    switch (verdict) {
        case Verdict::Verified:
            ++verified;
            if (!flagged) ++unflaggedVerified;
            break;
        case Verdict::Unverified: ++unverified; break;
        case Verdict::EngineOnly: ++engineOnly; break;
        case Verdict::Original: ++original; break;
        case Verdict::Unread: break;
    }
}

VerdictCounts& VerdictCounts::operator+=(const VerdictCounts& other) {
    verified += other.verified;
    unverified += other.unverified;
    engineOnly += other.engineOnly;
    original += other.original;
    unflaggedVerified += other.unflaggedVerified;
    return *this;
}

// Consecutive characters with the same verdict and proof form one run, whose byte length reaches
// from its first character's start to its last character's end. For example, verdicts V,V,O at
// bytes [0,3),[3,6),[6,9) give two runs: offset 0 with length 6, then offset 6 with length 3.
std::vector<VerdictRun> RunsOf(const SegmentVerdicts& segment) {
    std::vector<VerdictRun> runs;
    for (std::size_t i = 0; i < segment.chars.size(); ++i) {
        const int at = static_cast<int>(i);
        if (runs.empty() || runs.back().verdict != segment.chars[i] || runs.back().proof != segment.proof[i]) {
            runs.push_back({at, at, segment.chars[i], segment.proof[i], segment.begin[i], 0, 0});
        }
        VerdictRun& run = runs.back();
        run.to = at + 1;
        run.length = segment.end[i] - run.offset;
        if (segment.counting[i]) ++run.counting;
    }
    return runs;
}

ArticleVerdicts JudgeArticle(const std::vector<check::SegmentFinding>& findings, const SourcesReport& report) {
    ArticleVerdicts out;
    const NormalisedText normalised = Normalise(report.article);
    const int n = normalised.Size();
    // Per counting character of the article: the first source, largest share
    // first, whose page holds it.
    std::vector<int> holder(static_cast<std::size_t>(n), -1);
    // Walking backwards lets a lower-indexed source overwrite a higher one, so each character
    // keeps the first source in `report.sources` whose page holds it. A match whose `covered` has
    // another size than this normalisation is skipped, since its indices would not line up.
    for (std::size_t k = report.sources.size(); k-- > 0;) {
        const SourceResult& r = report.sources[k];
        if (r.page.state != FetchState::Fetched || static_cast<int>(r.match.covered.size()) != n) continue;
        for (int i = 0; i < n; ++i) {
            if (r.match.covered[static_cast<std::size_t>(i)]) holder[static_cast<std::size_t>(i)] = static_cast<int>(k);
        }
    }
    std::vector<Verdict> fallback;
    fallback.reserve(findings.size());
    for (const check::SegmentFinding& f : findings) {
        fallback.push_back(SegmentVerdict(f, report));
        if (f.state == check::SegmentState::Failed) ++out.failedSegments;
        if (f.state == check::SegmentState::Unchecked) ++out.uncheckedSegments;
    }

    // The segments' characters in the article's order; each counting one
    // tells whether a page holds it.
    struct Place {
        int segment;
        int index;
        int holder;  // -1: none; -2: not a counting character
    };
    std::vector<Place> order;
    std::vector<SegmentVerdicts> segments(findings.size());
    int next = 0;
    // `next` only moves forward, so the normalised characters are matched in one pass. A walked
    // character is counting when a normalised character starts at its byte offset; the others are
    // recorded with holder -2.
    const bool spelled = check::WalkArticle(findings, report.article, [&](const check::WalkedCharacter& c) {
        if (!c.counted) return;
        while (next < n && normalised.start[static_cast<std::size_t>(next)] < c.offset) ++next;
        const bool counting = next < n && normalised.start[static_cast<std::size_t>(next)] == c.offset;
        SegmentVerdicts& s = segments[static_cast<std::size_t>(c.segment)];
        order.push_back({c.segment, static_cast<int>(s.chars.size()),
                         counting ? holder[static_cast<std::size_t>(next)] : -2});
        s.chars.push_back(fallback[static_cast<std::size_t>(c.segment)]);
        s.proof.push_back(-1);
        s.counting.push_back(counting);
        s.begin.push_back(c.offset);
        s.end.push_back(c.offset + c.length);
    });
    // When the walk fails, only the failed and unchecked tallies are returned.
    if (!spelled) return out;

    // A blank or a mark is held by a page when the counting characters on
    // both sides of it are: the page's passage runs through it. At either end
    // of the article there is one side only.
    constexpr int kNone = -3;
    // `before[i]` holds the holder of the nearest counting character before i, or kNone when there
    // is none.
    std::vector<int> before(order.size(), kNone);
    int last = kNone;
    for (std::size_t i = 0; i < order.size(); ++i) {
        before[i] = last;
        if (order[i].holder != -2) last = order[i].holder;
    }
    last = kNone;
    // In the backward pass `last` is the holder of the nearest counting character after i. A
    // non-counting character takes the following holder when nothing precedes it. Otherwise it
    // takes the preceding holder when the following one is held or absent, and -1 when the
    // following one is unheld. So before 2 and after 5 gives 2, while before 3 and after -1 gives
    // -1.
    for (std::size_t i = order.size(); i-- > 0;) {
        const Place& p = order[i];
        int held = p.holder;
        if (held == -2) {
            const int after = last;
            held = before[i] == kNone ? after : after == kNone || after >= 0 ? before[i] : -1;
            // This turns kNone, meaning no counting character on either side, into -1 (unheld).
            held = std::max(held, -1);
        }
        if (p.holder != -2) last = p.holder;
        SegmentVerdicts& s = segments[static_cast<std::size_t>(p.segment)];
        const auto at = static_cast<std::size_t>(p.index);
        // A held character becomes verified and records the holding source as its proof, unless
        // its segment was never read.
        if (held < 0 || s.chars[at] == Verdict::Unread) continue;
        s.chars[at] = Verdict::Verified;
        s.proof[at] = held;
    }

    // Only counting characters are tallied. Because the comparison is strict, a tie goes to the
    // verdict listed first in kByGravity. A segment with no counting characters keeps its fallback
    // verdict.
    for (std::size_t i = 0; i < segments.size(); ++i) {
        SegmentVerdicts& s = segments[i];
        const bool flagged = findings[i].state == check::SegmentState::Similar;
        for (std::size_t c = 0; c < s.chars.size(); ++c) {
            if (s.counting[c]) s.counts.Add(s.chars[c], flagged);
        }
        s.overall = fallback[i];
        int most = 0;
        for (const Verdict v : kByGravity) {
            if (s.counts.Of(v) > most) {
                most = s.counts.Of(v);
                s.overall = v;
            }
        }
        out.whole += s.counts;
    }
    out.segments = std::move(segments);
    return out;
}

// Rounds half up: 2 of 3 gives (400+3)/6 = 67. A share that is neither nothing nor everything is
// held to 1–99, so 1 of 300 shows 1%, not 0%.
int WholePercent(int part, int whole) {
    if (whole <= 0 || part <= 0) return 0;
    if (part >= whole) return 100;
    const int percent = static_cast<int>((200LL * part + whole) / (2LL * whole));
    return std::clamp(percent, 1, 99);
}

// Every share is taken of `read`; failed and unchecked segments are only named, never counted.
std::string VerdictHeadline(const ArticleVerdicts& verdicts) {
    const VerdictCounts& c = verdicts.whole;
    const int read = c.Read();
    const auto percent = [read](int part) { return std::to_string(WholePercent(part, read)) + "%"; };
    std::string unread;
    if (verdicts.failedSegments > 0) unread = std::to_string(verdicts.failedSegments) + U8(u8"段未能检索");
    if (verdicts.uncheckedSegments > 0) {
        unread += (unread.empty() ? "" : U8(u8"，")) + std::to_string(verdicts.uncheckedSegments) + U8(u8"段未检查");
    }
    const std::string head = U8(u8"核对来源后：");
    // When nothing was read, the headline says the share cannot be computed, adding any failed or
    // unchecked segment counts in brackets.
    if (read == 0) return head + U8(u8"无法计算") + (unread.empty() ? "" : U8(u8"（") + unread + U8(u8"）"));
    std::string parts = U8(u8"已核实抄袭 ") + percent(c.verified);
    if (c.unflaggedVerified > 0) parts += U8(u8"，其中 ") + percent(c.unflaggedVerified) + U8(u8" 搜索引擎未标出");
    if (c.unverified > 0) parts += U8(u8"；未核实 ") + percent(c.unverified);
    if (c.engineOnly > 0) parts += U8(u8"；仅搜索引擎标红 ") + percent(c.engineOnly) + U8(u8"，计为原创");
    // Left out of every share, and said so.
    if (!unread.empty()) parts += U8(u8"；") + unread + U8(u8"，不计");
    // The original share adds the engine-only characters to the original ones, as the engine-only
    // part itself says.
    return head + U8(u8"原创 ") + percent(c.engineOnly + c.original) + U8(u8"（") + parts + U8(u8"）");
}

}  // namespace tallowin::sources
