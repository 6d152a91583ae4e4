// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The history of checks: every check and each segment's finding, kept as the
// run goes, so that a closed window, a crash or a kill loses at most the page
// in flight. This interface is what the road of a check and the history
// dialog use; a store behind it keeps the checks in a file of its own kind.
// Texts of a check are UTF-8; a finding is the check's own and keeps its form.
//
// One store is one connection: use it from one thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/Finding.h"
#include "history/Result.h"
#include "sources/Verify.h"

namespace tallowin::history {

enum class CheckState { Running, Finished, Stopped };

using CheckId = std::int64_t;

// What a check's entry in a list shows; counted from its findings whenever
// one is saved, so an unfinished check shows what it has read.
struct CheckFigures {
    int segments = 0;
    int read = 0;          // similar or original
    int flagged = 0;       // with a similar page that counts
    int similarPages = 0;  // similar pages not on an excluded site
};

struct CheckInfo {
    CheckId id = 0;
    // Who ran it: the login name and the machine; empty in a store of one person's.
    std::string user;
    std::string host;
    bool mine = true;       // ran by this user
    bool deletable = true;  // this user may delete it

    std::int64_t startedAt = 0;  // milliseconds since the Unix epoch
    std::int64_t endedAt = 0;    // 0 while running
    CheckState state = CheckState::Running;
    std::string engineHost;
    std::string source;      // what the article came from (a file's path), or empty
    std::string firstWords;  // the article's first characters, blanks and line breaks removed
    CheckFigures figures;
    // The originality percentage of what was read; none while nothing was.
    std::optional<int> Originality() const;
};

struct StoredCheck {
    CheckInfo info;
    std::string article;  // as written
    std::vector<check::SegmentFinding> findings;  // in segment order
    // The sources verified for these findings, when they were. Pages that
    // share no passage with the article come without their text.
    std::optional<sources::SourcesReport> sources;
};

// A check about to run.
struct NewCheck {
    std::string article;  // as written, UTF-8
    std::string engineHost;
    std::string source;
    std::int64_t startedAt = 0;
};

// Whose checks a list shows.
enum class Whose { Mine, Everyone };

// Characters of the article kept for lists.
inline constexpr int kFirstWordsLength = 24;

class Store {
public:
    virtual ~Store() = default;

    // Records a running check with its segments as they stand (unchecked, or
    // reused from an earlier check), all or nothing.
    virtual Result<CheckId> BeginCheck(const NewCheck& check,
                                       const std::vector<check::SegmentFinding>& findings) = 0;
    // Replaces the finding of the segment of the same number; kept before it
    // returns. The sources kept for the check go: they were verified for the
    // findings before it.
    virtual Result<void> SaveFinding(CheckId check, const check::SegmentFinding& finding) = 0;
    // Keeps the sources verified for the check's findings as they stand,
    // replacing those kept before.
    virtual Result<void> SaveSources(CheckId check, const sources::SourcesReport& sources) = 0;
    // Marks the check finished or stopped at `endedAt`.
    virtual Result<void> FinishCheck(CheckId check, CheckState state, std::int64_t endedAt) = 0;
    // Takes over a check to go on with it: running again, in this process, so
    // that no other instance offers it while it runs.
    virtual Result<void> ResumeCheck(CheckId check) = 0;

    // The newest check still marked running whose process has ended (a run
    // that was cut short); a check another live instance is running is not one.
    virtual Result<std::optional<CheckId>> FindUnfinished() = 0;
    // The newest check of this source on the engine of `engineHost`.
    virtual Result<std::optional<CheckId>> LatestCheckOf(std::string_view source,
                                                         std::string_view engineHost) = 0;
    // Every check (or only this user's), newest first, without articles and findings.
    virtual Result<std::vector<CheckInfo>> ListChecks(Whose whose) = 0;
    Result<std::vector<CheckInfo>> ListChecks() { return ListChecks(Whose::Everyone); }
    virtual Result<StoredCheck> LoadCheck(CheckId check) = 0;
    // NotAllowed for a check this user may not delete (CheckInfo::deletable).
    virtual Result<void> DeleteCheck(CheckId check) = 0;
    // Every check this user may delete.
    virtual Result<void> DeleteAll() = 0;

    // The newest search by `engine` (its id) at `engineHost` that read the
    // result page of exactly this segment text at or after `notBefore`
    // (milliseconds since the Unix epoch), in any check, as the finding of that
    // one search: its state, address, time and the pages that engine found,
    // as saved. Another engine's results never pass for this one's, nor
    // another host's; a port does not make another host.
    virtual Result<std::optional<check::SegmentFinding>> FreshestFinding(
        const common::Text& segment, std::int64_t notBefore, std::string_view engine,
        std::string_view engineHost) = 0;
    // The check on the engine of `engineHost` with the most segments whose
    // text is one of `texts` (the newest of those with as many), if it has
    // at least `atLeast`: the earlier version of an article, wherever it was
    // checked and whatever its file was called.
    virtual Result<std::optional<CheckId>> CheckMostAlike(const std::vector<common::Text>& texts,
                                                          std::string_view engineHost, int atLeast) = 0;

    // Whether colleagues share the store: its lists tell who ran each check.
    virtual bool Shared() const { return false; }
};

// The engine a host names: the host without a port, in lower case as hosts
// compare. "[::1]:443" keeps its brackets; a bare IPv6 address (more than one
// colon) has no port to drop.
std::string EngineOf(std::string_view host);

// The first kFirstWordsLength characters of an article (UTF-8), blanks and
// line breaks removed: what a list shows of it.
std::string FirstWords(std::string_view article);

// The names a store keeps states and reasons by (their report names); what
// no name matches reads as running, unchecked, no reason, a page not read.
const char* CheckStateCode(CheckState state);
CheckState CheckStateOf(std::string_view code);
check::SegmentState SegmentStateOf(std::string_view name);
check::FailReason ReasonOf(std::string_view name);
sources::FetchState FetchStateOf(std::string_view name);

// Segment numbers as a store keeps them ("1 4 7"), and back.
std::string NumberList(const std::vector<int>& numbers);
std::vector<int> NumbersOf(std::string_view list);
// Words (an engine's ids) as a store keeps them, separated by blanks, and back.
std::string WordList(const std::vector<std::string>& words);
std::vector<std::string> WordsOf(std::string_view list);

// The messages a store's errors give the user.
StoreError Unavailable(std::string detail);
StoreError NotSaved(std::string detail);
StoreError NotFound(std::string detail);
StoreError NotAllowed(std::string detail);

// The article characters a page holds (one flag per character as the
// comparison counts them) as a store keeps them: "from-to" ranges, half open,
// separated by blanks; and back, `size` flags, ranges beyond it cut off.
std::string CoveredRanges(const std::vector<bool>& covered);
std::vector<bool> CoveredFromRanges(std::string_view ranges, int size);

// The verified sources as a store gives them back: the figures the stored
// pages make (the total, each share) are counted again.
void RecountSources(sources::SourcesReport& report);

// Milliseconds since the Unix epoch, now.
std::int64_t NowMilliseconds();

}  // namespace tallowin::history
