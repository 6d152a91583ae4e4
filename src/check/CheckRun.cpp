// SPDX-License-Identifier: GPL-3.0-or-later
#include "check/CheckRun.h"

#include <algorithm>

#include "check/PageReading.h"
#include "check/QueryEncoding.h"
#include "check/ResultPageAnalysis.h"
#include "check/Segmentation.h"
#include "check/Sites.h"
#include "check/Summary.h"
#include "common/TextOps.h"

namespace tallowin::check {

namespace {

enum class PageWaitResult { Complete, TimedOut, Stopped };

PageWaitResult WaitForPage(SearchBrowser& browser, PageWait& wait) {
    // The first step always happens: right after Navigate the old page may
    // still read as complete.
    for (int step = 0; step < kMaxWaitSteps; ++step) {
        if (!wait.Step()) {
            return PageWaitResult::Stopped;
        }
        if (browser.IsComplete()) {
            return PageWaitResult::Complete;
        }
    }
    return PageWaitResult::TimedOut;
}

// The page is one of the engine's result pages, not another page a redirect led to.
// Host names compare without case: the browser gives the host in lower case.
bool IsResultPageAddress(const Text& address, const Text& searchHost) {
    const Text scheme = "https://";
    const int hostEnd = scheme.Length() + searchHost.Length();
    if (common::Left(address, scheme.Length()) != scheme ||
        common::ToLower(common::Mid(address, scheme.Length() + 1, searchHost.Length())) !=
            common::ToLower(searchHost)) {
        return false;
    }
    const Text rest = common::Mid(address, hostEnd + 1);
    return rest == "/s" || common::Left(rest, 3) == "/s?";
}

void Fail(SegmentFinding& finding, FailReason reason) {
    finding.state = SegmentState::Failed;
    finding.reason = reason;
}

// Column 3 shows the count, or "检索失败" for a page that was not read;
// column 0 the addresses of the similar results, each followed by CR LF.
// Pages on excluded sites are kept in the finding but never counted here.
void WriteRow(ResultList& list, int row, const SegmentSearch& search) {
    const SegmentFinding& finding = search.finding;
    list.SetCellText(row, kColumnSimilarUrls, "");
    if (finding.state == SegmentState::Failed) {
        list.SetCellText(row, kColumnRedCount, kSearchFailed);
    } else {
        int counted = 0;
        for (const FoundPage& page : finding.similarPages) {
            if (page.excluded) continue;
            ++counted;
            list.SetCellText(row, kColumnSimilarUrls,
                             list.CellText(row, kColumnSimilarUrls) + page.address + "\r\n");
        }
        list.SetCellText(row, kColumnRedCount, common::NumberText(counted));
    }
    list.SetCellText(row, kColumnComparison, search.pageAddress);
    list.SetCurrentSelection(row);
    list.ScrollIntoView(row);
}

}  // namespace

bool SearchSegment(int number, const Text& segment, const Text& searchHost, SearchBrowser& browser,
                   PageDocument& document, PageWait& wait, SegmentSearch& out,
                   const std::vector<Text>* excludedSites) {
    browser.Navigate("https://" + searchHost + "/s?wd=" + PercentEncode(segment));
    const PageWaitResult waited = WaitForPage(browser, wait);
    if (waited == PageWaitResult::Stopped) return false;

    SegmentSearch search;
    search.finding.number = number;
    search.finding.text = segment;
    search.pageAddress = browser.CurrentAddress();
    SegmentFinding& finding = search.finding;
    if (waited == PageWaitResult::TimedOut) {
        Fail(finding, FailReason::Timeout);
    } else if (!browser.LastLoadSucceeded()) {
        Fail(finding, FailReason::LoadFailed);
    } else {
        document.Bind(browser.WindowHandle());
        const PageReading page =
            ReadResultPage(SimilarityThreshold, document.GetOuterHtml(), search.pageAddress);
        const bool read = page.kind == PageKind::Results || page.kind == PageKind::NoResults;
        if (page.kind == PageKind::RobotCheck) {
            Fail(finding, FailReason::RobotCheck);
        } else if (page.limitHit) {
            Fail(finding, FailReason::ReadLimit);
        } else if (!read || !IsResultPageAddress(search.pageAddress, searchHost)) {
            // A page of another kind, or a redirect away from the result pages,
            // must not pass for an original segment.
            Fail(finding, FailReason::UnknownPage);
        } else {
            bool counts = false;
            for (const PageResult& result : page.results) {
                if (!result.page.similar) continue;
                FoundPage found = result.page;
                found.excluded = excludedSites != nullptr &&
                                 IsExcludedSite(SiteOf(found.url), *excludedSites);
                counts = counts || !found.excluded;
                finding.similarPages.push_back(std::move(found));
            }
            finding.state = counts ? SegmentState::Similar : SegmentState::Original;
        }
    }
    out = std::move(search);
    return true;
}

namespace {

// One run over the rows already in the list: searches, paces, lets the user
// pass a robot check, retries pages that did not load, keeps the time.
class Runner {
public:
    Runner(const Text& searchHost, CheckRunTargets& t) : host_(searchHost), t_(t) {
        if (t_.clock != nullptr) started_ = t_.clock->NowMs();
    }

