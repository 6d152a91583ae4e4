// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's side of the road of a check: the one state a run is in and
// the check on screen (its findings, the run's one truth, its article, its
// captions and its verified sources), which every view (the result list, the
// summary, the report tab, the 来源 tab, the status strip, the details window
// and the exports) reads from here and from nowhere else, and the signals
// they follow. A change of the check on screen is made whole before any
// view hears of it.
// The road (checkrun::Road) plans, searches, keeps the history and has the
// sources verified; this turns what it tells into state and signals and
// answers what it asks from that state. Runs are synchronous: Check and
// Recheck return when the run has ended, while the run's waits serve the
// GUI, so Stop and Reset arrive from event handlers in the middle of a run
// and act as state changes the run obeys.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "check/CheckRun.h"
#include "check/Finding.h"
#include "check/PageKeeper.h"
#include "check/ResultList.h"
#include "checkrun/Road.h"
#include "common/Text.h"
#include "sources/Verdict.h"
#include "sources/Verify.h"

namespace tallowin::history {
struct StoredCheck;
}

namespace tallowin::app {

class SourceVerification;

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

    // How the check on screen came there; the status strip says so.
    enum class Origin {
        Nothing,   // none: a fresh window, or a reset
        Run,       // a run of this window; RunOutcome() tells how it ended
        History,   // opened from the history, or findings kept elsewhere
        Restored,  // brought back by undoing a reset
    };

    // Where the verification of the sources of the check on screen stands.
    enum class SourcesState { NotVerified, Verifying, Stopping, Verified, Failed };

    // `verification` (which may be absent, and must outlive the controller)
    // fetches and compares the sources of the check on screen.
    explicit CheckController(checkrun::Road road, SourceVerification* verification = nullptr,
                             QObject* parent = nullptr);
    ~CheckController() override;

    State CurrentState() const { return state_; }
    bool IsBusy() const { return state_ != State::Idle; }
    // The history the road keeps, or null when there is none.
    history::Store* Store() const { return road_.Store(); }
    // False once a write to the history failed, until one succeeds again.
    bool Saving() const { return saving_; }

    // One per segment of the last run (or of the findings loaded), in order.
    const std::vector<check::SegmentFinding>& Findings() const { return shown_.findings; }
    // True unless a run is filling the findings: segments without a finding
    // then read "未检查" rather than waiting for their turn.
    bool FindingsFinal() const { return shown_.final; }
    check::ResultRow Row(int row) const;
    int RowCount() const { return static_cast<int>(shown_.findings.size()); }
    // A finished segment can be searched again once no run goes on.
    bool CanRecheck(int row) const;

    // The three summary captions as they stand.
    const common::Text& SegmentCountCaption() const { return countCaption_; }
    const common::Text& OriginalityCaption() const { return originalityCaption_; }
    const common::Text& SimilarCaption() const { return similarCaption_; }
    // Whether each finding stands in the row of its number, 1 to n: what a
    // stored check must hold to be shown or continued.
    static bool RowsInOrder(const std::vector<check::SegmentFinding>& findings);
    // The originality of the finished check this one rechecked; none after a
    // first check, or when the one before was cut short.
    std::optional<int> PreviousOriginality() const {
        return shown_.previous ? shown_.previous->originality : std::nullopt;
    }
    Origin ShownOrigin() const { return shown_.origin; }
    // How the run shown ended (Origin::Run).
    check::CheckRunOutcome RunOutcome() const { return shown_.outcome; }

    // The verified sources of the check on screen; null while they are not
    // (yet) verified.
    const std::shared_ptr<const sources::SourcesReport>& Sources() const { return shown_.sources; }
    SourcesState CurrentSourcesState() const { return sourcesState_; }
    // The pages of a verification under way: compared so far, and in all.
    int SourcesDone() const { return sourcesDone_; }
    int SourcesTotal() const { return sourcesTotal_; }
    // What the verification found wrong in the settings; empty when nothing.
    QString SourcesSettingsNotice() const;

