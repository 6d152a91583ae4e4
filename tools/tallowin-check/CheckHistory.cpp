// SPDX-License-Identifier: GPL-3.0-or-later
#include "CheckHistory.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <iostream>

#include "support/CodePages.h"

namespace tallowin::tools {

namespace {

constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;
// Beyond a lifetime of days the limit means "any age" and must not overflow.
constexpr int kMaxDays = 100000;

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
    return std::min(days, kMaxDays);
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
    const std::int64_t notBefore = history::NowMilliseconds() - settings_.maxAgeDays * kDayMs;

    if (const auto last = store_->LatestCheckOf(SourceOf(path), searchHost)) {
        if (const auto earlier = store_->LoadCheck(*last)) {
            plan = check::PlanRecheck(article, earlier->article, earlier->findings);
            // Kept rows older than the limit are searched again all the same.
            for (std::size_t i = 0; i < plan.findings.size(); ++i) {
                check::SegmentFinding& kept = plan.findings[i];
                if (!kept.reused) continue;
                if (kept.searchedAt >= notBefore) {
                    kept = check::ReuseFinding(kept, kept.number, excludedSites);
                    continue;
                }
                check::SegmentFinding again;
                again.number = kept.number;
                again.text = kept.text;
                kept = again;
                plan.toSearch.push_back(static_cast<int>(i));
            }
            std::sort(plan.toSearch.begin(), plan.toSearch.end());
        }
    }
    Warn(store_->LastError());

    // Identical segments read lately, in any check.
    std::vector<int> still;
    for (const int i : plan.toSearch) {
        check::SegmentFinding& segment = plan.findings[static_cast<std::size_t>(i)];
        if (auto found = store_->FreshestFinding(segment.text, notBefore, searchHost)) {
            segment = check::ReuseFinding(std::move(*found), segment.number, excludedSites);
        } else {
            still.push_back(i);
        }
    }
    plan.toSearch = std::move(still);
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
