// SPDX-License-Identifier: GPL-3.0-or-later
#include "CheckHistory.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <iostream>

#include "history/Reuse.h"
#include "history/SqliteStore.h"
#include "support/CodePages.h"

namespace tallowin::tools {

namespace {

// The file as the history names it: its absolute path, so a check from another
// folder finds it too.
std::string SourceOf(const std::string& path) {
    // Failures go into ec rather than throwing; weakly_canonical resolves "." and ".." and any
    // existing prefix, and an empty result falls back to the path as given.
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    if (absolute.empty()) absolute = path;
    return absolute.string();
}

}  // namespace

std::optional<int> ParseMaxAgeDays(const std::string& value) {
    int days = 0;
    // Only the whole string as a decimal number counts: "7d" fails because end stops early, "-1"
    // is refused by days < 0, and overflow sets ec; the result is capped at kMaxReuseDays.
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), days);
    if (ec != std::errc() || end != value.data() + value.size() || days < 0) return std::nullopt;
    return std::min(days, history::kMaxReuseDays);
}

CheckHistory::CheckHistory(const Settings& settings) : settings_(settings) {
    // With history off, store_ stays empty and every other method returns early.
    if (!settings_.use) return;
    history::SqliteStore::Opened opened = history::SqliteStore::Open(history::DefaultHistoryPath());
    store_ = std::move(opened.store);
    Warn(opened.notice);
}

// Only a change of error kind is reported: the same kind again stays silent until another kind has
// been warned. std::endl flushes the line.
void CheckHistory::Warn(const history::StoreError& error) {
    if (!error || error.kind == lastWarned_) return;
    lastWarned_ = error.kind;
    std::cerr << "tallowin-check: " << error.message << " (" << error.detail << ")"
              << std::endl;
}

check::RecheckPlan CheckHistory::Plan(const std::string& path, const Text& article, const Text& searchHost,
                                      const std::vector<Text>& excludedSites) {
    // Starts from a plan with no earlier article or findings; that plan is returned as is without
    // a store or when a fresh check is asked for.
    check::RecheckPlan plan = check::PlanRecheck(article, "", {});
    if (!store_ || settings_.fresh) return plan;
    const history::Result<std::optional<history::CheckId>> last = store_->LatestCheckOf(SourceOf(path), searchHost.View());
    Warn(last.Error());
    if (last && *last) {
        const history::Result<history::StoredCheck> earlier = store_->LoadCheck(**last);
        Warn(earlier.Error());
        // The stored article is UTF-8, because Begin saves it that way; it goes back to GBK to
        // match the article passed in.
        if (earlier) plan = check::PlanRecheck(article, support::Utf8ToGbk(Text(earlier->article)), earlier->findings);
    }
    // Reuse runs even when no earlier check was found, limited to findings within maxAgeDays of
    // now.
    Warn(history::ReuseFreshFindings(plan, store_.get(),
                                     history::ReuseSince(settings_.maxAgeDays, history::NowMilliseconds()),
                                     searchHost.View(), excludedSites)
             .Error());
    return plan;
}

void CheckHistory::Begin(const std::string& path, const Text& article, const Text& searchHost,
                         const check::RecheckPlan& plan) {
    // Reset first, so that after a failed BeginCheck, Save and Finish do nothing instead of
    // writing into an earlier check.
    checkId_.reset();
    if (!store_) return;
    const history::Result<history::CheckId> begun = store_->BeginCheck(
        {support::GbkToUtf8(article).Bytes(), searchHost.Bytes(), SourceOf(path), history::NowMilliseconds()},
        plan.findings);
    Warn(begun.Error());
    if (begun) checkId_ = *begun;
}

void CheckHistory::Save(const check::SegmentFinding& finding) {
    if (!store_ || !checkId_) return;
    Warn(store_->SaveFinding(*checkId_, finding).Error());
}

void CheckHistory::Finish(check::CheckRunOutcome outcome) {
    if (!store_ || !checkId_) return;
    // Any outcome other than Finished is stored as Stopped.
    const history::CheckState state =
        outcome == check::CheckRunOutcome::Finished ? history::CheckState::Finished : history::CheckState::Stopped;
    Warn(store_->FinishCheck(*checkId_, state, history::NowMilliseconds()).Error());
    // Cleared so that a second Finish, or a Save after it, does nothing.
    checkId_.reset();
}

}  // namespace tallowin::tools
