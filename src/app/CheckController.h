// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Owns the check runs of a window: the one state a run is in, the findings
// (the run's one truth, which the result list, the summary, the report tab
// and the exports all read), the query pacer and the user's excluded sites.
// Runs are synchronous: Check and Recheck return when the run has ended,
// while the run's waits serve the GUI, so Stop and Reset arrive from event
// handlers in the middle of a run and act as state changes the run obeys.

#include <QDateTime>
#include <QObject>
#include <memory>
#include <optional>
#include <vector>

#include "check/CheckRun.h"
#include "check/Finding.h"
#include "check/PageKeeper.h"
#include "check/QueryPacing.h"
#include "check/ResultList.h"
#include "common/Text.h"

namespace tallowin::history {
struct StoredCheck;
}

namespace tallowin::app {

class WindowHistory;

class CheckController : public QObject {
    Q_OBJECT

public:
    enum class State {
        Idle,
        Running,    // a run searches
        Stopping,   // the run ends after the page it waits for, keeping what it read
        Resetting,  // the run ends at its next step; then everything is cleared
    };
    Q_ENUM(State)

    // What a running check waits for, besides its pages.
    enum class Wait {
        Nothing,
        Pacer,         // the engine asked for slower queries: PacerSecondsLeft
        Verification,  // a person is to pass the engine's robot check
    };

    // The engine must outlive the controller.
    CheckController(check::RunEngine engine, common::Text searchHost, QObject* parent = nullptr);
    ~CheckController() override;

    State CurrentState() const { return state_; }
    bool IsBusy() const { return state_ != State::Idle; }

    // One per segment of the last run (or of the findings loaded), in order.
    const std::vector<check::SegmentFinding>& Findings() const { return findings_; }
    // True unless a run is filling the findings: segments without a finding
    // then read "未检查" rather than waiting for their turn.
    bool FindingsFinal() const { return findingsFinal_; }
    check::ResultRow Row(int row) const;
    int RowCount() const { return static_cast<int>(findings_.size()); }
    // A finished segment can be searched again once no run goes on.
    bool CanRecheck(int row) const;

    // The three summary captions as they stand.
    const common::Text& SegmentCountCaption() const { return countCaption_; }
    const common::Text& OriginalityCaption() const { return originalityCaption_; }
    // Whether each finding stands in the row of its number, 1 to n: what a
    // stored check must hold to be shown or continued.
    static bool RowsInOrder(const std::vector<check::SegmentFinding>& findings);
    // The originality before this recheck; none after a first check.
    std::optional<int> PreviousOriginality() const {
        return previous_ ? previous_->originality : std::nullopt;
    }
    const common::Text& SimilarCaption() const { return similarCaption_; }

    const check::RunProgress& Progress() const { return progress_; }
    Wait CurrentWait() const { return wait_; }
    qint64 PacerSecondsLeft() const { return pacerSecondsLeft_; }
    // The segment the robot check came up at, while it waits for a person.
    int VerificationSegment() const { return verificationSegment_; }
    const check::QueryPacer& Pacer() const { return pacer_; }
    // The article the findings are the segments of (GBK, CR LF); empty when
    // they were loaded without it.
    const common::Text& Article() const { return article_; }
    // When the findings were last completed (a run ended, or they were loaded).
    QDateTime CheckedAt() const { return checkedAt_; }

