// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a store a team shares adds to the history: the searches its members
// have in flight, the work queue that spreads a batch of articles over many
// machines, and the writes it keeps while the server is away.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Text.h"
#include "history/Result.h"
#include "history/Store.h"

namespace tallowin::history {

using JobId = std::int64_t;

enum class JobState { Waiting, Running, Done, Failed };
const char* JobStateName(JobState state);

// An article put on the queue.
struct NewJob {
    std::string name;     // what its reports are called: the file's name without its suffix
    std::string source;   // the file it came from, as the machine that queued it names it
    std::string article;  // as written, UTF-8
};

// An article a worker has claimed.
struct Job {
    JobId id = 0;
    std::string name;
    std::string source;
    std::string article;
    std::optional<CheckId> check;  // begun by a worker before this one
    int attempts = 0;              // claims so far, this one included
};

struct WorkerSeen {
    std::string name;  // user@host/pid
    std::int64_t secondsAgo = 0;
    std::optional<JobId> doing;
};

struct QueueStatus {
    int waiting = 0;
    int running = 0;
    int done = 0;
    int failed = 0;
    std::vector<WorkerSeen> workers;  // seen within the last day, latest first
};

struct EndedJob {
    JobId id = 0;
    std::string name;
    JobState state = JobState::Done;
    std::optional<CheckId> check;
    std::string reason;
};

class TeamStore {
public:
    virtual ~TeamStore() = default;

    // This process as the queue and the searches in flight name it: user@host/pid.
    virtual const std::string& WorkerName() const = 0;

    // Takes the search of `segment` by `engine` (its id) at `engineHost` for
    // `leaseMs`: false while another process holds it (one of this machine
    // that has ended holds nothing). Taking it again renews it.
    virtual Result<bool> ClaimSearch(const common::Text& segment, std::string_view engine,
                                     std::string_view engineHost, std::int64_t leaseMs) = 0;
    virtual Result<void> ReleaseSearch(const common::Text& segment, std::string_view engine,
                                       std::string_view engineHost) = 0;

    virtual Result<std::vector<JobId>> Enqueue(const std::vector<NewJob>& jobs) = 0;
    // The oldest article waiting, or one whose worker's lease ran out, now
    // this worker's for `leaseMs`; none when there is no such article. Never
    // the same article to two workers.
    virtual Result<std::optional<Job>> ClaimJob(std::int64_t leaseMs) = 0;
    // False once the article is no longer this worker's (its lease ran out
    // and another worker took it).
    virtual Result<bool> RenewJob(JobId job, std::int64_t leaseMs) = 0;
    // The check that holds the article's findings, for whoever continues it.
    virtual Result<void> AttachCheck(JobId job, CheckId check) = 0;
    // Back to waiting, for another worker (or this one later); not an attempt.
    virtual Result<void> ReleaseJob(JobId job) = 0;
    // Done or failed; false when the article was no longer this worker's.
    virtual Result<bool> EndJob(JobId job, JobState state, const std::string& reason) = 0;
    virtual Result<QueueStatus> Status() = 0;
    // Every article done or failed, in the order they were queued.
    virtual Result<std::vector<EndedJob>> EndedJobs() = 0;
    // Waits up to `timeoutMs` for articles to be queued; true when some were.
    virtual Result<bool> WaitForWork(int timeoutMs) = 0;

    // Writes kept in this process while the server was away.
    virtual std::size_t Pending() const = 0;
    // Writes them now if the server answers; Deferred while it does not.
    virtual Result<void> Flush() = 0;
    // Where the store is, as it may be shown (no password).
    virtual std::string Shown() const = 0;
};

}  // namespace tallowin::history