    enum class Result { Searched, Stopped, Interrupted };

    // Searches row r until it is read or has failed for a reason a new
    // query would not mend (a robot check is passed first, if a person can).
    Result Search(int r, const Text& segment) {
        for (;;) {
            if (!WaitForPace()) return Result::Stopped;
            const std::int64_t began = Now();
            if (t_.pacer != nullptr) t_.pacer->OnQuery(began);
            SegmentSearch search;
            if (!SearchSegment(r + 1, segment, host_, t_.browser, t_.document, t_.wait, search,
                               t_.excludedSites)) {
                return Result::Stopped;
            }
            searchMs_ += Now() - began;
            ++searches_;
            if (search.finding.reason == FailReason::RobotCheck) {
                if (t_.pacer != nullptr) t_.pacer->OnRobotCheck();
                if (t_.verification != nullptr) {
                    const Result passed = AwaitVerification();
                    if (passed != Result::Searched) return passed;
                    continue;  // the same segment again
                }
            }
            lastReason_ = search.finding.reason;
            Record(r, search);
            return lastReason_ == FailReason::RobotCheck ? Result::Interrupted : Result::Searched;
        }
    }

    void Record(int r, const SegmentSearch& search) {
        WriteRow(t_.list, r, search);
        const SegmentFinding* finished = &search.finding;
        if (t_.findings != nullptr && r < static_cast<int>(t_.findings->size())) {
            (*t_.findings)[r] = search.finding;
            finished = &(*t_.findings)[r];
        }
        ++done_;
        Report(finished);
    }

    // Rows from `first` on fail for the same reason as the last search, unsearched.
    void FailFrom(int first, int n) {
        for (int row = first; row < n; ++row) {
            t_.list.SetCellText(row, kColumnRedCount, kSearchFailed);
            if (t_.findings != nullptr && row < static_cast<int>(t_.findings->size())) {
                (*t_.findings)[row].state = SegmentState::Failed;
                (*t_.findings)[row].reason = lastReason_;
            }
        }
    }

    // Why the last searched segment failed (None when it was read).
    FailReason LastReason() const { return lastReason_; }

    bool StopRequested() const { return t_.stopAfterPage != nullptr && *t_.stopAfterPage; }
    void SetTotal(int total) { total_ = total; }

private:
    std::int64_t Now() const { return t_.clock != nullptr ? t_.clock->NowMs() : 0; }

    void Report(const SegmentFinding* finished) {
        if (!t_.onProgress) return;
        RunProgress p;
        p.done = done_;
        p.total = total_;
        p.elapsedMs = Now() - started_;
        const std::int64_t perSearch = searches_ > 0 ? searchMs_ / searches_ : 0;
        // After a robot check each query waits the interval and a sixth on average.
        const std::int64_t pace = t_.pacer != nullptr ? t_.pacer->IntervalMs() * 7 / 6 : 0;
        p.remainingMs = std::max(0, total_ - done_) * (perSearch + pace);
        p.finished = finished;
        t_.onProgress(p);
    }

    // Holds the next query back until the pacer allows it, serving the GUI.
    bool WaitForPace() {
        if (t_.pacer == nullptr || t_.clock == nullptr) return true;
        std::int64_t lastShown = -1;
        while (Now() < t_.pacer->NextQueryAtMs()) {
            const std::int64_t seconds = (t_.pacer->NextQueryAtMs() - Now() + 999) / 1000;
            if (seconds != lastShown && t_.status != nullptr) {
                t_.status->SetCaption("搜索引擎要求放慢检索：" + common::NumberText(seconds) +
                                      " 秒后检索下一段（间隔 " +
                                      common::NumberText(static_cast<int>(
                                          t_.pacer->IntervalMs() / 1000)) +
                                      " 秒）");
                lastShown = seconds;
                Report(nullptr);
            }
            if (!t_.wait.Step()) return false;
        }
        return true;
    }

