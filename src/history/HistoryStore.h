// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The history of checks: every check and each segment's finding, kept in one
// SQLite database as the run goes, so a closed window, a crash or a kill loses
// at most the page in flight. All SQL of the system lives in this module.
//
// One HistoryStore is one connection; use it from one thread. Several
// processes may hold the same file at once (WAL, a busy timeout).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "check/Finding.h"
#include "common/Text.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tallowin::history {

using common::Text;

enum class CheckState { Running, Finished, Stopped };

enum class ErrorKind {
    None,
    // The file was damaged or not a database: it was set aside and a new one
    // started. Open still gives a store; this is a notice for the user.
    Damaged,
    // Written by a newer version of the program: left untouched, no store.
    NewerVersion,
    // The file could not be opened or made (a folder that cannot be written, ...).
    Unavailable,
    // A write failed (disk full, file not writable, damage found while
    // working): the run goes on, the history is not being saved.
    NotSaved,
    // No such check.
    NotFound,
};

struct StoreError {
    ErrorKind kind = ErrorKind::None;
    Text message;        // for the user, in Chinese
    std::string detail;  // SQLite's own words and the paths (UTF-8), for logs
    explicit operator bool() const { return kind != ErrorKind::None; }
};

// What a check's entry in a list shows; counted from its findings whenever
// one is saved, so an unfinished check shows what it has read.
struct CheckFigures {
    int segments = 0;
    int read = 0;          // similar or original
    int flagged = 0;       // with a similar page that counts
    int similarPages = 0;  // similar pages not on an excluded site
};

struct CheckInfo {
    std::int64_t id = 0;
    std::int64_t startedAt = 0;  // milliseconds since the Unix epoch
    std::int64_t endedAt = 0;    // 0 while running
    CheckState state = CheckState::Running;
    Text engineHost;
    Text source;      // what the article came from (a file's path), or empty
    Text firstWords;  // the article's first characters, blanks and line breaks removed
    CheckFigures figures;
    // The originality percentage of what was read; none while nothing was.
    std::optional<int> Originality() const;
};

struct StoredCheck {
    CheckInfo info;
    Text article;  // as written
    std::vector<check::SegmentFinding> findings;  // in segment order
};

// Characters of the article kept for lists.
inline constexpr int kFirstWordsLength = 24;

// The database the programs share: $XDG_DATA_HOME/tallowin/history.sqlite3,
// or ~/.local/share/tallowin/history.sqlite3. Empty when neither can be told.
std::string DefaultHistoryPath();

// Milliseconds since the Unix epoch, now.
std::int64_t NowMilliseconds();

class HistoryStore {
public:
    // Opens or creates the database at `path` (as the file system spells it),
    // making its folder. A file that is damaged or not a database is renamed to
    // "<path>.damaged-<time>" and a new database started: the store is given
    // with `error` of kind Damaged telling where the old file went. A database
    // of a newer version is never written: null with kind NewerVersion. Null
    // with kind Unavailable when the file cannot be opened or made.
    static std::unique_ptr<HistoryStore> Open(const std::string& path, StoreError& error);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    const std::string& Path() const { return path_; }
    // The last failure of any operation; cleared by the next success.
    const StoreError& LastError() const { return lastError_; }

    // Records a running check with its segments as they stand (unchecked,
    // or reused from an earlier check) in one transaction; its id, or none.
    std::optional<std::int64_t> BeginCheck(const Text& article, const Text& engineHost, const Text& source,
                                           std::int64_t startedAt,
                                           const std::vector<check::SegmentFinding>& findings);
    // Replaces the finding of the segment of the same number; committed before
    // it returns.
    bool SaveFinding(std::int64_t checkId, const check::SegmentFinding& finding);
    // Marks the check finished or stopped at `endedAt`.
    bool FinishCheck(std::int64_t checkId, CheckState state, std::int64_t endedAt);
    // Takes over a check to go on with it: running again, in this process, so
    // that no other instance offers it while it runs.
    bool ResumeCheck(std::int64_t checkId);

    // The newest check still marked running whose process has ended (a run
    // that was cut short); a check another live instance is running is not one.
    std::optional<std::int64_t> FindUnfinished();
    // The newest check of this source on the engine of `engineHost`.
    std::optional<std::int64_t> LatestCheckOf(const Text& source, const Text& engineHost);
    // Every check, newest first, without articles and findings.
    std::vector<CheckInfo> ListChecks();
    std::optional<StoredCheck> LoadCheck(std::int64_t checkId);
    bool DeleteCheck(std::int64_t checkId);
    bool DeleteAll();

    // The newest finding that read the result page of exactly this segment
    // text at or after `notBefore` (milliseconds since the Unix epoch), in any
    // check on the engine of `engineHost`, as it was saved. Another engine's
    // results never pass for this one's; a port does not make another engine.
    std::optional<check::SegmentFinding> FreshestFinding(const Text& segment, std::int64_t notBefore,
                                                         const Text& engineHost);

private:
    class Statement;
    class Transaction;
    HistoryStore(sqlite3* db, std::string path);
    // A cached statement for one of the module's SQL texts, reset when released.
    Statement Prepare(const char* sql);
    // Sets LastError from SQLite's code; always false.
    bool Fail(int code, ErrorKind kind);
    void Succeed() { lastError_ = {}; }
    bool SavePages(std::int64_t checkId, const check::SegmentFinding& finding);
    bool UpdateFigures(std::int64_t checkId);
    // A row of TALLOWIN_CHECK_COLUMNS.
    static CheckInfo CheckInfoOf(Statement& select);
    std::vector<check::SegmentFinding> LoadFindings(std::int64_t checkId, int onlyNumber);

    sqlite3* db_;
    std::string path_;
    std::unordered_map<const char*, sqlite3_stmt*> statements_;
    StoreError lastError_;
};

}  // namespace tallowin::history
