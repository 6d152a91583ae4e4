// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The history in a PostgreSQL database a team shares: every member's checks
// (who ran each, on which machine), findings any member may take over, the
// searches in flight and the work queue. All SQL of this store lives here and
// in PgSchema.h.
//
// When the connection is lost in the middle of a run, the findings and ends
// of checks are kept in this process, in order, and written as soon as the
// server answers again (each write is idempotent, so one that reached the
// server before the answer was lost does no harm): a colleague then finds
// them, which a check marked local would hide. Reads fail meanwhile, and the
// run searches what it cannot take over.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "history/Store.h"
#include "history/Team.h"
#include "platform/ProcessIdentity.h"

namespace tallowin::history {

namespace pg {
class Connection;
class Params;
class Rows;
}  // namespace pg

class PgStore final : public Store, public TeamStore {
public:
    struct Options {
        platform::Identity me = platform::OwnIdentity();
        // Members may delete each other's checks, not only their own.
        bool deleteOthers = false;
    };
    struct Opened {
        std::unique_ptr<PgStore> store;
        // Without a store: Unavailable (no server answers), Refused (it turned
        // this user away, or the address is none) or NewerVersion.
        StoreError notice;
    };

    // Connects to `url` and brings its tables up to date; a database of a
    // newer version is never altered.
    static Opened Open(const std::string& url, const Options& options);
    ~PgStore() override;
    PgStore(const PgStore&) = delete;
    PgStore& operator=(const PgStore&) = delete;

    Result<CheckId> BeginCheck(const NewCheck& check,
                               const std::vector<check::SegmentFinding>& findings) override;
    Result<void> SaveFinding(CheckId check, const check::SegmentFinding& finding) override;
    Result<void> SaveSources(CheckId check, const sources::SourcesReport& report) override;
    Result<void> FinishCheck(CheckId check, CheckState state, std::int64_t endedAt) override;
    Result<void> ResumeCheck(CheckId check) override;
    // Only this user's checks on this machine: another machine's processes
    // cannot be told alive or dead from here, and the queue's are its workers'.
    Result<std::optional<CheckId>> FindUnfinished() override;
    Result<std::optional<CheckId>> LatestCheckOf(std::string_view source,
                                                 std::string_view engineHost) override;
    using Store::ListChecks;
    Result<std::vector<CheckInfo>> ListChecks(Whose whose) override;
    Result<StoredCheck> LoadCheck(CheckId check) override;
    Result<void> DeleteCheck(CheckId check) override;
    Result<void> DeleteAll() override;
    Result<std::optional<check::SegmentFinding>> FreshestFinding(
        const common::Text& segment, std::int64_t notBefore, std::string_view engine,
        std::string_view engineHost) override;
    Result<std::optional<CheckId>> CheckMostAlike(const std::vector<common::Text>& texts,
                                                  std::string_view engineHost, int atLeast) override;
    bool Shared() const override { return true; }

    const std::string& WorkerName() const override { return worker_; }
    Result<bool> ClaimSearch(const common::Text& segment, std::string_view engine, std::string_view engineHost,
                             std::int64_t leaseMs) override;
    Result<void> ReleaseSearch(const common::Text& segment, std::string_view engine,
                               std::string_view engineHost) override;
    Result<std::vector<JobId>> Enqueue(const std::vector<NewJob>& jobs) override;
    Result<std::optional<Job>> ClaimJob(std::int64_t leaseMs) override;
    Result<bool> RenewJob(JobId job, std::int64_t leaseMs) override;
    Result<void> AttachCheck(JobId job, CheckId check) override;
    Result<void> ReleaseJob(JobId job) override;
    Result<bool> EndJob(JobId job, JobState state, const std::string& reason) override;
    Result<QueueStatus> Status() override;
    Result<std::vector<EndedJob>> EndedJobs() override;
    Result<bool> WaitForWork(int timeoutMs) override;
    std::size_t Pending() const override { return pending_.size(); }
    Result<void> Flush() override;
    std::string Shown() const override;

private:
    class Transaction;
    // A write kept while the server was away: a finding, the sources
    // verified, or the end of a check.
    struct PendingWrite {
        CheckId check = 0;
        std::optional<check::SegmentFinding> finding;
        CheckState state = CheckState::Finished;
        std::int64_t endedAt = 0;
        std::shared_ptr<const sources::SourcesReport> sources = {};
    };

    PgStore(std::unique_ptr<pg::Connection> connection, std::string url, const Options& options);

    // Connected, or connected again (not more often than every few seconds
    // while the server stays away).
    bool Connected();
    // The error of a failed statement: Deferred-worthy when the connection went.
    StoreError Failure(const pg::Rows& rows, ErrorKind kind);
    // Writes what was kept, in order; false while the server is away.
    bool WritePending();
    // A write now, or kept for later when the connection is lost.
    Result<void> Write(PendingWrite write);
    Result<void> Apply(const PendingWrite& write);
    Result<void> UpsertFindings(CheckId check, const std::vector<check::SegmentFinding>& findings);
    // Inserts `count(finding)` rows of `columns` values per finding, each
    // after the check, the finding's number and its position, as `write` gives them.
    Result<void> InsertPerFinding(const std::string& prefix, std::size_t columns, CheckId check,
                                  const std::vector<check::SegmentFinding>& findings,
                                  std::size_t (*count)(const check::SegmentFinding&),
                                  void (*write)(const check::SegmentFinding&, std::size_t, pg::Params&));
    Result<void> UpdateFigures(CheckId check);
    Result<void> InsertSources(CheckId check, const sources::SourcesReport& report);
    Result<std::optional<sources::SourcesReport>> LoadSources(CheckId check);
    // `count` rows of `width` values after `prefix` ("INSERT ... VALUES "),
    // as few statements as the server's parameter limit allows; `fill` gives
    // row i's values.
    Result<void> InsertRows(const std::string& prefix, std::size_t width, std::size_t count,
                            const std::function<void(std::size_t, pg::Params&)>& fill);
    Result<std::vector<check::SegmentFinding>> LoadFindings(CheckId check, int onlyNumber);
    CheckInfo InfoOf(const pg::Rows& rows, int row) const;

    std::unique_ptr<pg::Connection> connection_;
    std::string url_;
    Options options_;
    std::string owner_;   // host/pid:start of this process
    std::string worker_;  // user@host/pid
    std::deque<PendingWrite> pending_;
    std::int64_t nextReconnectMs_ = 0;
    std::int64_t reconnectDelayMs_ = 0;
};

// The connection string as it may be shown: any password replaced by "***".
std::string MaskedUrl(std::string_view url);

}  // namespace tallowin::history
