// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/HistoryStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

#include "check/Segmentation.h"
#include "check/Summary.h"
#include "common/TextOps.h"
#include "history/Schema.h"
#include "platform/CodePage.h"

namespace tallowin::history {

using check::FailReason;
using check::FoundPage;
using check::SegmentFinding;
using check::SegmentState;

namespace {

namespace fs = std::filesystem;

// Code page numbers for the conversion below: UTF-8 in, code page 936 out, the same bytes TextOps
// works on.
constexpr int kCodePageUtf8 = 65001;
constexpr int kCodePageGbk = 936;
// How long a write waits for another instance's transaction to end.
constexpr int kBusyTimeoutMs = 5000;

// The conversion goes through wide characters. It is used for file names, which the filesystem
// gives as UTF-8, before they go into GBK messages.
Text FromUtf8(std::string_view utf8) {
    return Text(platform::WideToMultiByte(platform::MultiByteToWide(utf8, kCodePageUtf8), kCodePageGbk));
}

// Extended result codes keep the primary code in the low 8 bits; for example SQLITE_CORRUPT_VTAB
// (267) & 0xFF gives SQLITE_CORRUPT (11).
bool IsDamage(int code) {
    const int primary = code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Running, and any value outside the three named cases, is written as "running".
const char* StateCode(CheckState state) {
    switch (state) {
        case CheckState::Finished: return "finished";
        case CheckState::Stopped: return "stopped";
        case CheckState::Running: break;
    }
    return "running";
}

// Any code that is not recognised reads back as Running.
CheckState CheckStateOf(std::string_view code) {
    if (code == "finished") return CheckState::Finished;
    if (code == "stopped") return CheckState::Stopped;
    return CheckState::Running;
}

// Only the three searched states are matched by name; any other name, including Unchecked's own,
// reads as Unchecked.
SegmentState SegmentStateOf(std::string_view name) {
    for (const SegmentState state : {SegmentState::Similar, SegmentState::Original, SegmentState::Failed}) {
        if (name == check::StateName(state)) return state;
    }
    return SegmentState::Unchecked;
}

// A reason name that matches none of the five listed reasons reads as None.
FailReason ReasonOf(std::string_view name) {
    for (const FailReason reason : {FailReason::RobotCheck, FailReason::LoadFailed, FailReason::Timeout,
                                    FailReason::UnknownPage, FailReason::ReadLimit}) {
        if (name == check::ReasonName(reason)) return reason;
    }
    return FailReason::None;
}

// The cut falls at starts[count], which is always a character start, so a two-byte character is
// never split; an article shorter than kFirstWordsLength characters is cut at starts.size() - 1.
Text FirstWords(const Text& article) {
    const Text cleaned = check::CleanArticle(article);
    const std::vector<std::size_t> starts = check::CharacterStarts(cleaned);
    const std::size_t count = std::min<std::size_t>(starts.size() - 1, kFirstWordsLength);
    return Text(cleaned.View().substr(0, starts[count]));
}

// The engine a host names: the host without a port, in lower case as hosts
// compare. "[::1]:443" keeps its brackets; a bare IPv6 address (more than one
// colon) has no port to drop.
Text EngineOf(const Text& host) {
    const std::string_view h = host.View();
    if (h.starts_with('[')) {
        const std::size_t end = h.find("]:");
        return common::ToLower(end == std::string_view::npos ? host : Text(h.substr(0, end + 1)));
    }
    const std::size_t colon = h.find(':');
    if (colon == std::string_view::npos || h.find(':', colon + 1) != std::string_view::npos)
        return common::ToLower(host);
    return common::ToLower(Text(h.substr(0, colon)));
}

// A process as "pid:start", its start in clock ticks after boot, so that a
// later process given the same pid is told apart. Empty when it is not running.
std::string ProcessTag(long pid) {
    // A pid with no entry under /proc, meaning the process has ended, gives an empty tag because
    // the file does not open.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return {};
    // The command name in parentheses may hold blanks; the fields follow its ')'.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    constexpr int kStartTimeField = 20;  // field 22 of the line, the 20th after the name
    for (int i = 0; i < kStartTimeField; ++i) {
        if (!(fields >> field)) return {};
    }
    // For example, pid 4321 started at tick 98765 gives "4321:98765".
    return std::to_string(pid) + ":" + field;
}

// An owner with no colon, such as an empty one, counts as not running. The whole tag is compared,
// so a new process that reuses the pid but started at a different tick does not match.
bool IsRunning(const std::string& owner) {
    const std::size_t colon = owner.find(':');
    if (colon == std::string::npos) return false;
    return ProcessTag(std::atol(owner.substr(0, colon).c_str())) == owner;
}

// Where a damage marker lies: found while working, checked whole at the next open.
std::string MarkerPath(const std::string& path) { return path + ".damaged"; }

// Renames a damaged file (and the WAL beside it, which may hold its newest
// pages) to a free name of "<path>.damaged-<time>"; that name, or empty.
std::string SetAside(const std::string& path) {
    // The name uses the local time to the second. If that name is taken, "-2", "-3" and so on are
    // added; an error while testing for a name ends the search with the current name.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::array<char, 32> stamp{};
    std::strftime(stamp.data(), stamp.size(), "%Y%m%d-%H%M%S", &local);
    std::string target = path + ".damaged-" + stamp.data();
    std::error_code ec;
    for (int n = 2; fs::exists(target, ec); ++n) target = path + ".damaged-" + stamp.data() + "-" + std::to_string(n);
    // Only a failure to rename the main file gives an empty result. Renaming the WAL may fail
    // because no WAL exists, and the -shm file only indexes the WAL, so it is removed.
    fs::rename(path, target, ec);
    if (ec) return {};
    fs::rename(path + "-wal", target + "-wal", ec);
    fs::remove(path + "-shm", ec);
    return target;
}

// Reads the schema version, touching the file's header and its schema page;
// a damaged file fails here with SQLITE_CORRUPT or SQLITE_NOTADB.
int ReadVersion(sqlite3* db, int& version) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            version = sqlite3_column_int(stmt, 0);
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_OK) return rc;
    // No program of ours writes one: the file is not a history we can read or migrate.
    if (version < 0) return SQLITE_NOTADB;
    return sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
}

// The whole file read through: SQLITE_CORRUPT unless every page is sound.
int CheckWhole(sqlite3* db) {
    // integrity_check(1) stops at the first problem it finds. A single row reading "ok" means the
    // file is sound; any other answer maps to SQLITE_CORRUPT.
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check(1)", -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            const auto* answer = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            rc = answer != nullptr && std::string_view(answer) == "ok" ? SQLITE_OK : SQLITE_CORRUPT;
        }
    }
    sqlite3_finalize(stmt);
    return rc;
}