    // Shows the browser to the user until it is back on a result page.
    Result AwaitVerification() {
        t_.verification->Show();
        Text lastRead;
        bool wasComplete = false;
        for (;;) {
            if (!t_.wait.Step()) {
                t_.verification->Close();
                return Result::Stopped;
            }
            if (t_.verification->GaveUp()) {
                t_.verification->Close();
                return Result::Interrupted;
            }
            const bool complete = t_.browser.IsComplete();
            const Text address = t_.browser.CurrentAddress();
            // Each page the user's clicks lead to is read once.
            if (complete && (!wasComplete || address != lastRead)) {
                lastRead = address;
                t_.document.Bind(t_.browser.WindowHandle());
                const PageKind kind =
                    ReadResultPage(SimilarityThreshold, t_.document.GetOuterHtml(), address).kind;
                if (kind == PageKind::Results || kind == PageKind::NoResults) {
                    t_.verification->Close();
                    return Result::Searched;
                }
            }
            wasComplete = complete;
        }
    }

    const Text& host_;
    CheckRunTargets& t_;
    std::int64_t started_ = 0;
    std::int64_t searchMs_ = 0;
    int searches_ = 0;
    int done_ = 0;
    int total_ = 0;
    FailReason lastReason_ = FailReason::None;
};

bool WorthRetrying(FailReason reason) {
    return reason == FailReason::LoadFailed || reason == FailReason::Timeout;
}

}  // namespace

CheckRunOutcome RunCheck(const Text& article, const Text& searchHost, CheckRunTargets t) {
    TextArray segments;
    SegmentArticle(article, segments);
    const int n = static_cast<int>(segments.size());

    t.segmentCount.SetCaption("分段数量：" + common::NumberText(n));
    t.originality.SetCaption("");
    t.similar.SetCaption("");
    t.list.DeleteAllRows();
    if (t.findings != nullptr) {
        t.findings->assign(static_cast<std::size_t>(n), SegmentFinding());
        for (int i = 0; i < n; ++i) {
            (*t.findings)[i].number = i + 1;
            (*t.findings)[i].text = segments[i];
        }
    }
    for (int i = 0; i < n; ++i) {
        const int row = t.list.AppendRow();
        t.list.SetCellText(row, kColumnNumber, common::NumberText(i + 1));
        t.list.SetCellText(row, kColumnSegment, segments[i]);
    }

    Runner runner(searchHost, t);
    runner.SetTotal(n);
    std::vector<int> retry;
    CheckRunOutcome outcome = CheckRunOutcome::Finished;
    for (int r = 0; r < n && outcome == CheckRunOutcome::Finished; ++r) {
        if (runner.StopRequested()) {
            outcome = CheckRunOutcome::Interrupted;
            break;
        }
        switch (runner.Search(r, segments[r])) {
            case Runner::Result::Stopped: return CheckRunOutcome::Stopped;
            case Runner::Result::Interrupted:
                // A robot check nobody could pass fails the rest; giving up leaves it unchecked.
                if (runner.LastReason() == FailReason::RobotCheck) runner.FailFrom(r + 1, n);
                outcome = CheckRunOutcome::Interrupted;
                break;
            case Runner::Result::Searched:
                if (WorthRetrying(runner.LastReason())) retry.push_back(r);
                break;
        }
    }

    // A page that did not load gets one more try once the rest is done.
    runner.SetTotal(n + static_cast<int>(retry.size()));
    for (const int r : retry) {
        if (outcome != CheckRunOutcome::Finished || runner.StopRequested()) break;
        const Runner::Result result = runner.Search(r, segments[r]);
        if (result == Runner::Result::Stopped) return CheckRunOutcome::Stopped;
        if (result == Runner::Result::Interrupted) outcome = CheckRunOutcome::Interrupted;
    }

    ComputeSummary(t.list, t.originality, t.similar);
    return outcome;
}

CheckRunOutcome RecheckRow(int row, const Text& searchHost, CheckRunTargets t) {
    if (row < 0 || row >= t.list.RowCount()) return CheckRunOutcome::Finished;
    Runner runner(searchHost, t);
    runner.SetTotal(1);
    const Runner::Result result = runner.Search(row, t.list.CellText(row, kColumnSegment));
    if (result == Runner::Result::Stopped) return CheckRunOutcome::Stopped;
    ComputeSummary(t.list, t.originality, t.similar);
    return result == Runner::Result::Interrupted ? CheckRunOutcome::Interrupted
                                                 : CheckRunOutcome::Finished;
}

}  // namespace tallowin::check