    // A verdict for every character of the check on screen from its findings
    // and its verified sources; none without them.
    const std::optional<sources::ArticleVerdicts>& Verdicts() const { return verdicts_; }
    // "核对来源后：原创 0%（已核实抄袭 100%，…）" (UTF-8) once the sources of
    // the check on screen are verified; empty before.
    const std::string& VerdictCaption() const { return verdictCaption_; }

    const check::RunProgress& Progress() const { return progress_; }
    // Verification while any engine waits for a person, else Pacer while any
    // waits for its pacer.
    Wait CurrentWait() const { return wait_; }
    // The first engine's wait of this kind, or none.
    std::optional<check::EngineWait> WaitFor(check::EngineWait::For what) const;
    qint64 PacerSecondsLeft() const { return pacerSecondsLeft_; }
    // The segment the robot check came up at, while it waits for a person.
    int VerificationSegment() const { return verificationSegment_; }
    // The pacer of the road's first engine (Baidu's).
    const check::QueryPacer& Pacer() const { return *road_.AllEngines().engines.front().pacer; }

    // The engines a check asks, by id, in the order the window lists them, and
    // whether each searches every segment: the user's settings.
    std::vector<std::string> ChosenEngines() const;
    bool EverySegment() const;
    // Asks an engine or leaves it out from the next check on; the last engine
    // asked stays. enginesChanged follows either way.
    void ChooseEngine(const std::string& id, bool chosen);
    void SetEverySegment(bool on);
    // The article the findings are the segments of; empty when they were
    // loaded without it.
    const checkrun::Article& Article() const { return shown_.article; }
    // When the findings were last completed (a run ended, or they were loaded).
    QDateTime CheckedAt() const { return shown_.checkedAt; }

    // Checks the article; returns when the run has ended. Refused while a run
    // goes on. After a check of an earlier version of it, only what changed
    // is searched, unless `searchAll`.
    check::CheckRunOutcome Check(const checkrun::Article& article, bool searchAll = false);
    // Shows a check of the history as a finished run, without a query.
    bool LoadCheck(const history::StoredCheck& stored);
    // Goes on with a check cut short: only what it did not read is searched.
    check::CheckRunOutcome Continue(const history::StoredCheck& stored);
    // Searches one segment of the findings again.
    check::CheckRunOutcome Recheck(int row);
    // Ends the run after the page it waits for; a pause for the pacer or
    // the robot check ends at once.
    void Stop();
    // Clears the findings and keeps them, with the article the window shows
    // (`shownText`, from `shownFile`), for UndoReset; a run under way ends at
    // its next step first.
    void Reset(const QString& shownText = {}, const QString& shownFile = {});
    // What the last reset cleared can be brought back (until a run starts,
    // findings are loaded or ForgetReset).
    bool CanUndoReset() const;
    // Brings the findings back as a finished run (segments a run under way
    // never reached read "未检查") and gives the window its article back
    // (resetUndone). False when there is nothing to bring back.
    bool UndoReset();
    // The user wrote in the emptied window: Ctrl+Z is the box's own again.
    void ForgetReset();
    // Takes a finished or partial run's findings as they were kept elsewhere
    // (segments not reached stay unchecked), with their verified sources when
    // those were kept too. Refused while a run goes on.
    bool LoadFindings(std::vector<check::SegmentFinding> findings, const QDateTime& checkedAt,
                      checkrun::Article article = {},
                      std::shared_ptr<const sources::SourcesReport> sources = nullptr);

