// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgressLines.h"

#include <QtGlobal>
#include <iostream>
#include <utility>

#include "Interrupts.h"
#include "cli/Language.h"
#include "report/Report.h"
#include "support/CodePages.h"

namespace tallowin::tools {

namespace {

using cli::Tr;

// Why a segment could not be read, and how a similar page was read, for lupdate.
[[maybe_unused]] const char* const kReasons[] = {
    QT_TRANSLATE_NOOP("tallowin-check", "robot-check"),
    QT_TRANSLATE_NOOP("tallowin-check", "load-failed"),
    QT_TRANSLATE_NOOP("tallowin-check", "timeout"),
    QT_TRANSLATE_NOOP("tallowin-check", "unknown-page"),
    QT_TRANSLATE_NOOP("tallowin-check", "read-limit")};
// Listed only so lupdate collects these fetch-state names; Words looks them up at run time under
// the same "tallowin-check" context, so a name missing here stays in English.
[[maybe_unused]] const char* const kFetchStates[] = {
    QT_TRANSLATE_NOOP("tallowin-check", "fetched"),
    QT_TRANSLATE_NOOP("tallowin-check", "needs-browser"),
    QT_TRANSLATE_NOOP("tallowin-check", "unverifiable"),
    QT_TRANSLATE_NOOP("tallowin-check", "failed")};
// The engines by their ids, likewise.
[[maybe_unused]] const char* const kEngineIds[] = {
    QT_TRANSLATE_NOOP("tallowin-check", "baidu"),
    QT_TRANSLATE_NOOP("tallowin-check", "sogou"),
    QT_TRANSLATE_NOOP("tallowin-check", "weixin")};

// One line per engine's search of a segment on stderr, as the run goes: the
// segment's number among the article's `segments`, the engine, and what its
// result page showed.
void PrintSearch(const std::string& file, const check::SegmentFinding& s, const check::EngineSearch& search,
                 int segments) {
    // Ids such as "baidu" are translated through Words, which is why kEngineIds lists them for
    // lupdate.
    const std::string engine = Words(search.engine.c_str());
    std::string line;
    switch (search.state) {
        case check::SegmentState::Similar:
        case check::SegmentState::Original: {
            // The line comes from the finding SearchOf builds for this one engine, not from the
            // whole segment: its state, not search.state, chooses between the similar and original
            // wording, and CountingPages counts its pages.
            const check::SegmentFinding alone = check::SearchOf(s, search.engine);
            line = alone.state == check::SegmentState::Similar
                       ? Tr("tallowin-check", "%1/%2 %3 similar (%4)")
                             .arg(s.number, segments, engine, report::CountingPages(alone))
                       : Tr("tallowin-check", "%1/%2 %3 original").arg(s.number, segments, engine);
            break;
        }
        case check::SegmentState::Failed:
            line = Tr("tallowin-check", "%1/%2 %3 failed (%4)")
                       .arg(s.number, segments, engine, Words(check::ReasonName(search.reason)));
            // A failed search also names the page kept on the segment, converted from GBK so
            // stderr shows it as UTF-8.
            if (!s.keptPage.IsEmpty())
                line += Tr("tallowin-check", ", page kept in %1").arg(Utf8(s.keptPage));
            break;
        case check::SegmentState::Unchecked:
            line = Tr("tallowin-check", "%1/%2 %3 unchecked").arg(s.number, segments, engine);
            break;
    }
    std::cerr << file << ": " << line << std::endl;
}

// The figures of an article once its search is over.
std::string FiguresLine(const report::Figures& figures) {
    // With no originality figure, the words replace the percentage. Example: originality 87, 2
    // failed, 1 unchecked, 5 distinct pages gives "originality 87% (2 failed, 1 unchecked), 5
    // similar pages".
    std::string originality = figures.originality ? std::to_string(*figures.originality) + "%"
                                                  : Tr("tallowin-check", "cannot be computed");
    std::vector<std::string> notes;
    if (figures.failed > 0) notes.push_back(Tr("tallowin-check", "%1 failed").arg(figures.failed));
    if (figures.unchecked > 0)
        notes.push_back(Tr("tallowin-check", "%1 unchecked").arg(figures.unchecked));
    if (!notes.empty()) {
        std::string joined = notes.front();
        // At most two notes exist, so one is used as it is and two are joined through a
        // translatable pattern.
        if (notes.size() > 1) joined = Tr("tallowin-check", "%1, %2").arg(notes[0], notes[1]);
        originality += Tr("tallowin-check", " (%1)").arg(joined);
    }
    return Tr("tallowin-check", "originality %1, %2 similar pages")
        .arg(originality, figures.distinctPages);
}

}  // namespace

std::string Utf8(const common::Text& gbk) { return support::GbkToUtf8(gbk).Bytes(); }

void Say(const std::string& line) { std::cerr << "tallowin-check: " << line << std::endl; }

std::string Words(const char* name) { return Tr("tallowin-check", name); }

// Sets segments_ for PrintSearch, so it must run before the first OnSegmentEnded or lines read
// "n/0". Example: 12 findings with 9 to search print "3 of 12 segments read before, 9 to search";
// nothing is printed when all are to search.
void ProgressLines::OnPlanned(const check::RecheckPlan& plan, int) {
    segments_ = static_cast<int>(plan.findings.size());
    const std::size_t kept = plan.findings.size() - plan.toSearch.size();
    if (kept == 0) return;
    std::cerr << file_ << ": "
              << Tr("tallowin-check", "%1 of %2 segments read before, %3 to search")
                     .arg(kept, plan.findings.size(), plan.toSearch.size())
              << std::endl;
}

void ProgressLines::OnHistoryChanged(const history::StoreError& error) {
    // Said once per problem; the check goes on without it.
    if (error) Say(error.message + " (" + error.detail + ")");
}

// Each search is keyed by (segment number, engine) and remembered with its searchedAt. A finding
// handed over again prints nothing new, while a later search of the same pair with a new time
// prints again. Reused searches are remembered but never printed.
void ProgressLines::OnSegmentEnded(const check::SegmentFinding& finding, const check::RunProgress&) {
    // The searches this finding brings that were not told yet; those taken
    // over from the history were told with the plan.
    for (const check::EngineSearch& search : finding.searches) {
        const std::pair<int, std::string> key{finding.number, search.engine};
        const auto told = told_.find(key);
        if (told != told_.end() && told->second == search.searchedAt) continue;
        told_[key] = search.searchedAt;
        if (!search.reused) PrintSearch(file_, finding, search, segments_);
    }
}

// The outcome is ignored; the figures line comes from the findings alone.
void ProgressLines::OnFinished(check::CheckRunOutcome, const std::vector<check::SegmentFinding>& findings) {
    std::cerr << file_ << ": " << FiguresLine(report::FiguresOf(findings)) << std::endl;
}

// Polled by the run; an interrupt seen here stops it at once.
check::RunCommand ProgressLines::Command() const {
    return Interrupted() ? check::RunCommand::StopNow : check::RunCommand::Go;
}

}  // namespace tallowin::tools
