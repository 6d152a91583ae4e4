// SPDX-License-Identifier: GPL-3.0-or-later
#include "Team.h"

#include <QDateTime>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>

#include "Interrupts.h"
#include "ProgressLines.h"
#include "ReportFiles.h"
#include "check/Segmentation.h"
#include "cli/Language.h"
#include "report/Report.h"
#include "support/CodePages.h"

namespace tallowin::tools {

namespace {

using cli::Tr;

// Exit status of the queue commands when the store or output fails.
constexpr int kUsageOrInputError = 2;
// How long an idle worker listens for new articles before it looks again
// for one whose worker's lease ran out.
constexpr int kIdleLookMs = 15000;
// Pause before asking a store that did not answer again.
constexpr int kRetryMs = 5000;

// Monotonic milliseconds, so lease deadlines are unaffected by changes to the wall clock.
std::int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A worker's road: the lines of a check, the check tied to its article as
// soon as it is recorded, and the lease renewed while it works. An article
// that is no longer the worker's (its lease ran out while the server was
// away, and another took it) ends the run at once and is not written to
// any more by this worker.
class WorkerLines final : public ProgressLines {
public:
    // Renewal is due after a third of the lease. Example: with a 60000 ms lease the first renewal
    // is tried at 20000 ms, and the lease is counted as ended at 60000 ms unless renewed.
    WorkerLines(std::string file, history::TeamStore& team, history::JobId job, std::int64_t leaseMs,
                checkrun::Road& road)
        : ProgressLines(std::move(file)),
          team_(team),
          job_(job),
          leaseMs_(leaseMs),
          road_(road),
          renewAt_(SteadyMs() + leaseMs / 3),
          leaseEnds_(SteadyMs() + leaseMs) {}

    // Attaching the recorded check to the job is what lets a later worker resume it; a failure is
    // only told, and the check goes on.
    void OnRecorded(history::CheckId check) override {
        if (const history::Result<void> attached = team_.AttachCheck(job_, check); !attached) {
            OnHistoryChanged(attached.Error());
        }
    }
    // Only a robot check that nobody was prompted to pass marks the article for the cool-down.
    void OnRobotCheck(int, bool prompted) override {
        if (!prompted) robotCheck_ = true;
    }
    // Renewal runs from this poll, which is why its fields are mutable. A lost lease stops the run
    // before an interrupt is even looked at.
    check::RunCommand Command() const override {
        if (!lost_) Renew();
        if (lost_) return check::RunCommand::StopNow;
        return ProgressLines::Command();
    }

    bool Lost() const { return lost_; }
    bool RobotCheckWithoutPerson() const { return robotCheck_; }

private:
    // A successful renewal pushes both deadlines forward. If the server answers but refuses, the
    // lease is lost at once. If the store fails, renewal is retried every second until leaseEnds_.
    // Example: 30000 ms lease, renewal failing from 10000 ms on gives retries each second and loss
    // at 30000 ms.
    void Renew() const {
        const std::int64_t now = SteadyMs();
        if (now < renewAt_) return;
        const history::Result<bool> renewed = team_.RenewJob(job_, leaseMs_);
        if (renewed && *renewed) {
            renewAt_ = now + leaseMs_ / 3;
            leaseEnds_ = now + leaseMs_;
            return;
        }
        // The server away: the article stays this worker's until its lease would have run out.
        if (!renewed && now < leaseEnds_) {
            renewAt_ = now + 1000;
            return;
        }
        lost_ = true;
        // Once lost, the road is told to show nothing.
        road_.Show(std::nullopt);
    }

