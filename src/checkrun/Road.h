// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The road of one check, written once for the window and tallowin-check:
// plan the cut against an earlier check, take over what the history read
// lately, record the check, search the rest (each finding kept as its segment
// ends), finish the record, then have the sources verified. No Qt: the
// engine, the store and the source comparison reach it as ports, and an
// observer hears it and says when to stop.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/CheckRun.h"
#include "check/Finding.h"
#include "check/PageKeeper.h"
#include "check/QueryPacing.h"
#include "common/Text.h"
#include "history/Store.h"
#include "history/Team.h"

namespace tallowin::checkrun {

class SideBySide;

// An engine a check may search: what it is, the browser its result pages are
// loaded in and the document they are read through, where a person passes its
// robot check, its host and its pacer. Each engine has a browser and a pacer
// of its own: one engine's robot check never slows another.
struct Engine {
    const check::Engine* description = nullptr;  // Baidu when none
    check::SearchBrowser* browser = nullptr;
    check::PageDocument* document = nullptr;
    // None: a robot check fails what this engine has left to search.
    check::Verification* verification = nullptr;
    common::Text host;  // its result pages' host (and port); the description's own when empty
    // Kept as long as the engine's browser is: the engine remembers a fast client.
    check::QueryPacer* pacer = nullptr;

    const check::Engine& Description() const;
    // The host its result pages are asked at.
    common::Text Host() const;
};

// The engines a road may search, and the wait and clock they share: one step
// of the wait serves every engine's page at once.
struct Engines {
    std::vector<Engine> engines;
    check::PageWait* wait = nullptr;
    // Time for pacing and estimates; without it the run keeps no time.
    const check::Clock* clock = nullptr;

    // The engine of that id, or null.
    const Engine* Find(std::string_view id) const;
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
    // The engines asked, by id, in this order; those the road lacks are left
    // out, and with none left the road's first engine is asked.
    std::vector<std::string> engines = {};
    // Every engine searches every segment; else the first searches every
    // segment and each further one only those the engines before it found no
    // similar page for.
    bool everySegment = false;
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
    Road(Engines engines, Ports ports);

    const Engines& AllEngines() const { return engines_; }
    history::Store* Store() const { return ports_.store; }
    // The engines `options` asks, in its order.
    std::vector<const Engine*> Asked(const Options& options) const;

    // Checks `article`. It is planned against `earlier` when one is given (the
    // check a window shows), else against the history's last check of its
    // source on its first engine's host, else against the check there that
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

    // Searches what `run` planned, keeps the record and has the sources verified.
    check::CheckRunResult Run(SideBySide& run, Relay& relay, const Article& article, const Options& options,
                              Observer& observer);
    // What the history read lately of a segment on an engine, to take over;
    // once a read of it fails, nothing more is asked of it.
    std::function<std::optional<check::SegmentFinding>(const check::SegmentFinding&, const Engine&)> ReuseFrom(
        std::int64_t notBefore, const Options& options, Observer& observer);
    // Plans `article` against `earlier`, or the history's last check of its
    // source, or the check that shares the most segments with it.
    check::RecheckPlan PlanAgainst(const Article& article, const std::optional<Earlier>& earlier,
                                   const common::Text& host, Observer& observer);
    void RecordBegun(const Article& article, const check::RecheckPlan& plan, const common::Text& host,
                     Observer& observer);
    void RecordFinding(const check::SegmentFinding& finding, Observer& observer);
    void RecordEnded(check::CheckRunOutcome outcome, Observer& observer);
    // The stored check `article` is most likely a later version of, if any.
    std::optional<history::CheckId> EarlierVersionOf(const Article& article, const common::Text& host,
                                                     Observer& observer);
    void VerifyAfter(const check::CheckRunResult& run, bool stoppedByPerson, const Article& article,
                     const Options& options);
    // Tells the observer when the history's state of writing changes.
    void Wrote(const history::StoreError& error, Observer& observer);
    // After a write into the check at hand: one deleted meanwhile is no longer at hand.
    void SavedInto(const history::Result<void>& saved, Observer& observer);

    Engines engines_;
    Ports ports_;
    std::optional<history::CheckId> check_;
    bool recording_ = false;  // the check at hand is running in the history
    history::ErrorKind lastError_ = history::ErrorKind::None;
};

}  // namespace tallowin::checkrun