    // Checks the article (GBK, lines ending in CR LF); returns when the run
    // has ended. Refused while a run goes on. After a check of an earlier
    // version of it, only what changed is searched, unless `searchAll`.
    // `source` names the file the article came from, for the history.
    check::CheckRunOutcome Check(const common::Text& article, bool searchAll = false,
                                 const common::Text& source = {});
    // Saves every run into `history` (which must outlive the controller), and
    // takes over what it read lately.
    void SetHistory(WindowHistory* history) { history_ = history; }
    // Shows a check of the history as a finished run, without a query.
    bool LoadCheck(const history::StoredCheck& stored);
    // Goes on with a check cut short: only what it did not read is searched.
    check::CheckRunOutcome Continue(const history::StoredCheck& stored);
    // Searches one segment of the findings again.
    check::CheckRunOutcome Recheck(int row);
    // Ends the run after the page it waits for; a pause for the pacer or
    // the robot check ends at once.
    void Stop();
    // Clears the findings; a run under way ends at its next step first.
    void Reset();
    // The reset keeps what it cleared until the next run or loaded findings;
    // UndoReset brings it back as a finished run (segments a run under way
    // never reached read "未检查"). False when there is nothing to bring back.
    bool CanUndoReset() const;
    bool UndoReset();
    // Takes a finished or partial run's findings as they were kept elsewhere
    // (segments not reached stay unchecked). Refused while a run goes on.
    bool LoadFindings(std::vector<check::SegmentFinding> findings, const QDateTime& checkedAt,
                      common::Text article = {});

signals:
    void stateChanged(tallowin::app::CheckController::State state);
    // A run of the whole article begins (not a recheck): the progress is worth showing.
    void articleRunStarted(int segments);
    // Bracket every replacement of the whole list of findings.
    void findingsAboutToBeReplaced();
    void findingsReplaced();
    // The finding of one row changed (a segment ended): its row is the current one.
    void segmentEnded(int row, const tallowin::check::SegmentFinding& finding);
    // Every row may read otherwise: the findings became final.
    void findingsFinalChanged();
    void summaryChanged();
    void progressChanged(const tallowin::check::RunProgress& progress);
    void waitingForPacer(qint64 secondsLeft, qint64 intervalMs);
    void robotCheckAsked(int segmentNumber);
    void waitChanged();
    // A run ended (not by a reset); the findings are final.
    void runFinished(tallowin::check::CheckRunOutcome outcome);
    void findingsLoaded();
    // The reset has cleared the findings.
    void cleared();

private:
    class Observer;
    friend class Observer;

    void SetState(State state);
    void SetWait(Wait wait, qint64 pacerSeconds = 0, int segment = 0);
    check::RunOptions Options();
    void ReplaceFindings(std::vector<check::SegmentFinding> findings, bool final);
    void ShowSummary();
    void ClearFindings();
    // Keeps what a reset is about to clear, for UndoReset.
    void KeepForUndo();
    check::CheckRunOutcome EndRun(check::CheckRunOutcome outcome);
    check::CheckRunOutcome RunPlan(const check::RecheckPlan& plan, const check::RunOptions& options);
    // The figures of the findings shown, for the captions after a recheck.
    struct Figures {
        std::optional<int> originality;
        int similar = 0;
    };
    Figures CurrentFigures() const;

    check::RunEngine engine_;
    common::Text searchHost_;
    std::unique_ptr<Observer> observer_;
    State state_ = State::Idle;
    std::vector<check::SegmentFinding> findings_;
    common::Text article_;
    bool findingsFinal_ = true;
    common::Text countCaption_, originalityCaption_, similarCaption_;
    check::RunProgress progress_;
    Wait wait_ = Wait::Nothing;
    qint64 pacerSecondsLeft_ = 0;
    int verificationSegment_ = 0;
    // Kept while the tool runs: the engine remembers a fast client.
    check::QueryPacer pacer_;
    // Pages the reader could not read, kept in the user's cache folder to mend it with.
    check::PageKeeper pageKeeper_;
    QDateTime checkedAt_;
    // What the last reset cleared; kept in memory only.
    struct Cleared {
        std::vector<check::SegmentFinding> findings;
        QDateTime checkedAt;
        common::Text article;
    };
    std::optional<Cleared> cleared_;
    WindowHistory* history_ = nullptr;
    // The searches the run plans, for its progress.
    int planned_ = 0;
    // The figures before a recheck of the same article, shown beside the new ones.
    std::optional<Figures> previous_;
};

}  // namespace tallowin::app