// Puts the file in WAL mode. The switch needs the file to itself and SQLite
// does not wait on the busy timeout for it, so two instances opening a new
// file at once would fail here: wait for the other one, as a write would.
int UseWal(sqlite3* db) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (;;) {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(db, "PRAGMA journal_mode=WAL", -1, &stmt, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
        sqlite3_finalize(stmt);
        if (rc == SQLITE_ROW) return SQLITE_OK;
        if ((rc & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline) return rc;
        sqlite3_sleep(10);
    }
}

}  // namespace

// No figure when nothing has been read, so a percentage is never worked out over zero segments.
std::optional<int> CheckInfo::Originality() const {
    if (figures.read <= 0) return std::nullopt;
    return check::OriginalityPercent(figures.read, figures.flagged);
}

// Each variable is used only when it holds an absolute path. With neither, the result is empty,
// and Open then reports the history as unavailable ("no path").
std::string DefaultHistoryPath() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') return std::string(data) + "/tallowin/history.sqlite3";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/share/tallowin/history.sqlite3";
    return {};
}

// Wall-clock milliseconds since the Unix epoch, the unit the stored timestamps use.
std::int64_t NowMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A statement of the cache, bound and stepped by its user and reset when it
// goes out of scope.
class HistoryStore::Statement {
public:
    // This object does not own the statement: the cache finalizes it. Resetting and clearing
    // bindings here means the next Prepare of the same SQL starts unbound. A move hands that duty
    // over, so a statement is reset once.
    explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
    ~Statement() {
        if (stmt_ != nullptr) {
            sqlite3_reset(stmt_);
            sqlite3_clear_bindings(stmt_);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}
    Statement& operator=(Statement&&) = delete;

    // A failed Prepare gives a null statement; callers check Ok before binding or stepping.
    bool Ok() const { return stmt_ != nullptr; }
    Statement& Bind(int index, std::int64_t value) {
        sqlite3_bind_int64(stmt_, index, value);
        return *this;
    }
    // SQLITE_STATIC means SQLite does not copy the bytes, so the Text must stay alive until the
    // step; callers keep locals such as `firstWords` and `engine` in scope for that reason.
    Statement& Bind(int index, const Text& text) {
        sqlite3_bind_blob(stmt_, index, text.Bytes().data(), static_cast<int>(text.Bytes().size()), SQLITE_STATIC);
        return *this;
    }
    // The same holds here: `self.c_str()` is bound from a local that lives until the step.
    Statement& Bind(int index, const char* code) {
        sqlite3_bind_text(stmt_, index, code, -1, SQLITE_STATIC);
        return *this;
    }
    int Step() { return sqlite3_step(stmt_); }
    std::int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
    // A NULL column gives an empty Text. Column data is only valid until the next step or reset,
    // so it is read at once.
    Text Blob(int column) const {
        const void* data = sqlite3_column_blob(stmt_, column);
        const int size = sqlite3_column_bytes(stmt_, column);
        return data == nullptr ? Text() : Text(std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(size)));
    }
    std::string_view Code(int column) const {
        const unsigned char* data = sqlite3_column_text(stmt_, column);
        return data == nullptr ? std::string_view()
                               : std::string_view(reinterpret_cast<const char*>(data),
                                                  static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
    }

private:
    sqlite3_stmt* stmt_;
};

// BEGIN IMMEDIATE: takes the write lock at once, so two instances queue on the
// busy timeout instead of failing on a lock upgrade. Rolled back unless committed.
class HistoryStore::Transaction {
public:
    // `rc_` records whether BEGIN IMMEDIATE succeeded; callers read it through Begun and give up
    // when it is not SQLITE_OK.
    explicit Transaction(sqlite3* db) : db_(db) {
        rc_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    }
    // A rollback is only issued when the transaction began and was not committed. A failed COMMIT
    // leaves `done_` false, so the rollback still runs.
    ~Transaction() {
        if (rc_ == SQLITE_OK && !done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    int Begun() const { return rc_; }
    int Commit() {
        const int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        done_ = rc == SQLITE_OK;
        return rc;
    }

private:
    sqlite3* db_;
    int rc_;
    bool done_ = false;
};

// The store owns the connection from here on; the destructor closes it.
HistoryStore::HistoryStore(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}

// Cached statements are finalized first, because sqlite3_close refuses to close a connection that
// still has statements open.
HistoryStore::~HistoryStore() {
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
}

// `unavailable` closes whatever connection it is given and returns null; callers pass null once
// the store owns the connection.
std::unique_ptr<HistoryStore> HistoryStore::Open(const std::string& path, StoreError& error) {
    error = {};
    const auto unavailable = [&](sqlite3* db, const std::string& why) {
        error.kind = ErrorKind::Unavailable;
        error.message = Text("无法打开历史记录，本次检查不会保存。");
        error.detail = path + ": " + why;
        sqlite3_close(db);
        return nullptr;
    };
    std::error_code ec;
    if (path.empty()) return unavailable(nullptr, "no path");
    const fs::path folder = fs::path(path).parent_path();
    // An error creating the folder is ignored here; opening the file then reports it.
    if (!folder.empty()) fs::create_directories(folder, ec);

    std::string setAsideAs;
    sqlite3* db = nullptr;
    int version = 0;
    // What the user checked is theirs alone; SQLite gives the -wal and -shm
    // files the mode of the database file.
    if (const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600); fd >= 0)
        ::close(fd);
    // At most two attempts are made. A damaged file is set aside and a fresh one opened in its
    // place; a second failure of any kind ends as unavailable. The Damaged notice stays in `error`
    // even when the second attempt succeeds.
    for (int attempt = 0;; ++attempt) {
        int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) return unavailable(db, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        rc = ReadVersion(db, version);
        // A marker left by an earlier Fail triggers a full integrity check of the file.
        if (rc == SQLITE_OK && fs::exists(MarkerPath(path), ec)) rc = CheckWhole(db);
        if (rc == SQLITE_OK) break;
        if (!IsDamage(rc) || attempt > 0) return unavailable(db, sqlite3_errmsg(db));
        // A negative version clears no SQLite error message, so it is given its own reason.
        const std::string reason = version < 0 ? "a negative schema version" : sqlite3_errmsg(db);
        sqlite3_close(db);
        db = nullptr;
        setAsideAs = SetAside(path);
        if (setAsideAs.empty()) return unavailable(nullptr, reason + "; could not be set aside");
        error.kind = ErrorKind::Damaged;
        error.message = Text("历史记录文件已损坏，已另存为“") + FromUtf8(fs::path(setAsideAs).filename().string()) +
                        "”，并开始了新的历史记录。";
        error.detail = path + ": " + reason + "; kept as " + setAsideAs;
    }
    // The marker is removed once a sound file is open, whether it is the old file or a new one.
    fs::remove(MarkerPath(path), ec);

    // Checked before anything is written: even switching to WAL writes the header.
    if (version > kSchemaVersion) {
        // The connection is closed before anything is written, so an older program leaves the
        // newer file untouched.
        sqlite3_close(db);
        error.kind = ErrorKind::NewerVersion;
        error.message = Text("历史记录由更新版本的程序写入，本版本不能使用它；本次检查不会保存。");
        error.detail = path + ": schema version " + std::to_string(version) + ", this program knows up to " +
                       std::to_string(kSchemaVersion);
        return nullptr;
    }
    // WAL: readers never wait for the writer, and a commit is one append.
    // synchronous=NORMAL keeps every commit through a crash or a kill of the
    // process; a power cut may lose the last few, never the file.
    const char* setup = "PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON; PRAGMA secure_delete=ON;";
    if (UseWal(db) != SQLITE_OK || sqlite3_exec(db, setup, nullptr, nullptr, nullptr) != SQLITE_OK) {
        return unavailable(db, sqlite3_errmsg(db));
    }

    // From here on the store owns the connection. The transaction below is declared after the
    // store, so on an early return it rolls back before the store closes the connection.
    std::unique_ptr<HistoryStore> store(new HistoryStore(db, path));
    // Version 0 is a new file and runs every migration. kMigrations[step] moves from version step
    // to step + 1; for example, version 1 with kSchemaVersion 3 runs kMigrations[1] and then
    // kMigrations[2].
    if (version < kSchemaVersion) {
        Transaction transaction(db);
        if (transaction.Begun() != SQLITE_OK) return unavailable(nullptr, sqlite3_errmsg(db));
        // Read again under the write lock: another instance may have migrated meanwhile.
        if (ReadVersion(db, version) != SQLITE_OK) return unavailable(nullptr, sqlite3_errmsg(db));
        // Returning here rolls the transaction back and lets the store close the connection.
        if (version > kSchemaVersion) {
            error.kind = ErrorKind::NewerVersion;
            error.message = Text("历史记录由更新版本的程序写入，本版本不能使用它；本次检查不会保存。");
            error.detail = path + ": schema version " + std::to_string(version);
            return nullptr;
        }
        for (int step = version; step < kSchemaVersion; ++step) {
            if (sqlite3_exec(db, kMigrations[static_cast<std::size_t>(step)], nullptr, nullptr, nullptr) != SQLITE_OK) {
                return unavailable(nullptr, sqlite3_errmsg(db));
            }
        }
        // The new version is set in the same transaction as the migrations, so either all of them
        // take effect or none do.
        const std::string setVersion = "PRAGMA user_version=" + std::to_string(kSchemaVersion);
        if (sqlite3_exec(db, setVersion.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK ||
            transaction.Commit() != SQLITE_OK) {
            return unavailable(nullptr, sqlite3_errmsg(db));
        }
    }
    return store;
}

// Statements are cached by their SQL and prepared as persistent. A failed prepare is not cached,
// so the next call tries again.
HistoryStore::Statement HistoryStore::Prepare(const char* sql) {
    auto found = statements_.find(sql);
    if (found != statements_.end()) return Statement(found->second);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return Statement(nullptr);
    }
    statements_.emplace(sql, stmt);
    return Statement(stmt);
}

// Always returns false, so callers can `return Fail(...)`, or use `Fail(...), std::nullopt` where
// an optional is returned. A damage code writes the marker file and uses the damage message
// whatever `kind` is.
bool HistoryStore::Fail(int code, ErrorKind kind) {
    lastError_.kind = kind;
    lastError_.detail = path_ + ": " + sqlite3_errmsg(db_) + " (" + sqlite3_errstr(code) + ")";
    if (IsDamage(code)) {
        // Checked whole at the next open, and set aside if it is.
        std::FILE* marker = std::fopen(MarkerPath(path_).c_str(), "w");
        if (marker != nullptr) std::fclose(marker);
        lastError_.message = Text("历史记录文件已损坏，检查结果没有保存；下次启动时将另存旧文件并重新开始。");
    } else if (kind == ErrorKind::NotSaved) {
        lastError_.message = Text("历史记录没有保存：磁盘已满或无法写入。检查照常进行。");
    } else if (kind == ErrorKind::NotFound) {
        lastError_.message = Text("历史记录中没有这次检查。");
    } else {
        lastError_.message = Text("无法读取历史记录。");
    }
    return false;
}

// All pages of one segment are replaced: the old rows are deleted, then the current pages are
// inserted with positions 1, 2, 3 and so on in their order. Failures are left for the caller to
// report.
bool HistoryStore::SavePages(std::int64_t checkId, const SegmentFinding& finding) {
    Statement remove = Prepare("DELETE FROM pages WHERE check_id = ?1 AND number = ?2");
    if (!remove.Ok()) return false;
    if (remove.Bind(1, checkId).Bind(2, std::int64_t{finding.number}).Step() != SQLITE_DONE) return false;
    std::int64_t position = 0;
    for (const FoundPage& page : finding.similarPages) {
        // Each iteration gets the same cached statement back; the previous iteration's Statement
        // reset it when it went out of scope.
        Statement insert = Prepare(
            "INSERT INTO pages (check_id, number, position, address, url, title, similar, excluded) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        if (!insert.Ok()) return false;
        insert.Bind(1, checkId).Bind(2, std::int64_t{finding.number}).Bind(3, ++position);
        insert.Bind(4, page.address).Bind(5, page.url).Bind(6, page.title);
        insert.Bind(7, std::int64_t{page.similar ? 1 : 0}).Bind(8, std::int64_t{page.excluded ? 1 : 0});
        if (insert.Step() != SQLITE_DONE) return false;
    }
    return true;
}

namespace {

// A finding already stored for the same check and segment number is overwritten, so saving a
// segment again updates it in place instead of failing.
const char* const kUpsertFinding =
    "INSERT INTO findings (check_id, number, text, state, reason, searched_at, reused, page_address) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
    "ON CONFLICT (check_id, number) DO UPDATE SET text = excluded.text, state = excluded.state, "
    "reason = excluded.reason, searched_at = excluded.searched_at, reused = excluded.reused, "
    "page_address = excluded.page_address";

}  // namespace

// The check row, its article, every finding with its pages, and the figures are written in one
// transaction. Any failure returns early, and the transaction's destructor rolls back, so no
// partial check is left behind.
std::optional<std::int64_t> HistoryStore::BeginCheck(const Text& article, const Text& engineHost, const Text& source,
                                                     std::int64_t startedAt,
                                                     const std::vector<SegmentFinding>& findings) {
    Transaction transaction(db_);
    if (transaction.Begun() != SQLITE_OK) return Fail(transaction.Begun(), ErrorKind::NotSaved), std::nullopt;
    std::int64_t id = 0;
    {
        Statement insert = Prepare(
            "INSERT INTO checks (started_at, state, engine_host, source, first_words, segments, owner, engine) "
            "VALUES (?1, 'running', ?2, ?3, ?4, ?5, ?6, ?7)");
        if (!insert.Ok()) return Fail(sqlite3_errcode(db_), ErrorKind::NotSaved), std::nullopt;
        // Kept as a local until the step, because Bind does not copy it.
        const Text firstWords = FirstWords(article);
        insert.Bind(1, startedAt).Bind(2, engineHost).Bind(3, source).Bind(4, firstWords);
        insert.Bind(5, static_cast<std::int64_t>(findings.size()));
        // Read at every check, not once: a forked child is a process of its own.
        const std::string self = ProcessTag(static_cast<long>(getpid()));
        insert.Bind(6, self.c_str());
        const Text engine = EngineOf(engineHost);
        insert.Bind(7, engine);
        const int rc = insert.Step();
        if (rc != SQLITE_DONE) return Fail(rc, ErrorKind::NotSaved), std::nullopt;
        // The rowid of the check just inserted is the id the article, findings and pages refer to.
        id = sqlite3_last_insert_rowid(db_);
    }
    {
        Statement insert = Prepare("INSERT INTO articles (check_id, text) VALUES (?1, ?2)");
        if (!insert.Ok()) return Fail(sqlite3_errcode(db_), ErrorKind::NotSaved), std::nullopt;
        const int rc = insert.Bind(1, id).Bind(2, article).Step();
        if (rc != SQLITE_DONE) return Fail(rc, ErrorKind::NotSaved), std::nullopt;
    }
    for (const SegmentFinding& finding : findings) {
        Statement upsert = Prepare(kUpsertFinding);
        if (!upsert.Ok()) return Fail(sqlite3_errcode(db_), ErrorKind::NotSaved), std::nullopt;
        upsert.Bind(1, id).Bind(2, std::int64_t{finding.number}).Bind(3, finding.text);
        upsert.Bind(4, check::StateName(finding.state)).Bind(5, check::ReasonName(finding.reason));
        upsert.Bind(6, finding.searchedAt).Bind(7, std::int64_t{finding.reused ? 1 : 0});
        upsert.Bind(8, finding.pageAddress);
        const int rc = upsert.Step();
        if (rc != SQLITE_DONE) return Fail(rc, ErrorKind::NotSaved), std::nullopt;
        if (!SavePages(id, finding)) return Fail(sqlite3_errcode(db_), ErrorKind::NotSaved), std::nullopt;
    }
    // The figures are recounted from the stored rows, not taken from the caller.
    if (!UpdateFigures(id)) return Fail(sqlite3_errcode(db_), ErrorKind::NotSaved), std::nullopt;
    const int rc = transaction.Commit();
    if (rc != SQLITE_OK) return Fail(rc, ErrorKind::NotSaved), std::nullopt;
    Succeed();
    return id;
}

// `read` counts similar and original segments, `flagged` counts similar ones, and `similar_pages`
// counts pages that are not excluded across all segments. For example, findings in the states
// similar, original and failed give read 2 and flagged 1.
bool HistoryStore::UpdateFigures(std::int64_t checkId) {
    Statement update = Prepare(
        "UPDATE checks SET "
        "read = (SELECT count(*) FROM findings WHERE check_id = ?1 AND state IN ('similar', 'original')), "
        "flagged = (SELECT count(*) FROM findings WHERE check_id = ?1 AND state = 'similar'), "
        "similar_pages = (SELECT count(*) FROM pages WHERE check_id = ?1 AND excluded = 0) "
        "WHERE id = ?1");
    return update.Ok() && update.Bind(1, checkId).Step() == SQLITE_DONE;
}

// One transaction for the finding, its pages and the figures, so the check's counts always match
// its rows.
bool HistoryStore::SaveFinding(std::int64_t checkId, const SegmentFinding& finding) {
    Transaction transaction(db_);
    if (transaction.Begun() != SQLITE_OK) return Fail(transaction.Begun(), ErrorKind::NotSaved);
    {
        Statement upsert = Prepare(kUpsertFinding);
        if (!upsert.Ok()) return Fail(sqlite3_errcode(db_), ErrorKind::NotSaved);
        upsert.Bind(1, checkId).Bind(2, std::int64_t{finding.number}).Bind(3, finding.text);
        upsert.Bind(4, check::StateName(finding.state)).Bind(5, check::ReasonName(finding.reason));
        upsert.Bind(6, finding.searchedAt).Bind(7, std::int64_t{finding.reused ? 1 : 0});
        upsert.Bind(8, finding.pageAddress);
        const int rc = upsert.Step();
        // A foreign-key failure: the check is not (or no longer) in the store.
        if ((rc & 0xFF) == SQLITE_CONSTRAINT) return Fail(rc, ErrorKind::NotFound);
        if (rc != SQLITE_DONE) return Fail(rc, ErrorKind::NotSaved);
    }
    // Both calls leave their error on the connection, which is read through sqlite3_errcode.
    if (!SavePages(checkId, finding) || !UpdateFigures(checkId)) return Fail(sqlite3_errcode(db_), ErrorKind::NotSaved);
    const int rc = transaction.Commit();
    if (rc != SQLITE_OK) return Fail(rc, ErrorKind::NotSaved);
    Succeed();
    return true;
}

// No row changed means no check has that id. SQLITE_NOTFOUND only selects the message and detail
// text.
bool HistoryStore::FinishCheck(std::int64_t checkId, CheckState state, std::int64_t endedAt) {
    Statement update = Prepare("UPDATE checks SET state = ?2, ended_at = ?3 WHERE id = ?1");
    if (!update.Ok()) return Fail(sqlite3_errcode(db_), ErrorKind::NotSaved);
    const int rc = update.Bind(1, checkId).Bind(2, StateCode(state)).Bind(3, endedAt).Step();
    if (rc != SQLITE_DONE) return Fail(rc, ErrorKind::NotSaved);
    if (sqlite3_changes(db_) == 0) return Fail(SQLITE_NOTFOUND, ErrorKind::NotFound);
    Succeed();
    return true;
}

// The current process takes the check over with a fresh tag, and `ended_at` is reset to 0 while it
// runs again.
bool HistoryStore::ResumeCheck(std::int64_t checkId) {
    Statement update = Prepare("UPDATE checks SET state = 'running', ended_at = 0, owner = ?2 WHERE id = ?1");
    if (!update.Ok()) return Fail(sqlite3_errcode(db_), ErrorKind::NotSaved);
    const std::string self = ProcessTag(static_cast<long>(getpid()));
    const int rc = update.Bind(1, checkId).Bind(2, self.c_str()).Step();
    if (rc != SQLITE_DONE) return Fail(rc, ErrorKind::NotSaved);
    if (sqlite3_changes(db_) == 0) return Fail(SQLITE_NOTFOUND, ErrorKind::NotFound);
    Succeed();
    return true;
}

// Running checks are walked from the newest. The first whose owner process is no longer alive is
// returned, so checks that another live instance is still running are skipped.
std::optional<std::int64_t> HistoryStore::FindUnfinished() {
    Statement select = Prepare("SELECT id, owner FROM checks WHERE state = 'running' ORDER BY started_at DESC, id DESC");
    if (!select.Ok()) return Fail(sqlite3_errcode(db_), ErrorKind::Unavailable), std::nullopt;
    int rc = SQLITE_ROW;
    while ((rc = select.Step()) == SQLITE_ROW) {
        if (!IsRunning(std::string(select.Code(1)))) return Succeed(), select.Int(0);
    }
    if (rc != SQLITE_DONE) return Fail(rc, ErrorKind::Unavailable), std::nullopt;
    Succeed();
    return std::nullopt;
}

// Engines are compared in the form EngineOf gives, so "Host:443" and "host" find the same checks.
std::optional<std::int64_t> HistoryStore::LatestCheckOf(const Text& source, const Text& engineHost) {
    Statement select = Prepare(
        "SELECT id FROM checks WHERE source = ?1 AND engine = ?2 ORDER BY started_at DESC, id DESC LIMIT 1");
    if (!select.Ok()) return Fail(sqlite3_errcode(db_), ErrorKind::Unavailable), std::nullopt;
    const Text engine = EngineOf(engineHost);
    const int rc = select.Bind(1, source).Bind(2, engine).Step();
    if (rc == SQLITE_ROW) return Succeed(), select.Int(0);
    if (rc != SQLITE_DONE) return Fail(rc, ErrorKind::Unavailable), std::nullopt;
    Succeed();
    return std::nullopt;
}

namespace {

// The columns ListChecks and LoadCheck read, in this order.
#define TALLOWIN_CHECK_COLUMNS \
    "id, started_at, ended_at, state, engine_host, source, first_words, segments, read, flagged, similar_pages"

}  // namespace

// The indexes follow TALLOWIN_CHECK_COLUMNS: 0 is id and 10 is similar_pages.
CheckInfo HistoryStore::CheckInfoOf(Statement& select) {
    CheckInfo info;
    info.id = select.Int(0);
    info.startedAt = select.Int(1);
    info.endedAt = select.Int(2);
    info.state = CheckStateOf(select.Code(3));
    info.engineHost = select.Blob(4);
    info.source = select.Blob(5);
    info.firstWords = select.Blob(6);
    info.figures.segments = static_cast<int>(select.Int(7));
    info.figures.read = static_cast<int>(select.Int(8));
    info.figures.flagged = static_cast<int>(select.Int(9));
    info.figures.similarPages = static_cast<int>(select.Int(10));
    return info;
}

// On a failure part way through, the rows read so far are returned together with the recorded
// error.
std::vector<CheckInfo> HistoryStore::ListChecks() {
    std::vector<CheckInfo> checks;
    Statement select = Prepare("SELECT " TALLOWIN_CHECK_COLUMNS " FROM checks ORDER BY started_at DESC, id DESC");
    if (!select.Ok()) return Fail(sqlite3_errcode(db_), ErrorKind::Unavailable), checks;
    int rc = SQLITE_ROW;
    while ((rc = select.Step()) == SQLITE_ROW) checks.push_back(CheckInfoOf(select));
    if (rc != SQLITE_DONE) Fail(rc, ErrorKind::Unavailable);
    else Succeed();
    return checks;
}

// An `onlyNumber` of 0 selects every segment, through the `?2 = 0` test. Errors are not recorded
// here; callers read them from the connection.
std::vector<SegmentFinding> HistoryStore::LoadFindings(std::int64_t checkId, int onlyNumber) {
    std::vector<SegmentFinding> findings;
    {
        Statement select = Prepare(
            "SELECT number, text, state, reason, searched_at, reused, page_address FROM findings "
            "WHERE check_id = ?1 AND (?2 = 0 OR number = ?2) ORDER BY number");
        if (!select.Ok()) return findings;
        select.Bind(1, checkId).Bind(2, std::int64_t{onlyNumber});
        while (select.Step() == SQLITE_ROW) {
            SegmentFinding finding;
            finding.number = static_cast<int>(select.Int(0));
            finding.text = select.Blob(1);
            finding.state = SegmentStateOf(select.Code(2));
            finding.reason = ReasonOf(select.Code(3));
            finding.searchedAt = select.Int(4);
            finding.reused = select.Int(5) != 0;
            finding.pageAddress = select.Blob(6);
            findings.push_back(std::move(finding));
        }
    }
    Statement pages = Prepare(
        "SELECT number, address, url, title, similar, excluded FROM pages "
        "WHERE check_id = ?1 AND (?2 = 0 OR number = ?2) ORDER BY number, position");
    if (!pages.Ok()) return findings;
    pages.Bind(1, checkId).Bind(2, std::int64_t{onlyNumber});
    // Both queries are sorted by number, so `at` only moves forward. For findings 1 and 3, pages
    // of segment 2 are skipped, and pages numbered above 3 end the loop.
    std::size_t at = 0;
    while (pages.Step() == SQLITE_ROW) {
        const int number = static_cast<int>(pages.Int(0));
        while (at < findings.size() && findings[at].number < number) ++at;
        if (at == findings.size()) break;
        if (findings[at].number != number) continue;
        FoundPage page;
        page.address = pages.Blob(1);
        page.url = pages.Blob(2);
        page.title = pages.Blob(3);
        page.similar = pages.Int(4) != 0;
        page.excluded = pages.Int(5) != 0;
        findings[at].similarPages.push_back(std::move(page));
    }
    return findings;
}

// A deferred BEGIN opens a read transaction. Column 11, the article, follows the 11 check columns.
std::optional<StoredCheck> HistoryStore::LoadCheck(std::int64_t checkId) {
    // One read transaction, so the check and its findings agree even while
    // another instance writes.
    if (sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
        return Fail(sqlite3_errcode(db_), ErrorKind::Unavailable), std::nullopt;
    }
    std::optional<StoredCheck> stored;
    int rc = SQLITE_OK;
    {
        Statement select = Prepare("SELECT " TALLOWIN_CHECK_COLUMNS ", (SELECT text FROM articles WHERE check_id = id) "
                                   "FROM checks WHERE id = ?1");
        rc = select.Ok() ? select.Bind(1, checkId).Step() : sqlite3_errcode(db_);
        if (rc == SQLITE_ROW) {
            stored.emplace();
            stored->info = CheckInfoOf(select);
            stored->article = select.Blob(11);
        }
    }
    // LoadFindings does not record its errors, so the connection's error code is read before
    // COMMIT, which would replace it.
    if (stored) stored->findings = LoadFindings(checkId, 0);
    const int readError = sqlite3_errcode(db_);
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Fail(rc, ErrorKind::Unavailable), std::nullopt;
    if (stored && readError != SQLITE_OK && readError != SQLITE_DONE && readError != SQLITE_ROW) {
        return Fail(readError, ErrorKind::Unavailable), std::nullopt;
    }
    // Reached only when the query ran without error but found no row.
    if (!stored) return Fail(SQLITE_NOTFOUND, ErrorKind::NotFound), std::nullopt;
    Succeed();
    return stored;
}

bool HistoryStore::DeleteCheck(std::int64_t checkId) {
    Statement remove = Prepare("DELETE FROM checks WHERE id = ?1");
    if (!remove.Ok()) return Fail(sqlite3_errcode(db_), ErrorKind::NotSaved);
    const int rc = remove.Bind(1, checkId).Step();
    if (rc != SQLITE_DONE) return Fail(rc, ErrorKind::NotSaved);
    // No row deleted means no check has that id.
    if (sqlite3_changes(db_) == 0) return Fail(SQLITE_NOTFOUND, ErrorKind::NotFound);
    Succeed();
    return true;
}

// Child tables are emptied before `checks`, all in one transaction, so the foreign keys hold at
// every step and a failure leaves everything in place.
bool HistoryStore::DeleteAll() {
    Transaction transaction(db_);
    if (transaction.Begun() != SQLITE_OK) return Fail(transaction.Begun(), ErrorKind::NotSaved);
    const int rc = sqlite3_exec(db_, "DELETE FROM pages; DELETE FROM findings; DELETE FROM articles; DELETE FROM checks;",
                                nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return Fail(rc, ErrorKind::NotSaved);
    const int committed = transaction.Commit();
    if (committed != SQLITE_OK) return Fail(committed, ErrorKind::NotSaved);
    Succeed();
    return true;
}

// Finds the newest finding with exactly this text, searched no earlier than `notBefore`, in the
// similar or original state, by the same engine. It then loads that finding again with its pages.
std::optional<SegmentFinding> HistoryStore::FreshestFinding(const Text& segment, std::int64_t notBefore,
                                                            const Text& engineHost) {
    std::int64_t checkId = 0;
    int number = 0;
    {
        Statement select = Prepare(
            "SELECT f.check_id, f.number FROM findings AS f JOIN checks AS c ON c.id = f.check_id "
            "WHERE f.text = ?1 AND f.searched_at >= ?2 AND f.state IN ('similar', 'original') AND c.engine = ?3 "
            "ORDER BY f.searched_at DESC LIMIT 1");
        if (!select.Ok()) return Fail(sqlite3_errcode(db_), ErrorKind::Unavailable), std::nullopt;
        const Text engine = EngineOf(engineHost);
        const int rc = select.Bind(1, segment).Bind(2, notBefore).Bind(3, engine).Step();
        if (rc == SQLITE_DONE) return Succeed(), std::nullopt;
        if (rc != SQLITE_ROW) return Fail(rc, ErrorKind::Unavailable), std::nullopt;
        checkId = select.Int(0);
        number = static_cast<int>(select.Int(1));
    }
    std::vector<SegmentFinding> found = LoadFindings(checkId, number);
    // The row was found a moment ago, so an empty result means the second read failed.
    if (found.empty()) return Fail(sqlite3_errcode(db_), ErrorKind::Unavailable), std::nullopt;
    Succeed();
    return std::move(found.front());
}

}  // namespace tallowin::history
