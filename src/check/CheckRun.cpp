#include "check/CheckRun.h"

#include "check/PageReading.h"
#include "check/QueryEncoding.h"
#include "check/ResultPageAnalysis.h"
#include "check/Segmentation.h"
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
bool IsResultPageAddress(const Text& address, const Text& searchHost) {
    const Text base = "https://" + searchHost + "/s";
    return address == base || common::Left(address, base.Length() + 1) == base + "?";
}

void Fail(SegmentFinding& finding, FailReason reason) {
    finding.state = SegmentState::Failed;
    finding.reason = reason;
}

// Column 3 shows the count, or "检索失败" for a page that was not read;
// column 0 the addresses of the similar results, each followed by CR LF.
void WriteRow(ResultList& list, int row, const SegmentSearch& search) {
    const SegmentFinding& finding = search.finding;
    if (finding.state == SegmentState::Failed) {
        list.SetCellText(row, kColumnRedCount, kSearchFailed);
    } else {
        list.SetCellText(row, kColumnRedCount,
                         common::NumberText(static_cast<int>(finding.similarPages.size())));
        for (const FoundPage& page : finding.similarPages) {
            list.SetCellText(row, kColumnSimilarUrls,
                             list.CellText(row, kColumnSimilarUrls) + page.address + "\r\n");
        }
    }
    list.SetCellText(row, kColumnComparison, search.pageAddress);
    list.SetCurrentSelection(row);
    list.ScrollIntoView(row);
}

}  // namespace

bool SearchSegment(int number, const Text& segment, const Text& searchHost, SearchBrowser& browser,
                   PageDocument& document, PageWait& wait, SegmentSearch& out) {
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
            for (const PageResult& result : page.results) {
                if (result.page.similar) finding.similarPages.push_back(result.page);
            }
            finding.state =
                finding.similarPages.empty() ? SegmentState::Original : SegmentState::Similar;
        }
    }
    out = std::move(search);
    return true;
}

CheckRunOutcome RunCheck(const Text& article, const Text& searchHost, CheckRunTargets t) {
    TextArray segments;
    SegmentArticle(article, segments);
    const int n = static_cast<int>(segments.size());

    t.segmentCount.SetCaption("分段数量：" + common::NumberText(n));
    t.originality.SetCaption("");
    t.similar.SetCaption("");
    t.list.DeleteAllRows();
    if (t.findings != nullptr) t.findings->clear();
    for (int i = 0; i < n; ++i) {
        const int row = t.list.AppendRow();
        t.list.SetCellText(row, kColumnNumber, common::NumberText(i + 1));
        t.list.SetCellText(row, kColumnSegment, segments[i]);
    }

    for (int r = 0; r < n; ++r) {
        SegmentSearch search;
        if (!SearchSegment(r + 1, segments[r], searchHost, t.browser, t.document, t.wait, search)) {
            return CheckRunOutcome::Stopped;
        }
        WriteRow(t.list, r, search);
        if (t.findings != nullptr) t.findings->push_back(std::move(search.finding));
    }

    ComputeSummary(t.list, t.originality, t.similar);
    return CheckRunOutcome::Finished;
}

}  // namespace tallowin::check