    // Verifies the sources of the check on screen (a verification under way
    // starts again). False, forgetting the sources shown, when no page is to
    // be verified.
    bool VerifySources(const std::vector<common::Text>& excludedSites);
    // The pages in flight end as stopped; what was compared is shown.
    void StopSources();

signals:
    void stateChanged(tallowin::app::CheckController::State state);
    // The check on screen is about to be replaced (a run starts, a check is
    // opened, a reset, its undo): rows and windows of the old one go.
    // A run of the whole article begins (not a recheck): the progress is worth showing.
    void articleRunStarted(int segments);
    void findingsAboutToBeReplaced();
    // Another check is on screen, whole: its findings, article, captions,
    // origin and sources are all its own by now. Every view shows it anew.
    void findingsReplaced();
    // The finding of one row changed (a segment ended): its row is the current one.
    void segmentEnded(int row, const tallowin::check::SegmentFinding& finding);
    // Every row may read otherwise: the findings became final.
    void findingsFinalChanged();
    void summaryChanged();
    // The sources of the check on screen (and so its verdicts), or where
    // their verification stands, changed.
    void sourcesChanged();
    void progressChanged(const tallowin::check::RunProgress& progress);
    void waitingForPacer(qint64 secondsLeft, qint64 intervalMs);
    void robotCheckAsked(int segmentNumber);
    void waitChanged();
    // A run ended (not by a reset); the findings are final.
    void runFinished(tallowin::check::CheckRunOutcome outcome);
    void findingsLoaded();
    // The reset has cleared the findings.
    void cleared();
    // Whether a reset can be undone changed.
    void undoChanged(bool available);
    // A reset was undone: the window shows this article again.
    void resetUndone(const QString& text, const QString& file);
    // A write to the history failed (`message` says so; the run goes on) or succeeded again.
    void savingChanged(bool saving, const QString& message);
    // The engines chosen, or whether each searches every segment, changed (or a change was refused).
    void enginesChanged();

private:
    class Observer;
    friend class Observer;
    // The figures of a finished check, shown beside those of its recheck.
    struct Figures {
        std::optional<int> originality;
        int similar = 0;
    };
    // The check on screen: what every view shows.
    struct Shown {
        std::vector<check::SegmentFinding> findings;
        checkrun::Article article;
        bool final = true;
        QDateTime checkedAt;
        Origin origin = Origin::Nothing;
        check::CheckRunOutcome outcome = check::CheckRunOutcome::Finished;
        std::shared_ptr<const sources::SourcesReport> sources;
        std::optional<Figures> previous;
    };
    // What a reset cleared; kept in memory only.
    struct Cleared {
        Shown shown;
        QString shownText;
        QString shownFile;
    };

    void SetState(State state);
    void SetWait(Wait wait, qint64 pacerSeconds = 0, int segment = 0);
    // The run's progress as it now stands; the wait follows from it.
    void SetProgress(const check::RunProgress& progress);
    checkrun::Options Options();
    // Puts `next` on screen, whole, then tells the views; the sources being
    // verified for the check replaced are dropped.
    void Replace(Shown next);
    // The captions of the check on screen.
    void SetCaptions();
    // The verdicts of the check on screen, from its findings and its sources.
    void SetVerdicts();
    void ClearFindings();
    // Keeps what a reset is about to clear, for UndoReset.
    void KeepForUndo();
    void SetUndo(std::optional<Cleared> cleared);
    check::CheckRunOutcome EndRun(check::CheckRunOutcome outcome);
    // Whether the check on screen ran to its end: only then do its figures
    // stand beside those of its recheck.
    bool ShownFinished() const;
    Figures CurrentFigures() const;
    void FollowVerification();
    void SetSources(SourcesState state, std::shared_ptr<const sources::SourcesReport> report);

    checkrun::Road road_;
    SourceVerification* verification_;
    std::unique_ptr<Observer> observer_;
    State state_ = State::Idle;
    Shown shown_;
    // The article of the run under way, on screen once it is cut.
    checkrun::Article running_;
    std::optional<Figures> previousOfRun_;
    SourcesState sourcesState_ = SourcesState::NotVerified;
    int sourcesDone_ = 0;
    int sourcesTotal_ = 0;
    // While the check on screen is replaced, the views hear of it once, after.
    bool replacing_ = false;
    common::Text countCaption_, originalityCaption_, similarCaption_;
    std::optional<sources::ArticleVerdicts> verdicts_;
    std::string verdictCaption_;
    check::RunProgress progress_;
    Wait wait_ = Wait::Nothing;
    qint64 pacerSecondsLeft_ = 0;
    int verificationSegment_ = 0;
    std::optional<Cleared> cleared_;
    // Pages the reader could not read, kept in the user's cache folder to mend it with.
    check::PageKeeper pageKeeper_;
    // The window's article when a reset was asked for during a run.
    QString shownText_, shownFile_;
    bool saving_ = true;
    // The searches the run plans, for its progress.
    int planned_ = 0;
};

}  // namespace tallowin::app
