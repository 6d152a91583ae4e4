// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Rechecks of small edits to a long article of real Chinese prose: for each
// edit, what the recheck searches, its shortest new segment, and its
// originality beside a fresh check of the same text. An engine stands in that
// finds a segment similar when it overlaps one of a few copied sentences, so
// the two originalities can be compared. The check's tests hold the figures
// to account; bench/recheck_table prints them.

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "check/Recheck.h"
#include "check/Segmentation.h"
#include "check/Summary.h"
#include "common/TextOps.h"
#include "platform/CodePage.h"

namespace tallowin::testing {

using common::Text;
using common::TextArray;

// The first `characters` characters of the search stand-in's corpus bodies,
// one after another, cleaned as the cut cleans them.
inline Text CorpusArticle(int characters) {
    std::string utf8;
    const std::filesystem::path corpus = std::filesystem::path(TALLOWIN_SOURCE_DIR) / "tools/search-replica/corpus";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::ifstream in(file);
        std::stringstream content;
        content << in.rdbuf();
        const std::string whole = content.str();
        const std::size_t body = whole.find("\n\n");
        if (body != std::string::npos) utf8 += whole.substr(body + 2);
    }
    const Text gbk(platform::WideToMultiByte(platform::MultiByteToWide(utf8, platform::kCodePageUtf8),
                                             platform::kCodePageGbk));
    TextArray all;
    check::SplitCharacters(check::CleanArticle(gbk), all);
    Text article;
    for (std::size_t i = 0; i < all.size() && static_cast<int>(i) < characters; ++i) article += all[i];
    return article;
}

// Characters `from` to `to` (0-based, end excluded) of a text.
inline Text Characters(const Text& text, int from, int to) {
    TextArray characters;
    check::SplitCharacters(text, characters);
    Text out;
    for (int i = std::max(from, 0); i < to && i < static_cast<int>(characters.size()); ++i) {
        out += characters[static_cast<std::size_t>(i)];
    }
    return out;
}

struct RecheckRow {
    std::string edit;
    int searched = 0;
    int neighboursAgain = 0;  // unchanged segments searched again
    int shortestNew = 0;      // characters of the shortest segment searched; 0: none
    int segments = 0;
    int originality = 0;       // after the recheck
    int freshOriginality = 0;  // of a first check of the edited text
};

// The stand-in engine: a segment is similar when it overlaps a copied sentence.
class CopiedSentences {
public:
    explicit CopiedSentences(const Text& article) {
        // Sentences well after the edits, so that every edited text holds them.
        const TextArray sentences = common::Split(article, "。");
        for (std::size_t i = 20; i < sentences.size() && copied_.size() < 4; i += 7) copied_.push_back(sentences[i]);
    }
    // Reads every segment of `findings` not reused, as the engine would.
    void Read(std::vector<check::SegmentFinding>& findings) const {
        std::string text;
        for (const check::SegmentFinding& f : findings) text += f.text.Bytes();
        std::size_t at = 0;
        for (check::SegmentFinding& f : findings) {
            const std::size_t end = at + f.text.Bytes().size();
            if (!f.reused) f.state = Overlaps(text, at, end) ? check::SegmentState::Similar : check::SegmentState::Original;
            at = end;
        }
    }

private:
    bool Overlaps(const std::string& text, std::size_t from, std::size_t to) const {
        for (const Text& s : copied_) {
            const std::size_t found = text.find(s.Bytes());
            if (found != std::string::npos && found < to && found + s.Bytes().size() > from) return true;
        }
        return false;
    }
    std::vector<Text> copied_;
};

inline int Originality(const std::vector<check::SegmentFinding>& findings) {
    const auto flagged = std::count_if(findings.begin(), findings.end(), [](const check::SegmentFinding& f) {
        return f.state == check::SegmentState::Similar;
    });
    return check::OriginalityPercent(static_cast<int>(findings.size()), static_cast<int>(flagged));
}

// The edits of the table: insertions of 1, 2 and 40 characters at the start,
// the middle and the end of segment 10, and deletions that merge segments 10
// and 11, one of them leaving too little for a segment.
inline std::vector<std::pair<std::string, Text>> TableEdits(const Text& article) {
    const int start = 9 * check::SegmentLength;
    const int middle = start + check::SegmentLength / 2;
    const int end = start + check::SegmentLength;
    TextArray all;
    const int n = check::SplitCharacters(article, all);
    const auto insert = [&](int at, const Text& what) {
        return Characters(article, 0, at) + what + Characters(article, at, n);
    };
    const auto erase = [&](int from, int to) { return Characters(article, 0, from) + Characters(article, to, n); };
    const Text forty = common::ReplaceAll(Text(std::string(40, 'x')), "x", "鑫");
    std::vector<std::pair<std::string, Text>> edits = {{"unchanged", article}};
    const std::pair<const char*, int> places[] = {{"start", start}, {"middle", middle}, {"end", end}};
    for (const auto& [name, at] : places) {
        edits.emplace_back(std::string("1 inserted at the ") + name, insert(at, "鑫"));
        edits.emplace_back(std::string("2 inserted at the ") + name, insert(at, "鑫淼"));
        edits.emplace_back(std::string("40 inserted at the ") + name, insert(at, forty));
    }
    edits.emplace_back("segments 10 and 11 merged", erase(middle, end + check::SegmentLength / 2));
    edits.emplace_back("segments 10 and 11 cut to 5", erase(start + 2, end + check::SegmentLength - 3));
    edits.emplace_back("last 2 deleted", erase(n - 2, n));
    return edits;
}

inline std::vector<RecheckRow> RecheckTableRows(const Text& article) {
    const CopiedSentences engine(article);
    check::RecheckPlan first = check::PlanRecheck(article, "", {});
    engine.Read(first.findings);
    std::vector<RecheckRow> rows;
    for (const auto& [name, edited] : TableEdits(article)) {
        check::RecheckPlan plan = check::PlanRecheck(edited, article, first.findings);
        engine.Read(plan.findings);
        check::RecheckPlan fresh = check::PlanRecheck(edited, "", {});
        engine.Read(fresh.findings);
        RecheckRow row{name, static_cast<int>(plan.toSearch.size()), plan.neighboursAgain};
        for (const int i : plan.toSearch) {
            TextArray characters;
            const int size = check::SplitCharacters(plan.findings[static_cast<std::size_t>(i)].text, characters);
            row.shortestNew = row.shortestNew == 0 ? size : std::min(row.shortestNew, size);
        }
        row.segments = static_cast<int>(plan.findings.size());
        row.originality = Originality(plan.findings);
        row.freshOriginality = Originality(fresh.findings);
        rows.push_back(row);
    }
    return rows;
}

}  // namespace tallowin::testing
