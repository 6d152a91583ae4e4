// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// tallowin-check over a team's store: articles put on its queue, workers
// that take them one at a time on as many machines as there are, what the
// queue holds, and the reports of what it finished.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "checkrun/Road.h"
#include "history/Store.h"
#include "history/Team.h"
#include "sources/Verify.h"

namespace tallowin::tools {

// The sources the road verifies for one article after another.
class ArticleSources {
public:
    virtual ~ArticleSources() = default;
    // The article the next verification belongs to, named in its lines.
    virtual void For(std::string file) = 0;
    // What was verified for it; null when nothing was.
    virtual std::unique_ptr<sources::SourcesReport> Take() = 0;
};

struct WorkerOptions {
    // How long an article is the worker's unless renewed (renewed every third of it).
    std::int64_t leaseMs = 60000;
    // How long a worker without a display waits after the engine's robot check.
    std::int64_t coolDownMs = 600000;
    // At an empty queue: wait for articles instead of ending.
    bool wait = false;
    // A person can pass the robot check in a window.
    bool display = false;
    // Where the road verifies each article's sources (--sources); none without.
    ArticleSources* sources = nullptr;
};

// --queue: the articles (already read) on the queue, named after their files.
// The exit status.
int QueueArticles(history::TeamStore& team, const std::vector<std::string>& paths,
                  const std::vector<checkrun::Article>& articles);

// --queue-status: waiting, running, done and failed articles, and the workers seen.
int ShowQueueStatus(history::TeamStore& team);

// --queue-reports DIR: every finished article's JSON report as DIR/NAME.json
// (and NAME.html, NAME.csv), NAME after its file.
int WriteQueueReports(history::Store& store, history::TeamStore& team, const std::string& folder, bool html,
                      bool csv);

// --worker: claims one article after another and checks it on `road` until
// no article is waiting or being checked (or, told to wait, until
// interrupted). The exit status.
int RunWorker(checkrun::Road& road, history::Store& store, history::TeamStore& team,
              const checkrun::Options& options, const WorkerOptions& worker);

// The name of a queued article: its file's name without the suffix.
std::string JobNameOf(const std::string& path);

}  // namespace tallowin::tools