    history::TeamStore& team_;
    history::JobId job_;
    std::int64_t leaseMs_;
    checkrun::Road& road_;
    mutable std::int64_t renewAt_;
    mutable std::int64_t leaseEnds_;
    mutable bool lost_ = false;
    bool robotCheck_ = false;
};

// A name fit for a file of the reports' folder.
std::string FileNameOf(const std::string& name, history::JobId id) {
    // '/' and NUL cannot stand in a file name; an empty, "." or ".." name becomes "article-<id>".
    std::string file = name;
    for (char& c : file) {
        if (c == '/' || c == '\0') c = '_';
    }
    if (file.empty() || file == "." || file == "..") file = "article-" + std::to_string(id);
    return file;
}

// Waits for articles to be queued, at most `ms`; false when interrupted.
bool WaitForArticles(history::TeamStore& team, std::int64_t ms) {
    // The store is asked in 500 ms steps until `ms` is up. A store error pauses kRetryMs and then
    // reports true unless interrupted, so the caller tries claiming again; a timeout also returns
    // true.
    const std::int64_t until = SteadyMs() + ms;
    while (SteadyMs() < until && !Interrupted()) {
        const history::Result<bool> queued = team.WaitForWork(500);
        if (!queued) return PauseUnlessInterrupted(kRetryMs);
        if (*queued) return true;
    }
    return !Interrupted();
}

}  // namespace

// Example: "/a/b/essay.txt" gives "essay".
std::string JobNameOf(const std::string& path) { return std::filesystem::path(path).stem().string(); }

// paths and articles are parallel: paths[i] names articles[i].
int QueueArticles(history::TeamStore& team, const std::vector<std::string>& paths,
                  const std::vector<checkrun::Article>& articles) {
    std::vector<history::NewJob> jobs;
    for (std::size_t i = 0; i < articles.size(); ++i) {
        jobs.push_back({JobNameOf(paths[i]), articles[i].source, articles[i].written});
    }
    const history::Result<std::vector<history::JobId>> queued = team.Enqueue(jobs);
    if (!queued) {
        Say(Tr("tallowin-check", "cannot put the articles on the queue of %1: %2").arg(team.Shown(), queued.Error().detail));
        return kUsageOrInputError;
    }
    for (std::size_t i = 0; i < queued->size(); ++i) {
        // Standard output gets one "id<TAB>name" line per queued job; the summary goes to stderr.
        std::cout << (*queued)[i] << '\t' << jobs[i].name << '\n';
    }
    Say(Tr("tallowin-check", "%1 articles queued on %2").arg(queued->size(), team.Shown()));
    // A failed flush of standard output counts as an error.
    return std::cout.flush() ? 0 : kUsageOrInputError;
}

int ShowQueueStatus(history::TeamStore& team) {
    const history::Result<history::QueueStatus> status = team.Status();
    if (!status) {
        Say(Tr("tallowin-check", "cannot read the queue of %1: %2").arg(team.Shown(), status.Error().detail));
        return kUsageOrInputError;
    }
    std::cout << "waiting " << status->waiting << "\nrunning " << status->running << "\ndone " << status->done
              << "\nfailed " << status->failed << "\n";
    for (const history::WorkerSeen& worker : status->workers) {
        std::cout << "worker " << worker.name << " seen " << worker.secondsAgo << " s ago";
        if (worker.doing) std::cout << ", on article " << *worker.doing;
        std::cout << "\n";
    }
    return std::cout.flush() ? 0 : kUsageOrInputError;
}

int WriteQueueReports(history::Store& store, history::TeamStore& team, const std::string& folder, bool html,
                      bool csv) {
    const history::Result<std::vector<history::EndedJob>> ended = team.EndedJobs();
    if (!ended) {
        Say(Tr("tallowin-check", "cannot read the queue of %1: %2").arg(team.Shown(), ended.Error().detail));
        return kUsageOrInputError;
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        Say(Tr("tallowin-check", "cannot make the folder %1: %2").arg(folder, error.message()));
        return kUsageOrInputError;
    }
    std::map<std::string, int> taken;
    int written = 0;
    bool allWritten = true;
    for (const history::EndedJob& job : *ended) {
        if (!job.check) continue;  // failed before any of it was recorded
        const history::Result<history::StoredCheck> stored = store.LoadCheck(*job.check);
        if (!stored) {
            Say(Tr("tallowin-check", "%1: its check cannot be read: %2").arg(job.name, stored.Error().detail));
            allWritten = false;
            continue;
        }
        // Two articles of one name, from two folders: the later ones numbered.
        std::string name = FileNameOf(job.name, job.id);
        // Example: a second "essay" becomes "essay-2", a third "essay-3".
        if (const int seen = ++taken[name]; seen > 1) name += "-" + std::to_string(seen);
        // Each job gets its own outputs and is written as a single article, so ReportFiles keeps
        // these names unnumbered.
        const std::string base = (std::filesystem::path(folder) / name).string();
        ReportOutputs outputs;
        outputs.json = base + ".json";
        if (html) outputs.html = base + ".html";
        if (csv) outputs.csv = base + ".csv";
        report::ArticleReport article;
        article.file = job.name;
        article.segments = stored->findings;
        article.article = stored->article;
        // Points into `stored`, which lives until WriteReports returns.
        if (stored->sources) article.sources = &*stored->sources;
        // An endedAt of 0 falls back to startedAt; the time is shown in local time.
        const std::int64_t at = stored->info.endedAt != 0 ? stored->info.endedAt : stored->info.startedAt;
        const report::ReportContext context{
            stored->info.engineHost,
            QDateTime::fromMSecsSinceEpoch(at).toString(u"yyyy-MM-dd HH:mm"_qs).toStdString()};
        // A failed job is counted and the others are still written.
        if (!WriteReports(outputs, {article}, context)) {
            allWritten = false;
            continue;
        }
        ++written;
    }
    Say(Tr("tallowin-check", "%1 reports written to %2").arg(written, folder));
    // Exit status 2 when any ended job with a check got no report.
    return allWritten ? 0 : kUsageOrInputError;
}

int RunWorker(checkrun::Road& road, history::Store& store, history::TeamStore& team,
              const checkrun::Options& options, const WorkerOptions& worker) {
    Say(Tr("tallowin-check", "worker %1 takes articles from %2").arg(team.WorkerName(), team.Shown()));
    while (!Interrupted()) {
        // Queued writes the store could not take earlier are flushed before each claim; the result
        // is not checked.
        if (team.Pending() > 0) (void)team.Flush();
        const history::Result<std::optional<history::Job>> claimed = team.ClaimJob(worker.leaseMs);
        if (!claimed) {
            Say(Tr("tallowin-check", "the team's store does not answer (%1); trying again").arg(claimed.Error().detail));
            if (!PauseUnlessInterrupted(kRetryMs)) break;
            continue;
        }
        if (!*claimed) {
            // Articles other workers have are waited for too: one whose worker
            // dies comes back to the queue when its lease runs out.
            const history::Result<history::QueueStatus> status = team.Status();
            // Without waiting, the worker stops only when nothing was claimable and nothing is
            // running; a running article may return when its lease runs out. If the status cannot
            // be read, it waits.
            if (!worker.wait && status && status->running == 0) {
                Say(Tr("tallowin-check", "the queue is empty"));
                return 0;
            }
            // The wait never exceeds the lease, so a lease that ran out is looked for in time.
            if (!WaitForArticles(team, std::min<std::int64_t>(kIdleLookMs, worker.leaseMs))) break;
            continue;
        }
        const history::Job& job = **claimed;
        Say(Tr("tallowin-check", "%1: claimed (article %2, attempt %3)").arg(job.name, job.id, job.attempts));
        WorkerLines lines(job.name, team, job.id, worker.leaseMs, road);
        // A worker before this one began it: what it saved is not searched again.
        std::optional<history::StoredCheck> earlier;
        if (job.check) {
            history::Result<history::StoredCheck> loaded = store.LoadCheck(*job.check);
            // An earlier check is resumed only if its stored article matches this job's text;
            // otherwise the article is checked from scratch.
            if (loaded && loaded->article == job.article) earlier = std::move(*loaded);
        }
        if (worker.sources != nullptr) worker.sources->For(job.name);
        check::CheckRunResult run;
        if (earlier) {
            Say(Tr("tallowin-check", "%1: going on with check %2 where the last worker left it").arg(job.name, *job.check));
            run = road.Resume(*earlier, options, lines);
        } else {
            const checkrun::Article article{
                check::WithCrLfLineBreaks(support::Utf8ToGbk(common::Text(job.article))), job.article, job.source};
            run = road.Check(article, std::nullopt, options, lines);
        }
        // Kept with its check, so that its report and the window give the same verdicts.
        if (worker.sources != nullptr) {
            // Sources are kept only while the article is still this worker's.
            if (const std::unique_ptr<sources::SourcesReport> verified = worker.sources->Take(); verified && !lines.Lost())
                road.KeepSources(*verified, lines);
        }
        // A lost job is neither released nor ended; the worker moves straight to the next claim.
        if (lines.Lost()) {
            Say(Tr("tallowin-check", "%1: no longer this worker's (its lease ran out); another worker goes on with it").arg(job.name));
            continue;
        }
        // An interrupted job is released, not ended, and the loop stops.
        if (Interrupted()) {
            (void)team.ReleaseJob(job.id);
            break;
        }
        if (lines.RobotCheckWithoutPerson()) {
            // The engine wants a pause from this machine: another machine may take the article meanwhile.
            (void)team.ReleaseJob(job.id);
            Say(Tr("tallowin-check", "%1: the search engine asks for its robot check and there is no display to pass it on; "
                   "the article goes back to the queue and this worker waits %2 s")
                    .arg(job.name, worker.coolDownMs / 1000));
            if (!PauseUnlessInterrupted(worker.coolDownMs)) break;
            continue;
        }
        const report::Figures figures = report::FiguresOf(run.findings);
        // Any failed or unchecked segment ends the job as Failed. Example: 2 failed and 1
        // unchecked give "3 segments not read".
        const int unread = figures.failed + figures.unchecked;
        const history::Result<bool> ended =
            unread == 0 ? team.EndJob(job.id, history::JobState::Done, "")
                        : team.EndJob(job.id, history::JobState::Failed, std::to_string(unread) + " segments not read");
        if (!ended) {
            Say(Tr("tallowin-check", "%1: cannot mark it finished: %2").arg(job.name, ended.Error().detail));
        } else if (!*ended) {
            Say(Tr("tallowin-check", "%1: another worker had taken it over; it ends it").arg(job.name));
        } else {
            Say(unread == 0 ? Tr("tallowin-check", "%1: done").arg(job.name)
                            : Tr("tallowin-check", "%1: failed, %2 segments not read").arg(job.name, unread));
        }
    }
    // Interrupts and a stop after store errors also exit with 0.
    return 0;
}

}  // namespace tallowin::tools
