// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One answer for every character of a checked article from all the evidence:
// what the engine highlighted (the findings) and what the fetched pages hold
// (the verified sources). A character found on a fetched page is a verified
// copy, whichever segment's search found the page; a segment the engine
// flagged keeps the engine's word where a page it counts could not be read,
// and is original where every such page was read and none holds it.
// Characters count as the comparison counts them: blanks and punctuation take
// the verdict of what stands around them and count for nothing. Segments that
// failed or were never searched stay out of every share.

#include <cstdint>
#include <string>
#include <vector>

#include "check/Finding.h"
#include "sources/Verify.h"

namespace tallowin::sources {

enum class Verdict : std::uint8_t {
    Unread,      // its segment failed or was never searched
    Original,    // 原创
    EngineOnly,  // 仅搜索引擎标红: flagged, but every page it counts was read and none holds it
    Unverified,  // 未核实: flagged, and a page it counts could not be read or compared
    Verified,    // 已核实: a fetched page shares a passage holding it
};

// "verified", "unverified", "engine-only", "original", "unread": the reports' names.
const char* VerdictName(Verdict verdict);
// 已核实, 未核实, 仅搜索引擎标红, 原创, 未能检索: what a writer reads (UTF-8).
std::string VerdictLabel(Verdict verdict);

// Counting characters of read segments by verdict.
struct VerdictCounts {
    int verified = 0;
    int unverified = 0;
    int engineOnly = 0;
    int original = 0;
    // Of `verified`, those in segments the engine did not flag.
    int unflaggedVerified = 0;

    int Read() const { return verified + unverified + engineOnly + original; }
    int Of(Verdict verdict) const;
    void Add(Verdict verdict, bool flagged);
    VerdictCounts& operator+=(const VerdictCounts& other);
};

// One segment: a verdict for each of its characters as the cut took them (in
// the order check::WalkArticle counts them).
struct SegmentVerdicts {
    std::vector<Verdict> chars;
    // Per character: the source (its place in the report) whose page holds it; -1 when none.
    std::vector<int> proof;
    std::vector<bool> counting;
    // Where each character stands in the article compared: bytes [begin, end).
    std::vector<int> begin;
    std::vector<int> end;
    VerdictCounts counts;
    // The verdict most of its counting characters have, the graver one on a
    // tie; a segment without a counting character has its segment's verdict.
    Verdict overall = Verdict::Unread;
};

// A stretch of one segment with one verdict and one proof.
struct VerdictRun {
    int from = 0;  // characters of the segment, [from, to)
    int to = 0;
    Verdict verdict = Verdict::Unread;
    int proof = -1;
    int offset = 0;  // bytes of the article compared
    int length = 0;
    int counting = 0;  // counting characters
};
std::vector<VerdictRun> RunsOf(const SegmentVerdicts& segment);

struct ArticleVerdicts {
    // One per finding; empty when the article compared does not spell the segments.
    std::vector<SegmentVerdicts> segments;
    VerdictCounts whole;
    int failedSegments = 0;
    int uncheckedSegments = 0;

    bool Judged() const { return !segments.empty(); }
};

// The verdicts of the findings with the sources verified for them (whose
// article is the one the findings were cut from).
ArticleVerdicts JudgeArticle(const std::vector<check::SegmentFinding>& findings, const SourcesReport& report);

// A share of `whole` in whole percent: 0 and 100 only when it is all or
// nothing, the nearest whole number otherwise.
int WholePercent(int part, int whole);

// "核对来源后：原创 0%（已核实抄袭 100%，其中 34% 搜索引擎未标出）": the share
// that is neither verified copy nor unverified engine hit, and its parts.
std::string VerdictHeadline(const ArticleVerdicts& verdicts);

}  // namespace tallowin::sources
