// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SourceVerification.h"

#include <QMetaObject>
#include <QStringList>
#include <chrono>

#include "desktop/Settings.h"
#include "support/PageRenderer.h"

namespace tallowin::app {

namespace {

// How often a worker waiting on the GUI thread's render checks whether it was stopped, so a stop
// is heeded within about a tenth of a second even while a page is still loading.
constexpr std::chrono::milliseconds kStopPoll{100};

}  // namespace

// Shared by the window's object and one worker thread: the window sets stop and the worker reads
// it, and the worker sets ended as its last act so that JoinEnded joins it without a long block.
struct SourceVerification::Job {
    // Copied from generation_ when the job is made; every call the worker posts carries it, so the
    // window can drop calls from a job it has since replaced.
    unsigned generation = 0;
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};
};

// The worker's side of the browser: hands the page to the GUI thread and
// waits for it, giving up as soon as the verification is stopped.
class SourceVerification::GuiBrowser final : public sources::BrowserFallback {
public:
    // addresses_ refers to the policy inside the worker's own options, which the worker creates
    // before the browser and which outlives it.
    GuiBrowser(SourceVerification* owner, std::shared_ptr<Job> job, const support::AddressPolicy& addresses)
        : owner_(owner), job_(std::move(job)), addresses_(addresses) {}

    // Posts the render to the GUI thread and polls its future; on a stop it returns a failed page
    // at once, and the shared promise lets the GUI side still answer later with nobody waiting.
    sources::RenderedPage Render(const std::string& url, int timeoutMs, std::size_t maxBytes) override {
        auto promise = std::make_shared<std::promise<sources::RenderedPage>>();
        std::future<sources::RenderedPage> rendered = promise->get_future();
        SourceVerification* owner = owner_;
        QMetaObject::invokeMethod(
            owner,
            [owner, promise, url, timeoutMs, maxBytes, generation = job_->generation, addresses = addresses_] {
                owner->RenderHere(generation, addresses, url, timeoutMs, maxBytes, promise);
            },
            Qt::QueuedConnection);
        while (rendered.wait_for(kStopPoll) != std::future_status::ready) {
            if (job_->stop) return {false, {}, {}, common::Text("已停止")};
        }
        return rendered.get();
    }

private:
    SourceVerification* owner_;
    std::shared_ptr<Job> job_;
    const support::AddressPolicy& addresses_;
};

SourceVerification::SourceVerification(bool withBrowser, std::vector<common::Text> searchHosts, QObject* parent)
    : QObject(parent), withBrowser_(withBrowser), searchHosts_(std::move(searchHosts)) {}

// Every job is told to stop before any is joined, so the threads wind down together; the renderer
// goes only after no worker can post a render.
SourceVerification::~SourceVerification() {
    // The workers post to this object: they must be gone before it is.
    for (auto& [job, thread] : threads_) {
        job->stop = true;
    }
    for (auto& [job, thread] : threads_) {
        if (thread.joinable()) thread.join();
    }
    delete renderer_;
}

void SourceVerification::SetState(State state) {
    if (state_ == state) return;
    state_ = state;
    emit stateChanged(state);
}

