// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The road of one check, written once for the window and tallowin-check:
// plan the cut against an earlier check, take over what the history read
// lately, record the check, search the rest (each finding kept as its segment
// ends), finish the record, then have the sources verified. No Qt: the
// engine, the store and the source comparison reach it as ports, and an
// observer hears it and says when to stop.

#include <optional>
#include <string>
#include <vector>

#include "check/CheckRun.h"
#include "check/Finding.h"
#include "check/PageKeeper.h"
#include "check/QueryPacing.h"
#include "common/Text.h"
#include "history/Store.h"
#include "history/Team.h"

namespace tallowin::checkrun {

// The engine a check searches: how its result pages are driven and read,
// where they are, and the pacing it asked for. One value, so that a list of
// engines can take its place.
struct Engine {
    check::RunEngine driver;
    common::Text host;  // result pages at https://<host>/s?wd=
    // Kept as long as the engine's browser is: the engine remembers a fast client.
    check::QueryPacer* pacer = nullptr;
};

struct Article {
    common::Text text;     // GBK, lines ending in CR LF: what is cut and searched
    std::string written;   // UTF-8, as the user wrote it: what the history keeps, the sources compare
    std::string source;    // the file it came from (UTF-8); empty for pasted text
};

// A check the new one is planned against: its article and findings.
struct Earlier {
    common::Text text;
    std::vector<check::SegmentFinding> findings;
};

struct Options {
    // Findings of identical text read within this many days are taken over.
    int reuseDays = 7;
    // Everything is searched again; the check is still recorded.
    bool fresh = false;
    // Pages on these sites (and their subdomains) never count as similar.
    std::vector<common::Text> excludedSites = {};
    // After a run nobody stopped, the sources are verified.
    bool verifySources = false;
    // Keeps the pages the run could not read (or all); none: nothing is kept.
    check::PageKeeper* pageKeeper = nullptr;
};

// Hears a check as it goes, on the road's thread, and says when to stop
// (Command, at every wait step).
class Observer : public check::RunObserver {
public:
    // The final plan: what is taken over (reused) and what is searched;
    // `keptFromEarlier` segments of it the earlier check had read (what a
    // recheck keeps, whether or not `fresh` searches them again).
    virtual void OnPlanned(const check::RecheckPlan& /*plan*/, int /*keptFromEarlier*/) {}
    // A write to the history failed, or wrote again after failing (kind None);
    // told once per change.
    virtual void OnHistoryChanged(const history::StoreError& /*error*/) {}
    // The check is in the history under this id, begun or taken over, before
    // anything of it is searched.
    virtual void OnRecorded(history::CheckId /*check*/) {}
};

// Where the sources of a finished check are compared with its article: at
// once on the road's thread (tallowin-check), or on a thread of their own (the window).
class SourcesPort {
public:
    virtual ~SourcesPort() = default;
    virtual void Verify(const std::string& article, const std::vector<check::SegmentFinding>& findings,
                        const std::vector<common::Text>& excludedSites) = 0;
};

// What a road works with besides its engine; each may be absent.
struct Ports {
    history::Store* store = nullptr;  // none: nothing read or written (--no-history)
    SourcesPort* sources = nullptr;   // none: sources are not verified
    // The same store when a team shares it: a segment a colleague is
    // searching waits for their finding, and one they read meanwhile is taken over.
    history::TeamStore* team = nullptr;
};

class Road {
public:
    Road(Engine engine, Ports ports);

    const Engine& CurrentEngine() const { return engine_; }
    history::Store* Store() const { return ports_.store; }

    // Checks `article`. It is planned against `earlier` when one is given (the
    // check a window shows), else against the history's last check of its
    // source on this engine, else against the check on this engine that
    // shares more than half of its segments (the same article moved, renamed,
    // or edited by a colleague on another machine).
    check::CheckRunResult Check(const Article& article, const std::optional<Earlier>& earlier,
                                const Options& options, Observer& observer);
    // Goes on with a check cut short: only what it did not read is searched.
    check::CheckRunResult Resume(const history::StoredCheck& stored, const Options& options,
                                 Observer& observer);
    // Searches one segment of the check at hand again; its finding is saved
    // into that check, and `findings` (the check's) are verified with it.
    check::CheckRunResult Recheck(const Article& article, const std::vector<check::SegmentFinding>& findings,
                                  int row, const Options& options, Observer& observer);
    // The check at hand as the history knows it (one opened from it), or none.
    void Show(std::optional<history::CheckId> check);
    // Keeps the sources verified for the check at hand's findings with it, so
    // that it opens with the same verdicts.
    void KeepSources(const sources::SourcesReport& sources, Observer& observer);

private:
    class Relay;

    check::RunOptions RunOptionsOf(const Options& options) const;
    check::CheckRunResult Run(const check::RecheckPlan& plan, const Article& article, const Options& options,
                              Observer& observer);
    // Plans `article` against `earlier`, or the history's last check of its
    // source, or the check that shares the most segments with it.
    check::RecheckPlan PlanAgainst(const Article& article, const std::optional<Earlier>& earlier,
                                   Observer& observer);
    void RecordBegun(const Article& article, const check::RecheckPlan& plan, Observer& observer);
    void RecordFinding(const check::SegmentFinding& finding, Observer& observer);
    void RecordEnded(check::CheckRunOutcome outcome, Observer& observer);
    // The stored check `article` is most likely a later version of, if any.
    std::optional<history::CheckId> EarlierVersionOf(const Article& article, Observer& observer);
    void VerifyAfter(const check::CheckRunResult& run, bool stoppedByPerson, const Article& article,
                     const Options& options);
    // Tells the observer when the history's state of writing changes.
    void Wrote(const history::StoreError& error, Observer& observer);
    // After a write into the check at hand: one deleted meanwhile is no longer at hand.
    void SavedInto(const history::Result<void>& saved, Observer& observer);

    Engine engine_;
    Ports ports_;
    std::optional<history::CheckId> check_;
    bool recording_ = false;  // the check at hand is running in the history
    history::ErrorKind lastError_ = history::ErrorKind::None;
};

}  // namespace tallowin::checkrun
