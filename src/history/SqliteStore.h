// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The history in one SQLite file, one person's: the default store. Several
// processes may hold the same file at once (WAL, a busy timeout, every write
// taking the write lock at its start). All SQL of this store lives here and
// in Schema.h.

#include <memory>
#include <string>
#include <unordered_map>

#include "history/Store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tallowin::history {

class SqliteStore final : public Store {
public:
    struct Opened {
        std::unique_ptr<SqliteStore> store;
        // Kind Damaged beside a store: the old file was set aside (the message
        // says where). Without a store: NewerVersion or Unavailable.
        StoreError notice;
    };

    // Opens or creates the database at `path` (as the file system spells it),
    // making its folder. A file that is damaged or not a database is renamed to
    // "<path>.damaged-<time>" and a new database started. A database of a
    // newer version is never written.
    static Opened Open(const std::string& path);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    const std::string& Path() const { return path_; }

    Result<CheckId> BeginCheck(const NewCheck& check,
                               const std::vector<check::SegmentFinding>& findings) override;
    Result<void> SaveFinding(CheckId check, const check::SegmentFinding& finding) override;
    Result<void> SaveSources(CheckId check, const sources::SourcesReport& report) override;
    Result<void> FinishCheck(CheckId check, CheckState state, std::int64_t endedAt) override;
    Result<void> ResumeCheck(CheckId check) override;
    Result<std::optional<CheckId>> FindUnfinished() override;
    Result<std::optional<CheckId>> LatestCheckOf(std::string_view source,
                                                 std::string_view engineHost) override;
    using Store::ListChecks;
    // Every check of the file is its user's own.
    Result<std::vector<CheckInfo>> ListChecks(Whose whose) override;
    Result<StoredCheck> LoadCheck(CheckId check) override;
    Result<void> DeleteCheck(CheckId check) override;
    Result<void> DeleteAll() override;
    Result<std::optional<check::SegmentFinding>> FreshestFinding(
        const common::Text& segment, std::int64_t notBefore, std::string_view engine,
        std::string_view engineHost) override;
    Result<std::optional<CheckId>> CheckMostAlike(const std::vector<common::Text>& texts,
                                                  std::string_view engineHost, int atLeast) override;

private:
    class Statement;
    class Transaction;
    struct CloseConnection {
        void operator()(sqlite3* db) const;
    };
    struct Finalize {
        void operator()(sqlite3_stmt* statement) const;
    };

    SqliteStore(sqlite3* db, std::string path);
    // A cached statement for one of the store's SQL texts, reset when released.
    Statement Prepare(const char* sql);
    // The error of SQLite's `code`; damage found is marked for the next open.
    StoreError Failure(int code, ErrorKind kind);
    // The finding's row and its pages, inside the caller's transaction.
    Result<void> UpsertFinding(CheckId check, const check::SegmentFinding& finding);
    Result<void> UpdateFigures(CheckId check);
    Result<std::vector<check::SegmentFinding>> LoadFindings(CheckId check, int onlyNumber);
    Result<std::optional<sources::SourcesReport>> LoadSources(CheckId check);

    std::unique_ptr<sqlite3, CloseConnection> db_;
    std::string path_;
    // Declared after the connection, so they are finalised before it closes.
    std::unordered_map<const char*, std::unique_ptr<sqlite3_stmt, Finalize>> statements_;
};

// The database the programs share: $XDG_DATA_HOME/tallowin/history.sqlite3,
// or ~/.local/share/tallowin/history.sqlite3. Empty when neither can be told.
std::string DefaultHistoryPath();

}  // namespace tallowin::history
