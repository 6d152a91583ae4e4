// SPDX-License-Identifier: GPL-3.0-or-later
#include "CheckHistory.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <iostream>

#include "history/Reuse.h"
#include "support/CodePages.h"

namespace tallowin::tools {

namespace {

// The file as the history names it: its absolute path, so a check from another
// folder finds it too.
Text SourceOf(const std::string& path) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    if (absolute.empty()) absolute = path;
    return support::Utf8ToGbk(Text(absolute.string()));
}

}  // namespace

std::optional<int> ParseMaxAgeDays(const std::string& value) {
    int days = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), days);
    if (ec != std::errc() || end != value.data() + value.size() || days < 0) return std::nullopt;
    return std::min(days, history::kMaxReuseDays);
}

CheckHistory::CheckHistory(const Settings& settings) : settings_(settings) {
    if (!settings_.use) return;
    history::StoreError error;
    store_ = history::HistoryStore::Open(history::DefaultHistoryPath(), error);
    if (error) Warn(error);
}

void CheckHistory::Warn(const history::StoreError& error) {
    if (!error || error.kind == lastWarned_) return;
    lastWarned_ = error.kind;
    std::cerr << "tallowin-check: " << support::GbkToUtf8(error.message).Bytes() << " (" << error.detail << ")"
              << std::endl;
}

check::RecheckPlan CheckHistory::Plan(const std::string& path, const Text& article, const Text& searchHost,
                                      const std::vector<Text>& excludedSites) {
    check::RecheckPlan plan = check::PlanRecheck(article, "", {});
    if (!store_ || settings_.fresh) return plan;
    if (const auto last = store_->LatestCheckOf(SourceOf(path), searchHost)) {
        if (const auto earlier = store_->LoadCheck(*last)) {
            plan = check::PlanRecheck(article, earlier->article, earlier->findings);
        }
    }
    Warn(store_->LastError());
    history::ReuseFreshFindings(plan, store_.get(), history::ReuseSince(settings_.maxAgeDays, history::NowMilliseconds()),
                                searchHost, excludedSites);
    return plan;
}

void CheckHistory::Begin(const std::string& path, const Text& article, const Text& searchHost,
                         const check::RecheckPlan& plan) {
    checkId_.reset();
    if (!store_) return;
    checkId_ = store_->BeginCheck(article, searchHost, SourceOf(path), history::NowMilliseconds(), plan.findings);
    Warn(store_->LastError());
}

void CheckHistory::Save(const check::SegmentFinding& finding) {
    if (!store_ || !checkId_) return;
    store_->SaveFinding(*checkId_, finding);
    Warn(store_->LastError());
}

void CheckHistory::Finish(check::CheckRunOutcome outcome) {
    if (!store_ || !checkId_) return;
    const history::CheckState state =
        outcome == check::CheckRunOutcome::Finished ? history::CheckState::Finished : history::CheckState::Stopped;
    store_->FinishCheck(*checkId_, state, history::NowMilliseconds());
    Warn(store_->LastError());
    checkId_.reset();
}

}  // namespace tallowin::tools
