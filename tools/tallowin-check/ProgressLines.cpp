// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgressLines.h"

#include <QString>
#include <iostream>

#include "Interrupts.h"
#include "report/Report.h"
#include "support/CodePages.h"

namespace tallowin::tools {

namespace {

// One line per segment on stderr, as the run goes.
void PrintSegment(const std::string& file, const check::SegmentFinding& s, int total) {
    std::string line = file + ": " + std::to_string(s.number) + "/" + std::to_string(total) + " ";
    switch (s.state) {
        case check::SegmentState::Similar:
            line += "similar (" + std::to_string(report::CountingPages(s)) + ")";
            break;
        case check::SegmentState::Original: line += "original"; break;
        case check::SegmentState::Failed:
            line += std::string("failed (") + check::ReasonName(s.reason) + ")";
            if (!s.keptPage.IsEmpty()) line += ", page kept in " + Utf8(s.keptPage);
            break;
        case check::SegmentState::Unchecked: line += "unchecked"; break;
    }
    std::cerr << line << std::endl;
}

}  // namespace

std::string Utf8(const common::Text& gbk) { return support::GbkToUtf8(gbk).Bytes(); }

void Say(const QString& line) { std::cerr << "tallowin-check: " << line.toStdString() << std::endl; }

void ProgressLines::OnPlanned(const check::RecheckPlan& plan, int) {
    const std::size_t kept = plan.findings.size() - plan.toSearch.size();
    if (kept == 0) return;
    std::cerr << file_ << ": " << kept << " of " << plan.findings.size() << " segments read before, "
              << plan.toSearch.size() << " to search" << std::endl;
}

void ProgressLines::OnHistoryChanged(const history::StoreError& error) {
    // Said once per problem; the check goes on without it.
    if (error) std::cerr << "tallowin-check: " << error.message << " (" << error.detail << ")" << std::endl;
}

void ProgressLines::OnSegmentEnded(const check::SegmentFinding& finding, const check::RunProgress& progress) {
    PrintSegment(file_, finding, progress.total);
}

void ProgressLines::OnFinished(check::CheckRunOutcome, const std::vector<check::SegmentFinding>& findings) {
    const report::Figures figures = report::FiguresOf(findings);
    std::cerr << file_ << ": " << figures.originalityCaption << ", " << figures.similarCaption << std::endl;
}

check::RunCommand ProgressLines::Command() const {
    return Interrupted() ? check::RunCommand::StopNow : check::RunCommand::Go;
}

}  // namespace tallowin::tools
