// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Verifies the sources of the check on screen: every distinct similar page
// fetched and compared with the article, on a thread of its own so that no
// page ever holds up the window. The report goes to the controller, which
// holds it with the check it belongs to. Pages that need a browser are rendered on
// the GUI thread (Qt WebEngine lives there) while the worker waits for them,
// still heeding a stop.

#include <QObject>
#include <QString>
#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "check/Finding.h"
#include "checkrun/Road.h"
#include "common/Text.h"
#include "sources/Verify.h"
#include "support/AddressPolicy.h"

namespace tallowin::support {
class PageRenderer;
}

namespace tallowin::app {

class SourceVerification : public QObject, public checkrun::SourcesPort {
    Q_OBJECT

public:
    enum class State { Idle, Running, Stopping };
    Q_ENUM(State)

    // Without a browser, pages that need one end as such (the window's tests
    // have no Chromium). `searchHosts` may be reached though they are private.
    SourceVerification(bool withBrowser, std::vector<common::Text> searchHosts, QObject* parent = nullptr);
    ~SourceVerification() override;
    SourceVerification(const SourceVerification&) = delete;
    SourceVerification& operator=(const SourceVerification&) = delete;

    State CurrentState() const { return state_; }
    bool IsBusy() const { return state_ != State::Idle; }

    // Starts verifying; a verification under way is stopped and its result
    // never shown. False, doing nothing, when there is no page to verify.
    bool Start(const std::string& article, const std::vector<check::SegmentFinding>& findings,
               const std::vector<common::Text>& excludedSites);
    // The road's port: starts verifying after a run.
    void Verify(const std::string& article, const std::vector<check::SegmentFinding>& findings,
                const std::vector<common::Text>& excludedSites) override {
        Start(article, findings, excludedSites);
    }
    // The pages in flight end as stopped; what was compared is kept.
    void Stop();
    // Stops, and never tells what it found (the findings it belonged to are gone).
    void Clear();

    // What the last Start found wrong in the settings, for the status line:
    // entries of [sources] allowPrivate that are not HOST:PORT. Empty when none.
    QString SettingsNotice() const { return settingsNotice_; }

    // Per-page limits; the defaults of a real run unless a test narrows them.
    sources::FetchLimits limits;

signals:
    void stateChanged(tallowin::app::SourceVerification::State state);
    void progressChanged(int done, int total);
    // A verification ended (stopped or not) with its report, null when it
    // could not be made.
    void finished(std::shared_ptr<const tallowin::sources::SourcesReport> report);

private:
    struct Job;
    class GuiBrowser;

    void SetState(State state);
    void OnSourceEnded(unsigned generation, int done);
    void OnJobEnded(unsigned generation, std::shared_ptr<const sources::SourcesReport> report);
    // Renders on the GUI thread without waiting there: the promise is kept
    // from the event loop, so no handler ever runs inside a render.
    void RenderHere(unsigned generation, const support::AddressPolicy& addresses, const std::string& url,
                    int timeoutMs, std::size_t maxBytes,
                    const std::shared_ptr<std::promise<sources::RenderedPage>>& promise);
    void DropRenderer();
    void JoinEnded();

    bool withBrowser_;
    std::vector<common::Text> searchHosts_;
    QString settingsNotice_;
    // Made on first need, a new one for every verification: a page that needs
    // a browser is rare, and no cookie a page set outlives its verification.
    support::PageRenderer* renderer_ = nullptr;
    State state_ = State::Idle;
    unsigned generation_ = 0;
    std::shared_ptr<Job> job_;
    // Threads of stopped jobs may still be ending; joined once they have.
    std::vector<std::pair<std::shared_ptr<Job>, std::thread>> threads_;
    int done_ = 0;
    int total_ = 0;
};

}  // namespace tallowin::app