// Bumping the generation first makes any queued progress, end or render call of the previous job
// stale; its thread is not joined here but stays in threads_ until it has ended.
bool SourceVerification::Start(const std::string& article,
                               const std::vector<check::SegmentFinding>& findings,
                               const std::vector<common::Text>& excludedSites) {
    ++generation_;
    if (job_) job_->stop = true;
    job_.reset();
    DropRenderer();
    done_ = 0;
    // The count of distinct candidates; with none, the previous job has still been stopped and the
    // state returns to Idle.
    total_ = static_cast<int>(sources::CollectCandidates(findings).size());
    if (total_ == 0) {
        SetState(State::Idle);
        return false;
    }
    JoinEnded();

    auto job = std::make_shared<Job>();
    job->generation = generation_;
    job_ = job;
    sources::VerifyOptions options;
    options.limits = limits;
    options.excludedSites = excludedSites;
    // Copied so that the worker reads no member of this object.
    const bool withBrowser = withBrowser_;
    desktop::PrivateDestinations destinations = desktop::SourcePrivateDestinations(searchHosts_);
    QStringList malformed;
    for (const std::string& entry : destinations.malformed) malformed.append(QString::fromStdString(entry));
    // Entries x and y are shown together as “x”“y” in the notice; with no malformed entry the
    // notice is empty.
    settingsNotice_ = malformed.isEmpty() ? QString()
                                          : u"设置 [sources] allowPrivate 中的“%1”不是“主机:端口”，未采用"_qs.arg(
                                                malformed.join(u"”“"_qs));
    // The article, findings and options are captured by value, so the worker keeps its own copies
    // for the whole run.
    std::thread worker([this, job, article, findings, options, withBrowser,
                        allowed = std::move(destinations.allowed)]() mutable {
        // Names are resolved here, off the window's thread.
        options.limits.addresses = support::AddressPolicy(allowed);
        GuiBrowser browser(this, job, options.limits.addresses);
        if (withBrowser) options.browser = &browser;
        // Reads this job's own flag, not job_, so a later Start never reaches into a newer job.
        options.keepGoing = [job] { return !job->stop; };
        int done = 0;
        const unsigned generation = job->generation;
        // The count lives on the worker and each post carries its value at that moment, so the
        // window sees 1, 2, 3 … in order.
        options.onSource = [this, &done, generation](const sources::SourceResult&) {
            ++done;
            QMetaObject::invokeMethod(
                this, [this, generation, d = done] { OnSourceEnded(generation, d); },
                Qt::QueuedConnection);
        };
        std::shared_ptr<const sources::SourcesReport> report;
        try {
            report = std::make_shared<const sources::SourcesReport>(
                sources::VerifySources(article, findings, options));
        } catch (const std::exception&) {
            // Out of memory on a huge page, say: the verification ends without a report.
        }
        // ended is set only after this post, so the JoinEnded in OnJobEnded may not yet see this
        // thread; a later Start, OnJobEnded or the destructor then joins it.
        QMetaObject::invokeMethod(
            this, [this, generation, report] { OnJobEnded(generation, report); },
            Qt::QueuedConnection);
        job->ended = true;
    });
    threads_.emplace_back(job, std::move(worker));
    SetState(State::Running);
    emit progressChanged(done_, total_);
    return true;
}

// Only a running job can be stopped; it goes on to report what it compared, and the state becomes
// Idle when OnJobEnded arrives.
void SourceVerification::Stop() {
    if (state_ != State::Running || !job_) return;
    job_->stop = true;
    SetState(State::Stopping);
}

// The generation bump makes the stopped job's end stale, so finished is never emitted for it.
void SourceVerification::Clear() {
    ++generation_;
    if (job_) job_->stop = true;
    job_.reset();
    DropRenderer();
    done_ = 0;
    total_ = 0;
    SetState(State::Idle);
}

void SourceVerification::OnSourceEnded(unsigned generation, int done) {
    // A count from a replaced job is dropped.
    if (generation != generation_) return;
    done_ = done;
    emit progressChanged(done_, total_);
}

void SourceVerification::OnJobEnded(unsigned generation,
                                    std::shared_ptr<const sources::SourcesReport> report) {
    // Runs before the generation check so that threads of stale jobs are reaped as well.
    JoinEnded();
    if (generation != generation_) return;
    job_.reset();
    // Told with its report first: the state that follows finds it in place.
    emit finished(std::move(report));
    SetState(State::Idle);
}

void SourceVerification::RenderHere(unsigned generation, const support::AddressPolicy& addresses,
                                    const std::string& url, int timeoutMs, std::size_t maxBytes,
                                    const std::shared_ptr<std::promise<sources::RenderedPage>>& promise) {
    // A render asked for by a replaced job is answered as stopped at once, so its worker, if still
    // waiting, returns.
    if (generation != generation_) {
        promise->set_value({false, {}, {}, common::Text("已停止")});
        return;
    }
    // Made with the address policy of the first page that needs a browser, and reused for the rest
    // of this verification until DropRenderer.
    if (!renderer_) renderer_ = new support::PageRenderer(addresses, this);
    renderer_->Start(url, timeoutMs, maxBytes,
                     [promise](sources::RenderedPage page) { promise->set_value(std::move(page)); });
}

void SourceVerification::DropRenderer() {
    // Its pages end as stopped; their answers go to verifications nobody waits for.
    if (renderer_) renderer_->deleteLater();
    renderer_ = nullptr;
}

// Joins only the threads whose job has set ended, and removes them; threads still running stay for
// a later call.
void SourceVerification::JoinEnded() {
    for (auto it = threads_.begin(); it != threads_.end();) {
        if (it->first->ended) {
            if (it->second.joinable()) it->second.join();
            it = threads_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace tallowin::app
