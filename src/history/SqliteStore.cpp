// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/SqliteStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <system_error>
#include <utility>

#include "common/U8.h"
#include "history/Schema.h"
#include "platform/ProcessIdentity.h"
#include "support/CodePages.h"

namespace tallowin::history {

using check::FailReason;
using check::FoundPage;
using check::SegmentFinding;
using check::SegmentState;
using common::Text;
using common::U8;

namespace {

namespace fs = std::filesystem;

// How long a write waits for another instance's transaction to end.
constexpr int kBusyTimeoutMs = 5000;

// SQLite extended result codes keep the primary code in the low 8 bits, so masking makes every
// corruption variant count as damage too. Only corruption or "not a database" counts. Busy, I/O or
// full-disk errors do not, so Open reports those as unavailable and never sets the file aside for
// them.
bool IsDamage(int code) {
    const int primary = code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Where a damage marker lies: found while working, checked whole at the next open.
std::string MarkerPath(const std::string& path) { return path + ".damaged"; }

// Renames a damaged file (and the WAL beside it, which may hold its newest
// pages) to a free name of "<path>.damaged-<time>"; that name, or empty.
std::string SetAside(const std::string& path) {
    // The stamp runs from year down to second, with one dash between date and time. That is 15
    // characters, so the 32-byte buffer leaves room for the terminator.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::array<char, 32> stamp{};
    std::strftime(stamp.data(), stamp.size(), "%Y%m%d-%H%M%S", &local);
    std::string target = path + ".damaged-" + stamp.data();
    std::error_code ec;
    // Two set-asides in the same second would collide, so "-2", "-3" and so on are appended until
    // a name is free. An error from exists leaves it false and ends the search.
    for (int n = 2; fs::exists(target, ec); ++n) target = path + ".damaged-" + stamp.data() + "-" + std::to_string(n);
    // Only this rename decides success. An empty return tells Open the file is still in place, so
    // it must not start a new history over it.
    fs::rename(path, target, ec);
    if (ec) return {};
    // Errors here are ignored because most files have no WAL beside them. The shared-memory index
    // is removed rather than moved: SQLite rebuilds it from the WAL.
    fs::rename(path + "-wal", target + "-wal", ec);
    fs::remove(path + "-shm", ec);
    return target;
}

// One statement of its own, finalised when it goes.
struct OneStatement {
    // A failed prepare leaves stmt null and keeps the error in code, so Step returns that error.
    // Finalising a null statement does nothing.
    OneStatement(sqlite3* db, const char* sql) { code = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
    ~OneStatement() { sqlite3_finalize(stmt); }
    OneStatement(const OneStatement&) = delete;
    OneStatement& operator=(const OneStatement&) = delete;
    // SQLITE_ROW, SQLITE_DONE or the error.
    int Step() { return code == SQLITE_OK ? sqlite3_step(stmt) : code; }

    sqlite3_stmt* stmt = nullptr;
    int code = SQLITE_OK;
};

// Reads the schema version, touching the file's header and its schema page;
// a damaged file fails here with SQLITE_CORRUPT or SQLITE_NOTADB.
int ReadVersion(sqlite3* db, int& version) {
    {
        OneStatement read(db, "PRAGMA user_version");
        const int rc = read.Step();
        // Any non-row result, including SQLITE_CORRUPT or SQLITE_NOTADB, goes back unchanged so
        // that Open can test it with IsDamage.
        if (rc != SQLITE_ROW) return rc;
        version = sqlite3_column_int(read.stmt, 0);
    }
    // No program of ours writes one: the file is not a history we can read or migrate.
    if (version < 0) return SQLITE_NOTADB;
    // Counting the schema forces SQLite to read and parse the schema page. A file with a sound
    // header but a broken schema therefore fails at open, not at its first write.
    return sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
}

// The whole file read through: SQLITE_CORRUPT unless every page is sound.
int CheckWhole(sqlite3* db) {
    // integrity_check(1) stops at the first problem and returns one row: "ok" or that problem. It
    // reads every page, so Open runs it only when a damage marker exists.
    OneStatement check(db, "PRAGMA integrity_check(1)");
    const int rc = check.Step();
    if (rc != SQLITE_ROW) return rc;
    const auto* answer = reinterpret_cast<const char*>(sqlite3_column_text(check.stmt, 0));
    // A null answer is treated as damage, just like any answer other than "ok".
    return answer != nullptr && std::string_view(answer) == "ok" ? SQLITE_OK : SQLITE_CORRUPT;
}

// Puts the file in WAL mode. The switch needs the file to itself and SQLite
// does not wait on the busy timeout for it, so two instances opening a new
// file at once would fail here: wait for the other one, as a write would.
int UseWal(sqlite3* db) {
    // The deadline is fixed once, so all retries together wait at most kBusyTimeoutMs (5000 ms).
    // At 10 ms per sleep that is roughly 500 tries.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (;;) {
        // The temporary statement is prepared anew on each try and finalised at the end of this
        // full expression.
        const int rc = OneStatement(db, "PRAGMA journal_mode=WAL").Step();
        if (rc == SQLITE_ROW) return SQLITE_OK;
        // Masked so that extended busy codes also retry. Any other error, or a busy after the
        // deadline, returns at once.
        if ((rc & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline) return rc;
        sqlite3_sleep(10);
    }
}

// utf8_of_gbk(x): the migration's reading of the GBK texts the first schema kept.
void Utf8OfGbk(sqlite3_context* context, int, sqlite3_value** values) {
    // The argument is read as a blob so its raw bytes are converted whatever type the column
    // holds. A NULL or zero-length value has no data pointer and becomes empty text, not NULL.
    const auto* data = static_cast<const char*>(sqlite3_value_blob(values[0]));
    const int size = sqlite3_value_bytes(values[0]);
    const std::string text =
        data == nullptr ? std::string()
                        : support::GbkToUtf8(Text(std::string_view(data, static_cast<std::size_t>(size)))).Bytes();
    // SQLITE_TRANSIENT makes SQLite copy the bytes before text is destroyed at the end of this
    // function.
    sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// The detail names both versions: a file at 5 read by a program knowing 4 gives "<path>: schema
// version 5, this program knows up to 4". Open returns this with no store, so nothing is written
// to the newer file.
StoreError NewerVersion(const std::string& path, int version) {
    return {ErrorKind::NewerVersion,
            U8(u8"历史记录由更新版本的程序写入，本版本不能使用它；本次检查不会保存。"),
            path + ": schema version " + std::to_string(version) + ", this program knows up to " +
                std::to_string(kSchemaVersion)};
}

}  // namespace

// Deleters for the owning pointers: the connection is closed, and each cached statement is
// finalised.
void SqliteStore::CloseConnection::operator()(sqlite3* db) const { sqlite3_close(db); }
void SqliteStore::Finalize::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

// The XDG data directory is used first, but only when it is an absolute path; next comes
// "$HOME/.local/share". Relative values are ignored. When neither applies, the result is empty and
// Open reports "no path".
std::string DefaultHistoryPath() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') return std::string(data) + "/tallowin/history.sqlite3";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/share/tallowin/history.sqlite3";
    return {};
}

// A statement of the cache, bound and stepped by its user and reset when it
// goes out of scope. Bound values are copied: they may be temporaries.
class SqliteStore::Statement {
public:
    // Does not own the statement; the cache in SqliteStore keeps it. A null pointer stands for a
    // failed prepare.
    explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
    // Resetting returns the cached statement to its start, so the next Prepare of the same SQL
    // gets it fresh, not mid-result. Clearing the bindings keeps a parameter the next user leaves
    // unbound from holding this user's value.
    ~Statement() {
        if (stmt_ != nullptr) {
            sqlite3_reset(stmt_);
            sqlite3_clear_bindings(stmt_);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    // The moved-from object gets null, so only one destructor resets the statement when Prepare
    // returns by value.
    Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}
    Statement& operator=(Statement&&) = delete;

    bool Ok() const { return stmt_ != nullptr; }
    // Each Bind returns *this so calls chain. On an empty Statement they do nothing.
    Statement& Bind(int index, std::int64_t value) {
        if (stmt_ != nullptr) sqlite3_bind_int64(stmt_, index, value);
        return *this;
    }
    // The check's own GBK bytes, kept as they are.
    Statement& Bind(int index, const Text& bytes) {
        // Kept as a blob so the bytes are never converted: lookups such as findings.text = ?1
        // compare the same GBK bytes exactly.
        if (stmt_ != nullptr) sqlite3_bind_blob(stmt_, index, bytes.Bytes().data(), static_cast<int>(bytes.Bytes().size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Bind(int index, std::string_view text) {
        // An empty view may have no data at all: still text, never NULL.
        if (stmt_ != nullptr)
            sqlite3_bind_text(stmt_, index, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Bind(int index, const char* text) { return Bind(index, std::string_view(text)); }
    // SQLITE_MISUSE from an empty Statement fails each caller's "rc != SQLITE_DONE" test. A failed
    // prepare therefore ends up in Failure like any other error.
    int Step() { return stmt_ != nullptr ? sqlite3_step(stmt_) : SQLITE_MISUSE; }
    // Valid only after Step returned SQLITE_ROW; a NULL column reads as 0.
    std::int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
    Text Blob(int column) const {
        const void* data = sqlite3_column_blob(stmt_, column);
        const int size = sqlite3_column_bytes(stmt_, column);
        // A NULL column and an empty blob both give an empty Text.
        return data == nullptr ? Text() : Text(std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(size)));
    }
    // The view points into SQLite's own buffer. It must be copied before the next Step, or before
    // the Statement is reset when it goes out of scope.
    std::string_view String(int column) const {
        const unsigned char* data = sqlite3_column_text(stmt_, column);
        return data == nullptr ? std::string_view()
                               : std::string_view(reinterpret_cast<const char*>(data),
                                                  static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
    }

private:
    sqlite3_stmt* stmt_;
};

// A write (BEGIN IMMEDIATE: takes the write lock at once, so two instances
// queue on the busy timeout instead of failing on a lock upgrade) or a read,
// which sees one state of the file throughout. Rolled back unless committed.
class SqliteStore::Transaction {
public:
    enum Kind { Write, Read };
    Transaction(sqlite3* db, Kind kind) : db_(db) {
        // rc_ holds BEGIN's result. If BEGIN failed, no transaction exists and the destructor does
        // not roll back.
        rc_ = sqlite3_exec(db_, kind == Write ? "BEGIN IMMEDIATE" : "BEGIN", nullptr, nullptr, nullptr);
    }
    ~Transaction() {
        // Every early return in a write method passes through here, so a half-done write never
        // reaches the file.
        if (rc_ == SQLITE_OK && !done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    int Begun() const { return rc_; }
    // done_ is set only on a successful COMMIT. A COMMIT that fails, for example on busy, is still
    // rolled back by the destructor.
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

// Takes ownership of the open connection.
SqliteStore::SqliteStore(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}

SqliteStore::~SqliteStore() = default;

SqliteStore::Opened SqliteStore::Open(const std::string& path) {
    Opened opened;
    std::unique_ptr<sqlite3, CloseConnection> db;
    // Drops any store and replaces the notice, including a Damaged one from a first attempt. The
    // connection in db closes when Open returns.
    const auto unavailable = [&](const std::string& why) {
        opened.store.reset();
        opened.notice = {ErrorKind::Unavailable, U8(u8"无法打开历史记录，本次检查不会保存。"), path + ": " + why};
        return std::move(opened);
    };
    if (path.empty()) return unavailable("no path");
    std::error_code ec;
    const fs::path folder = fs::path(path).parent_path();
    // Errors are ignored: a missing folder makes the open below fail. The file is then created
    // 0600 only if it does not exist (O_EXCL), so an existing file's mode is left alone and a
    // symbolic link at path is not followed.
    if (!folder.empty()) fs::create_directories(folder, ec);

    // What the user checked is theirs alone; SQLite gives the -wal and -shm
    // files the mode of the database file.
    if (const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600); fd >= 0)
        ::close(fd);
    int version = 0;
    // At most two attempts: a damaged file is set aside once and a fresh one opened in its place.
    for (int attempt = 0;; ++attempt) {
        sqlite3* raw = nullptr;
        int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        db.reset(raw);
        if (rc != SQLITE_OK) return unavailable(raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
        sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
        rc = ReadVersion(db.get(), version);
        // A marker left by Failure means damage was seen while working, so the whole file is
        // checked before use.
        if (rc == SQLITE_OK && fs::exists(MarkerPath(path), ec)) rc = CheckWhole(db.get());
        if (rc == SQLITE_OK) break;
        // Errors other than damage, or damage again on the fresh file, give up with the store
        // unavailable.
        if (!IsDamage(rc) || attempt > 0) return unavailable(sqlite3_errmsg(db.get()));
        // A negative version gives SQLITE_NOTADB from ReadVersion without any SQLite error, so the
        // reason is worded here.
        const std::string reason = version < 0 ? "a negative schema version" : sqlite3_errmsg(db.get());
        // The connection is closed before the rename, so no handle of this process is left on the
        // file being moved.
        db.reset();
        const std::string setAsideAs = SetAside(path);
        if (setAsideAs.empty()) return unavailable(reason + "; could not be set aside");
        // The loop then opens path again, and SQLite creates a new, empty history there.
        opened.notice = {ErrorKind::Damaged,
                         U8(u8"历史记录文件已损坏，已另存为“") + fs::path(setAsideAs).filename().string() +
                             U8(u8"”，并开始了新的历史记录。"),
                         path + ": " + reason + "; kept as " + setAsideAs};
    }
    // Reached only after the file read through, so any marker is stale.
    fs::remove(MarkerPath(path), ec);

    // Checked before anything is written: even switching to WAL writes the header.
    if (version > kSchemaVersion) {
        // Returns with no store; db's deleter closes the connection without writing.
        opened.notice = NewerVersion(path, version);
        return opened;
    }
    // WAL: readers never wait for the writer, and a commit is one append.
    // synchronous=NORMAL keeps every commit through a crash or a kill of the
    // process; a power cut may lose the last few, never the file.
    const char* setup = "PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON; PRAGMA secure_delete=ON;";
    // foreign_keys is per connection and must be set on each open; with it, a finding for a
    // missing check fails with a constraint error. secure_delete overwrites deleted content.
    // utf8_of_gbk is registered before the migrations because they call it.
    if (UseWal(db.get()) != SQLITE_OK || sqlite3_exec(db.get(), setup, nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_create_function(db.get(), "utf8_of_gbk", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                Utf8OfGbk, nullptr, nullptr) != SQLITE_OK) {
        return unavailable(sqlite3_errmsg(db.get()));
    }

    // A new file reads version 0, so it runs every migration from the first.
    if (version < kSchemaVersion) {
        // The write lock makes two instances migrate one after the other.
        Transaction transaction(db.get(), Transaction::Write);
        if (transaction.Begun() != SQLITE_OK) return unavailable(sqlite3_errmsg(db.get()));
        // Read again under the write lock: another instance may have migrated meanwhile.
        if (ReadVersion(db.get(), version) != SQLITE_OK) return unavailable(sqlite3_errmsg(db.get()));
        // Another instance may have moved the file past this program while this one waited for the
        // lock.
        if (version > kSchemaVersion) {
            opened.notice = NewerVersion(path, version);
            return opened;
        }
        // kMigrations[k] takes version k to k+1. A file at 1 with kSchemaVersion 3 runs entries 1
        // and 2.
        for (int step = version; step < kSchemaVersion; ++step) {
            if (sqlite3_exec(db.get(), kMigrations[static_cast<std::size_t>(step)], nullptr, nullptr, nullptr) !=
                SQLITE_OK) {
                return unavailable(sqlite3_errmsg(db.get()));
            }
        }
        // The version is written in the same transaction as the migrations, so both commit
        // together or both roll back.
        const std::string setVersion = "PRAGMA user_version=" + std::to_string(kSchemaVersion);
        if (sqlite3_exec(db.get(), setVersion.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK ||
            transaction.Commit() != SQLITE_OK) {
            return unavailable(sqlite3_errmsg(db.get()));
        }
    }
    // release hands the connection to the store's own owner, so db no longer closes it.
    opened.store.reset(new SqliteStore(db.release(), path));
    return opened;
}

// Each SQL text is prepared once and then reused from statements_; PERSISTENT tells SQLite the
// statement is long-lived. One SQL must not be used by two live Statements at once, since both
// would wrap the same handle.
SqliteStore::Statement SqliteStore::Prepare(const char* sql) {
    auto found = statements_.find(sql);
    if (found != statements_.end()) return Statement(found->second.get());
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v3(db_.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    std::unique_ptr<sqlite3_stmt, Finalize> prepared(raw);
    // A failed prepare is not cached, so the next call tries again; the empty Statement turns into
    // SQLITE_MISUSE at Step.
    if (rc != SQLITE_OK) return Statement(nullptr);
    return Statement(statements_.emplace(sql, std::move(prepared)).first->second.get());
}

// The detail joins the path, the connection's latest message and the text of code.
StoreError SqliteStore::Failure(int code, ErrorKind kind) {
    std::string detail = path_ + ": " + sqlite3_errmsg(db_.get()) + " (" + sqlite3_errstr(code) + ")";
    if (IsDamage(code)) {
        // Checked whole at the next open, and set aside if it is.
        std::ofstream marker(MarkerPath(path_));
        return {kind, U8(u8"历史记录文件已损坏，检查结果没有保存；下次启动时将另存旧文件并重新开始。"),
                std::move(detail)};
    }
    switch (kind) {
        case ErrorKind::NotSaved: return NotSaved(std::move(detail));
        case ErrorKind::NotFound: return NotFound(std::move(detail));
        // Kinds other than NotSaved and NotFound are reported as Unavailable.
        default: return Unavailable(std::move(detail));
    }
}

// Has no transaction of its own: BeginCheck and SaveFinding wrap it, so a failure part way is
// rolled back. The finding row is upserted, then its pages and searches are replaced whole.
Result<void> SqliteStore::UpsertFinding(CheckId check, const SegmentFinding& finding) {
    {
        Statement upsert = Prepare(
            "INSERT INTO findings (check_id, number, text, state, reason, searched_at, reused, page_address) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
            "ON CONFLICT (check_id, number) DO UPDATE SET text = excluded.text, state = excluded.state, "
            "reason = excluded.reason, searched_at = excluded.searched_at, reused = excluded.reused, "
            "page_address = excluded.page_address");
        upsert.Bind(1, check).Bind(2, std::int64_t{finding.number}).Bind(3, finding.text);
        upsert.Bind(4, check::StateName(finding.state)).Bind(5, check::ReasonName(finding.reason));
        upsert.Bind(6, finding.searchedAt).Bind(7, std::int64_t{finding.reused ? 1 : 0});
        upsert.Bind(8, finding.pageAddress);
        const int rc = upsert.Step();
        // A foreign-key failure: the check is not (or no longer) in the store.
        if ((rc & 0xFF) == SQLITE_CONSTRAINT) return Failure(rc, ErrorKind::NotFound);
        if (rc != SQLITE_DONE) return Failure(rc, ErrorKind::NotSaved);
    }
    {
        // Deleting before inserting makes the stored pages match similarPages exactly, even when
        // the new list is shorter.
        Statement remove = Prepare("DELETE FROM pages WHERE check_id = ?1 AND number = ?2");
        const int rc = remove.Bind(1, check).Bind(2, std::int64_t{finding.number}).Step();
        if (rc != SQLITE_DONE) return Failure(rc, ErrorKind::NotSaved);
    }
    std::int64_t position = 0;
    for (const FoundPage& page : finding.similarPages) {
        Statement insert = Prepare(
            "INSERT INTO pages (check_id, number, position, address, url, title, similar, excluded, engine) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
        // Positions run 1, 2, 3… in list order; LoadFindings orders by them to rebuild the list.
        // The cached statement is reset as each iteration ends.
        insert.Bind(1, check).Bind(2, std::int64_t{finding.number}).Bind(3, ++position);
        insert.Bind(4, page.address).Bind(5, page.url).Bind(6, page.title);
        insert.Bind(7, std::int64_t{page.similar ? 1 : 0}).Bind(8, std::int64_t{page.excluded ? 1 : 0});
        insert.Bind(9, std::string_view(page.engine));
        const int rc = insert.Step();
        if (rc != SQLITE_DONE) return Failure(rc, ErrorKind::NotSaved);
    }
    {
        Statement remove = Prepare("DELETE FROM searches WHERE check_id = ?1 AND number = ?2");
        const int rc = remove.Bind(1, check).Bind(2, std::int64_t{finding.number}).Step();
        if (rc != SQLITE_DONE) return Failure(rc, ErrorKind::NotSaved);
    }
    position = 0;
    for (const check::EngineSearch& search : finding.searches) {
        Statement insert = Prepare(
            "INSERT INTO searches (check_id, number, position, engine, host, state, reason, page_address, "
            "searched_at, reused) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
        insert.Bind(1, check).Bind(2, std::int64_t{finding.number}).Bind(3, ++position);
        // The host is stored as EngineOf(host): the same form FreshestFinding binds for s.host.
        insert.Bind(4, std::string_view(search.engine)).Bind(5, EngineOf(search.host));
        insert.Bind(6, check::StateName(search.state)).Bind(7, check::ReasonName(search.reason));
        insert.Bind(8, search.pageAddress).Bind(9, search.searchedAt).Bind(10, std::int64_t{search.reused ? 1 : 0});
        const int rc = insert.Step();
        if (rc != SQLITE_DONE) return Failure(rc, ErrorKind::NotSaved);
    }
    return {};
}

// Recomputes a check's three totals from its rows. read counts segments in state similar or
// original; flagged counts only similar; similar_pages counts distinct (segment, page) pairs among
// pages not excluded.
Result<void> SqliteStore::UpdateFigures(CheckId check) {
    Statement update = Prepare(
        "UPDATE checks SET "
        "read = (SELECT count(*) FROM findings WHERE check_id = ?1 AND state IN ('similar', 'original')), "
        "flagged = (SELECT count(*) FROM findings WHERE check_id = ?1 AND state = 'similar'), "
        // A page two engines found for a segment is one, as the window counts
        // it: by its real address, else the engine's, without a fragment (in
        // bytes: the addresses are GBK BLOBs).
        "similar_pages = (SELECT count(*) FROM (SELECT DISTINCT number, "
        "CASE WHEN instr(key, x'23') > 0 THEN substr(key, 1, instr(key, x'23') - 1) ELSE key END "
        "FROM (SELECT number, CASE WHEN length(url) > 0 THEN url ELSE address END AS key FROM pages "
        "WHERE check_id = ?1 AND excluded = 0))) "
        "WHERE id = ?1");
    // Example: segment 3 has "A#1" from one engine and "A#2" from another; both cut to "A" and
    // count once. The same "A" under segment 4 counts again, since DISTINCT is on the number and
    // the key together.
    const int rc = update.Bind(1, check).Step();
    if (rc != SQLITE_DONE) return Failure(rc, ErrorKind::NotSaved);
    return {};
}

// One write transaction holds the checks row (state running, owned by this process), the article,
// every finding and the totals. Any failure rolls all of it back, so no half-written check is ever
// seen.
Result<CheckId> SqliteStore::BeginCheck(const NewCheck& check, const std::vector<SegmentFinding>& findings) {
    Transaction transaction(db_.get(), Transaction::Write);
    if (transaction.Begun() != SQLITE_OK) return Failure(transaction.Begun(), ErrorKind::NotSaved);
    CheckId id = 0;
    {
        Statement insert = Prepare(
            "INSERT INTO checks (started_at, state, engine_host, source, first_words, segments, owner, engine) "
            "VALUES (?1, 'running', ?2, ?3, ?4, ?5, ?6, ?7)");
        insert.Bind(1, check.startedAt).Bind(2, check.engineHost).Bind(3, check.source);
        // segments is the number of findings passed in.
        insert.Bind(4, FirstWords(check.article)).Bind(5, static_cast<std::int64_t>(findings.size()));
        insert.Bind(6, platform::OwnProcessTag()).Bind(7, EngineOf(check.engineHost));
        const int rc = insert.Step();
        if (rc != SQLITE_DONE) return Failure(rc, ErrorKind::NotSaved);
        // Read at once, before any other insert on this connection replaces the last rowid.
        id = sqlite3_last_insert_rowid(db_.get());
    }
    {
        Statement insert = Prepare("INSERT INTO articles (check_id, text) VALUES (?1, ?2)");
        const int rc = insert.Bind(1, id).Bind(2, std::string_view(check.article)).Step();
        if (rc != SQLITE_DONE) return Failure(rc, ErrorKind::NotSaved);
    }
    for (const SegmentFinding& finding : findings) {
        if (Result<void> saved = UpsertFinding(id, finding); !saved) return saved.Error();
    }
    if (Result<void> counted = UpdateFigures(id); !counted) return counted.Error();
    const int rc = transaction.Commit();
    if (rc != SQLITE_OK) return Failure(rc, ErrorKind::NotSaved);
    return id;
}

// Saves one segment and recomputes the totals. Any stored sources report no longer matches the
// changed findings and is dropped, so LoadSources then finds none.
Result<void> SqliteStore::SaveFinding(CheckId check, const SegmentFinding& finding) {
    Transaction transaction(db_.get(), Transaction::Write);
    if (transaction.Begun() != SQLITE_OK) return Failure(transaction.Begun(), ErrorKind::NotSaved);
    if (Result<void> saved = UpsertFinding(check, finding); !saved) return saved;
    {
        Statement remove = Prepare("DELETE FROM verifications WHERE check_id = ?1");
        const int rc = remove.Bind(1, check).Step();
        if (rc != SQLITE_DONE) return Failure(rc, ErrorKind::NotSaved);
    }
    if (Result<void> counted = UpdateFigures(check); !counted) return counted;
    const int rc = transaction.Commit();
    if (rc != SQLITE_OK) return Failure(rc, ErrorKind::NotSaved);
    return {};
}

// Replaces the check's sources report: the verification row, then each source with its passages,
// all in one transaction.
Result<void> SqliteStore::SaveSources(CheckId check, const sources::SourcesReport& report) {
    Transaction transaction(db_.get(), Transaction::Write);
    if (transaction.Begun() != SQLITE_OK) return Failure(transaction.Begun(), ErrorKind::NotSaved);
    {
        Statement remove = Prepare("DELETE FROM verifications WHERE check_id = ?1");
        const int rc = remove.Bind(1, check).Step();
        if (rc != SQLITE_DONE) return Failure(rc, ErrorKind::NotSaved);
    }
    {
        Statement insert = Prepare(
            "INSERT INTO verifications (check_id, article, article_chars, minimum_run, stopped) "
            "VALUES (?1, ?2, ?3, ?4, ?5)");
        insert.Bind(1, check).Bind(2, std::string_view(report.article)).Bind(3, std::int64_t{report.articleChars});
        insert.Bind(4, std::int64_t{report.minimumRun}).Bind(5, std::int64_t{report.stopped ? 1 : 0});
        const int rc = insert.Step();
        // A constraint failure here means the check is not in the store.
        if ((rc & 0xFF) == SQLITE_CONSTRAINT) return Failure(rc, ErrorKind::NotFound);
        if (rc != SQLITE_DONE) return Failure(rc, ErrorKind::NotSaved);
    }
    std::int64_t position = 0;
    // Source positions run from 1; passages point to their source by this number, and LoadSources
    // maps them back by it.
    for (const sources::SourceResult& r : report.sources) {
        ++position;
        // The lists are stored as text and read back with NumbersOf and WordsOf.
        const std::string segments = NumberList(r.candidate.segments);
        const std::string engines = WordList(r.candidate.engines);
        // The text proves the passages; a page without one proves nothing and is not kept.
        const std::string_view text = r.match.passages.empty() ? std::string_view() : std::string_view(r.page.text);
        Statement insert = Prepare(
            "INSERT INTO sources (check_id, position, address, url, result_title, segments, final_url, state, "
            "reason, status, title, via_browser, excluded_site, matched_chars, covered, text, engines) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)");
        insert.Bind(1, check).Bind(2, position).Bind(3, std::string_view(r.candidate.address));
        insert.Bind(4, std::string_view(r.candidate.url)).Bind(5, std::string_view(r.candidate.title));
        insert.Bind(6, std::string_view(segments)).Bind(7, std::string_view(r.page.finalUrl));
        insert.Bind(8, sources::FetchStateName(r.page.state)).Bind(9, std::string_view(r.page.reason));
        insert.Bind(10, std::int64_t{r.page.status}).Bind(11, std::string_view(r.page.title));
        insert.Bind(12, std::int64_t{r.viaBrowser ? 1 : 0}).Bind(13, std::int64_t{r.excludedSite ? 1 : 0});
        // Covered ranges are read back with CoveredFromRanges, but only for fetched pages.
        insert.Bind(14, std::int64_t{r.match.matchedChars}).Bind(15, CoveredRanges(r.match.covered));
        insert.Bind(16, text).Bind(17, std::string_view(engines));
        int rc = insert.Step();
        if (rc != SQLITE_DONE) return Failure(rc, ErrorKind::NotSaved);
        std::int64_t at = 0;
        for (const sources::Passage& p : r.match.passages) {
            Statement passage = Prepare(
                "INSERT INTO passages (check_id, source, position, article_offset, article_length, page_offset, "
                "page_length, chars, article_index, page_index) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
            // Passage positions restart at 1 for each source.
            passage.Bind(1, check).Bind(2, position).Bind(3, ++at).Bind(4, std::int64_t{p.articleOffset});
            passage.Bind(5, std::int64_t{p.articleLength}).Bind(6, std::int64_t{p.pageOffset});
            passage.Bind(7, std::int64_t{p.pageLength}).Bind(8, std::int64_t{p.chars});
            passage.Bind(9, std::int64_t{p.articleIndex}).Bind(10, std::int64_t{p.pageIndex});
            rc = passage.Step();
            if (rc != SQLITE_DONE) return Failure(rc, ErrorKind::NotSaved);
        }
    }
    const int rc = transaction.Commit();
    if (rc != SQLITE_OK) return Failure(rc, ErrorKind::NotSaved);
    return {};
}

// A single statement in autocommit. sqlite3_changes reports the update just stepped, and 0 rows
// changed means no such check.
Result<void> SqliteStore::FinishCheck(CheckId check, CheckState state, std::int64_t endedAt) {
    Statement update = Prepare("UPDATE checks SET state = ?2, ended_at = ?3 WHERE id = ?1");
    const int rc = update.Bind(1, check).Bind(2, CheckStateCode(state)).Bind(3, endedAt).Step();
    if (rc != SQLITE_DONE) return Failure(rc, ErrorKind::NotSaved);
    if (sqlite3_changes(db_.get()) == 0) return Failure(SQLITE_NOTFOUND, ErrorKind::NotFound);
    return {};
}

// Marks the check running again under this process's tag, so FindUnfinished in other instances
// sees a live owner and skips it.
Result<void> SqliteStore::ResumeCheck(CheckId check) {
    Statement update = Prepare("UPDATE checks SET state = 'running', ended_at = 0, owner = ?2 WHERE id = ?1");
    const int rc = update.Bind(1, check).Bind(2, platform::OwnProcessTag()).Step();
    if (rc != SQLITE_DONE) return Failure(rc, ErrorKind::NotSaved);
    if (sqlite3_changes(db_.get()) == 0) return Failure(SQLITE_NOTFOUND, ErrorKind::NotFound);
    return {};
}

// Scans running checks newest first and returns the first whose owner process is no longer
// running, which is a check left unfinished. Checks held by live instances are skipped.
Result<std::optional<CheckId>> SqliteStore::FindUnfinished() {
    Statement select = Prepare("SELECT id, owner FROM checks WHERE state = 'running' ORDER BY started_at DESC, id DESC");
    int rc = SQLITE_ROW;
    while ((rc = select.Step()) == SQLITE_ROW) {
        // The owner is copied to a string before the call, as the view lasts only until the next
        // Step.
        if (!platform::IsProcessRunning(std::string(select.String(1)))) return std::optional<CheckId>(select.Int(0));
    }
    if (rc != SQLITE_DONE) return Failure(rc, ErrorKind::Unavailable);
    return std::optional<CheckId>();
}

// The engine is matched by its EngineOf name; equal start times are broken by the higher id.
Result<std::optional<CheckId>> SqliteStore::LatestCheckOf(std::string_view source, std::string_view engineHost) {
    Statement select = Prepare(
        "SELECT id FROM checks WHERE source = ?1 AND engine = ?2 ORDER BY started_at DESC, id DESC LIMIT 1");
    const int rc = select.Bind(1, source).Bind(2, EngineOf(engineHost)).Step();
    if (rc == SQLITE_ROW) return std::optional<CheckId>(select.Int(0));
    if (rc != SQLITE_DONE) return Failure(rc, ErrorKind::Unavailable);
    return std::optional<CheckId>();
}

namespace {

// The columns ListChecks and LoadCheck read, in this order.
#define TALLOWIN_CHECK_COLUMNS \
    "id, started_at, ended_at, state, engine_host, source, first_words, segments, read, flagged, similar_pages"

// A template so it can take the private Statement type. Column indices follow
// TALLOWIN_CHECK_COLUMNS, 0 to 10.
template <typename Row>
CheckInfo CheckInfoOf(const Row& select) {
    CheckInfo info;
    info.id = select.Int(0);
    info.startedAt = select.Int(1);
    info.endedAt = select.Int(2);
    info.state = CheckStateOf(select.String(3));
    info.engineHost = select.String(4);
    info.source = select.String(5);
    info.firstWords = select.String(6);
    info.figures.segments = static_cast<int>(select.Int(7));
    info.figures.read = static_cast<int>(select.Int(8));
    info.figures.flagged = static_cast<int>(select.Int(9));
    info.figures.similarPages = static_cast<int>(select.Int(10));
    return info;
}

}  // namespace

Result<std::vector<CheckInfo>> SqliteStore::ListChecks(Whose) {
    std::vector<CheckInfo> checks;
    // Newest first, with ties broken by the higher id.
    Statement select = Prepare("SELECT " TALLOWIN_CHECK_COLUMNS " FROM checks ORDER BY started_at DESC, id DESC");
    int rc = SQLITE_ROW;
    while ((rc = select.Step()) == SQLITE_ROW) checks.push_back(CheckInfoOf(select));
    if (rc != SQLITE_DONE) return Failure(rc, ErrorKind::Unavailable);
    return checks;
}

// onlyNumber 0 loads every segment; any other value loads that segment alone. Three queries, each
// ordered by segment number, are merged with a cursor that only moves forward.
Result<std::vector<SegmentFinding>> SqliteStore::LoadFindings(CheckId check, int onlyNumber) {
    std::vector<SegmentFinding> findings;
    {
        Statement select = Prepare(
            "SELECT number, text, state, reason, searched_at, reused, page_address FROM findings "
            "WHERE check_id = ?1 AND (?2 = 0 OR number = ?2) ORDER BY number");
        // "?2 = 0 OR number = ?2" lets one cached statement serve both uses.
        select.Bind(1, check).Bind(2, std::int64_t{onlyNumber});
        int rc = SQLITE_ROW;
        while ((rc = select.Step()) == SQLITE_ROW) {
            SegmentFinding finding;
            finding.number = static_cast<int>(select.Int(0));
            finding.text = select.Blob(1);
            finding.state = SegmentStateOf(select.String(2));
            finding.reason = ReasonOf(select.String(3));
            finding.searchedAt = select.Int(4);
            finding.reused = select.Int(5) != 0;
            finding.pageAddress = select.Blob(6);
            findings.push_back(std::move(finding));
        }
        if (rc != SQLITE_DONE) return Failure(rc, ErrorKind::Unavailable);
    }
    // Rows of the pages and the searches, in segment order, to their finding.
    const auto into = [&findings](std::size_t& at, int number) -> SegmentFinding* {
        while (at < findings.size() && findings[at].number < number) ++at;
        // Example: findings 1, 2, 4 and page rows for 1, 3, 4. Row 3 moves at to finding 4, finds
        // no match and is skipped; row 4 then matches without moving. Rows must come in number
        // order for this to work.
        return at == findings.size() || findings[at].number != number ? nullptr : &findings[at];
    };
    {
        Statement pages = Prepare(
            "SELECT number, address, url, title, similar, excluded, engine FROM pages "
            "WHERE check_id = ?1 AND (?2 = 0 OR number = ?2) ORDER BY number, position");
        pages.Bind(1, check).Bind(2, std::int64_t{onlyNumber});
        std::size_t at = 0;
        int rc = SQLITE_ROW;
        while ((rc = pages.Step()) == SQLITE_ROW) {
            // Each query starts its own cursor at 0.
            SegmentFinding* finding = into(at, static_cast<int>(pages.Int(0)));
            if (finding == nullptr) continue;
            FoundPage page;
            page.address = pages.Blob(1);
            page.url = pages.Blob(2);
            page.title = pages.Blob(3);
            page.similar = pages.Int(4) != 0;
            page.excluded = pages.Int(5) != 0;
            page.engine = pages.String(6);
            finding->similarPages.push_back(std::move(page));
        }
        if (rc != SQLITE_DONE) return Failure(rc, ErrorKind::Unavailable);
    }
    Statement searches = Prepare(
        "SELECT number, engine, host, state, reason, page_address, searched_at, reused FROM searches "
        "WHERE check_id = ?1 AND (?2 = 0 OR number = ?2) ORDER BY number, position");
    searches.Bind(1, check).Bind(2, std::int64_t{onlyNumber});
    std::size_t at = 0;
    int rc = SQLITE_ROW;
    while ((rc = searches.Step()) == SQLITE_ROW) {
        SegmentFinding* finding = into(at, static_cast<int>(searches.Int(0)));
        if (finding == nullptr) continue;
        check::EngineSearch search;
        search.engine = searches.String(1);
        search.host = searches.String(2);
        search.state = SegmentStateOf(searches.String(3));
        search.reason = ReasonOf(searches.String(4));
        search.pageAddress = searches.Blob(5);
        search.searchedAt = searches.Int(6);
        search.reused = searches.Int(7) != 0;
        finding->searches.push_back(std::move(search));
    }
    if (rc != SQLITE_DONE) return Failure(rc, ErrorKind::Unavailable);
    return findings;
}

// Reads the check, its article, its findings and any sources report.
Result<StoredCheck> SqliteStore::LoadCheck(CheckId check) {
    // One read transaction, so the check and its findings agree even while
    // another instance writes.
    Transaction read(db_.get(), Transaction::Read);
    if (read.Begun() != SQLITE_OK) return Failure(read.Begun(), ErrorKind::Unavailable);
    StoredCheck stored;
    {
        // The correlated subquery gives NULL when there is no article row, and String turns that
        // into empty text.
        Statement select = Prepare("SELECT " TALLOWIN_CHECK_COLUMNS ", (SELECT text FROM articles WHERE check_id = id) "
                                   "FROM checks WHERE id = ?1");
        const int rc = select.Bind(1, check).Step();
        // No row means there is no check with this id.
        if (rc == SQLITE_DONE) return Failure(SQLITE_NOTFOUND, ErrorKind::NotFound);
        if (rc != SQLITE_ROW) return Failure(rc, ErrorKind::Unavailable);
        stored.info = CheckInfoOf(select);
        stored.article = select.String(11);
    }
    // LoadFindings and LoadSources run inside this read transaction and see the same state.
    Result<std::vector<SegmentFinding>> findings = LoadFindings(check, 0);
    if (!findings) return findings.Error();
    stored.findings = std::move(*findings);
    Result<std::optional<sources::SourcesReport>> verified = LoadSources(check);
    if (!verified) return verified.Error();
    stored.sources = std::move(*verified);
    return stored;
}

// Returns an empty optional when no verification row exists, meaning no report was saved or
// SaveFinding dropped it.
Result<std::optional<sources::SourcesReport>> SqliteStore::LoadSources(CheckId check) {
    sources::SourcesReport report;
    {
        Statement select = Prepare(
            "SELECT article, article_chars, minimum_run, stopped FROM verifications WHERE check_id = ?1");
        const int rc = select.Bind(1, check).Step();
        if (rc == SQLITE_DONE) return std::optional<sources::SourcesReport>();
        if (rc != SQLITE_ROW) return Failure(rc, ErrorKind::Unavailable);
        report.article = select.String(0);
        report.articleChars = static_cast<int>(select.Int(1));
        report.minimumRun = static_cast<int>(select.Int(2));
        report.stopped = select.Int(3) != 0;
    }
    {
        Statement select = Prepare(
            "SELECT address, url, result_title, segments, final_url, state, reason, status, title, via_browser, "
            "excluded_site, matched_chars, covered, text, engines FROM sources WHERE check_id = ?1 ORDER BY position");
        select.Bind(1, check);
        int rc = SQLITE_ROW;
        while ((rc = select.Step()) == SQLITE_ROW) {
            sources::SourceResult r;
            r.candidate.address = select.String(0);
            r.candidate.url = select.String(1);
            r.candidate.title = select.String(2);
            r.candidate.segments = NumbersOf(select.String(3));
            // The requested address is not stored; it is rebuilt as the url, or the address when
            // the url is empty.
            r.page.requestedUrl = r.candidate.url.empty() ? r.candidate.address : r.candidate.url;
            r.page.finalUrl = select.String(4);
            r.page.state = FetchStateOf(select.String(5));
            r.page.reason = select.String(6);
            r.page.status = static_cast<long>(select.Int(7));
            r.page.title = select.String(8);
            r.viaBrowser = select.Int(9) != 0;
            r.excludedSite = select.Int(10) != 0;
            r.match.matchedChars = static_cast<int>(select.Int(11));
            // Only a page read was compared.
            if (r.page.state == sources::FetchState::Fetched)
                r.match.covered = CoveredFromRanges(select.String(12), report.articleChars);
            r.page.text = select.String(13);
            r.candidate.engines = WordsOf(select.String(14));
            report.sources.push_back(std::move(r));
        }
        if (rc != SQLITE_DONE) return Failure(rc, ErrorKind::Unavailable);
    }
    Statement passages = Prepare(
        "SELECT source, article_offset, article_length, page_offset, page_length, chars, article_index, page_index "
        "FROM passages WHERE check_id = ?1 ORDER BY source, position");
    passages.Bind(1, check);
    int rc = SQLITE_ROW;
    while ((rc = passages.Step()) == SQLITE_ROW) {
        const std::int64_t source = passages.Int(0);
        // Passages whose source number falls outside 1 to the number of loaded sources are
        // skipped, never indexed.
        if (source < 1 || source > static_cast<std::int64_t>(report.sources.size())) continue;
        report.sources[static_cast<std::size_t>(source - 1)].match.passages.push_back(sources::Passage{
            static_cast<int>(passages.Int(1)), static_cast<int>(passages.Int(2)), static_cast<int>(passages.Int(3)),
            static_cast<int>(passages.Int(4)), static_cast<int>(passages.Int(5)), static_cast<int>(passages.Int(6)),
            static_cast<int>(passages.Int(7))});
    }
    if (rc != SQLITE_DONE) return Failure(rc, ErrorKind::Unavailable);
    // Runs once every source carries its passages.
    RecountSources(report);
    return std::optional<sources::SourcesReport>(std::move(report));
}

Result<void> SqliteStore::DeleteCheck(CheckId check) {
    // One autocommit statement on the checks row.
    Statement remove = Prepare("DELETE FROM checks WHERE id = ?1");
    const int rc = remove.Bind(1, check).Step();
    if (rc != SQLITE_DONE) return Failure(rc, ErrorKind::NotSaved);
    // No row deleted means no such check.
    if (sqlite3_changes(db_.get()) == 0) return Failure(SQLITE_NOTFOUND, ErrorKind::NotFound);
    return {};
}

// All tables are cleared in one transaction, so a failure leaves the history as it was.
Result<void> SqliteStore::DeleteAll() {
    Transaction transaction(db_.get(), Transaction::Write);
    if (transaction.Begun() != SQLITE_OK) return Failure(transaction.Begun(), ErrorKind::NotSaved);
    // Rows that point to others are deleted before the rows they point to, with checks last, so no
    // foreign key ever sees a child without its parent.
    const int rc = sqlite3_exec(db_.get(), "DELETE FROM passages; DELETE FROM sources; DELETE FROM verifications; DELETE FROM pages; "
                                "DELETE FROM searches; DELETE FROM findings; DELETE FROM articles; DELETE FROM checks;",
                                nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return Failure(rc, ErrorKind::NotSaved);
    const int committed = transaction.Commit();
    if (committed != SQLITE_OK) return Failure(committed, ErrorKind::NotSaved);
    return {};
}

// Finds the newest decided search (state similar or original) of the same segment bytes by the
// same engine and host, searched at or after notBefore. It then loads that whole finding and
// narrows it to the engine with SearchOf.
Result<std::optional<SegmentFinding>> SqliteStore::FreshestFinding(const Text& segment, std::int64_t notBefore,
                                                                   std::string_view engine,
                                                                   std::string_view engineHost) {
    CheckId check = 0;
    int number = 0;
    {
        // The findings of the text first (by their index), then their searches.
        Statement select = Prepare(
            "SELECT s.check_id, s.number FROM findings AS f JOIN searches AS s "
            "ON s.check_id = f.check_id AND s.number = f.number "
            "WHERE f.text = ?1 AND s.engine = ?2 AND s.host = ?3 AND s.searched_at >= ?4 "
            "AND s.state IN ('similar', 'original') ORDER BY s.searched_at DESC LIMIT 1");
        const int rc =
            select.Bind(1, segment).Bind(2, engine).Bind(3, EngineOf(engineHost)).Bind(4, notBefore).Step();
        // No such search is an empty answer, not an error.
        if (rc == SQLITE_DONE) return std::optional<SegmentFinding>();
        if (rc != SQLITE_ROW) return Failure(rc, ErrorKind::Unavailable);
        check = select.Int(0);
        number = static_cast<int>(select.Int(1));
    }
    Result<std::vector<SegmentFinding>> found = LoadFindings(check, number);
    if (!found) return found.Error();
    // The two reads do not share a transaction, so the finding can be gone by the second one.
    if (found->empty()) return Failure(SQLITE_NOTFOUND, ErrorKind::Unavailable);
    return std::optional<SegmentFinding>(check::SearchOf(found->front(), engine));
}

// For each text, finds every stored finding with identical bytes in a check of the same engine,
// and counts the distinct segment numbers matched per check. The check with the most matches wins,
// then the latest start, then the higher id, but only at atLeast matches or more.
Result<std::optional<CheckId>> SqliteStore::CheckMostAlike(const std::vector<Text>& texts,
                                                           std::string_view engineHost, int atLeast) {
    struct Tally {
        std::int64_t startedAt = 0;
        std::set<std::int64_t> numbers;
    };
    std::map<CheckId, Tally> tallies;
    const std::string engine = EngineOf(engineHost);
    // A read transaction, so the query for each text sees one state of the file.
    Transaction read(db_.get(), Transaction::Read);
    if (read.Begun() != SQLITE_OK) return Failure(read.Begun(), ErrorKind::Unavailable);
    for (const Text& text : texts) {
        Statement select = Prepare(
            "SELECT f.check_id, f.number, c.started_at FROM findings AS f JOIN checks AS c ON c.id = f.check_id "
            "WHERE f.text = ?1 AND c.engine = ?2");
        select.Bind(1, text).Bind(2, engine);
        int rc = SQLITE_ROW;
        while ((rc = select.Step()) == SQLITE_ROW) {
            Tally& tally = tallies[select.Int(0)];
            // Every row of one check carries the same start time, so overwriting it is harmless.
            tally.startedAt = select.Int(2);
            // A set, so one segment matched by two equal texts counts once.
            tally.numbers.insert(select.Int(1));
        }
        if (rc != SQLITE_DONE) return Failure(rc, ErrorKind::Unavailable);
    }
    std::optional<CheckId> best;
    // Pairs compare count first, then start time, then id.
    std::pair<std::size_t, std::pair<std::int64_t, CheckId>> bestKey{};
    for (const auto& [id, tally] : tallies) {
        const auto key = std::make_pair(tally.numbers.size(), std::make_pair(tally.startedAt, id));
        // Example: check 7 matches segments 1, 2, 3 and check 9 matches 1, 2. With atLeast 3,
        // check 7 wins; with atLeast 4, neither qualifies and the result is empty.
        if (static_cast<int>(tally.numbers.size()) >= atLeast && (!best || key > bestKey)) {
            best = id;
            bestKey = key;
        }
    }
    return best;
}

}  // namespace tallowin::history
