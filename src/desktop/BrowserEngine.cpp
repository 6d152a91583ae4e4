// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/BrowserEngine.h"

#include <QGuiApplication>

#include "check/MachinePacing.h"
#include "desktop/VerificationWindow.h"
#include "support/BrowserControl.h"
#include "support/BrowserDocument.h"
#include "support/PacedWait.h"

namespace tallowin::desktop {

// Binding fails outright when the adapter was made without a reader; otherwise the reader's own
// answer is passed up.
bool DocumentAdapter::Bind(std::uint32_t handle) {
    return document_ != nullptr && document_->Bind(handle);
}

// With no reader every page reads as an empty text, so a check sees nothing rather than stopping.
common::Text DocumentAdapter::GetOuterHtml() {
    return document_ != nullptr ? document_->GetOuterHtml() : common::Text();
}

// Each step is one 100 ms paced wait, and its answer is passed straight back to the run's waiting
// loop.
bool PacedStep::Step() { return support::PacedWait(100, 0); }

EngineBrowser::~EngineBrowser() = default;

// The browser is built on first use through `make_` and kept in `owned_` for as long as this
// object lives. When an existing browser was given, `control_` is set from the start, so `make_`
// is never called.
support::BrowserControl& EngineBrowser::Control() {
    if (control_ == nullptr) {
        owned_ = make_();
        control_ = owned_.get();
    }
    return *control_;
}

void EngineBrowser::Navigate(const common::Text& address) { Control().SetAddress(address); }
// These queries never build the browser: before the first Navigate they report not complete, no
// successful load, an empty address and a handle of 0.
bool EngineBrowser::IsComplete() const { return control_ != nullptr && control_->IsComplete(); }
bool EngineBrowser::LastLoadSucceeded() const { return control_ != nullptr && control_->LastLoadSucceeded(); }
common::Text EngineBrowser::CurrentAddress() const {
    return control_ != nullptr ? control_->CurrentAddress() : common::Text();
}
std::uint32_t EngineBrowser::WindowHandle() const { return control_ != nullptr ? control_->WindowHandle() : 0; }

// The lambda holds the browser by reference, so the given control must outlive this prompt.
VerificationPrompt::VerificationPrompt(QWidget* owner, support::BrowserControl& browser, const char* engineName)
    : owner_(owner), browser_([&browser]() -> support::BrowserControl& { return browser; }), engineName_(engineName) {}

// The engine's browser is only asked for inside Show, so a prompt that never opens does not cause
// the browser to be built.
VerificationPrompt::VerificationPrompt(QWidget* owner, EngineBrowser& browser, const char* engineName)
    : owner_(owner), browser_([&browser]() -> support::BrowserControl& { return browser.Control(); }),
      engineName_(engineName) {}

VerificationPrompt::~VerificationPrompt() = default;

// Only one window is opened; further calls while it exists do nothing. The QPointer gives null
// once the owner has been destroyed.
void VerificationPrompt::Show() {
    if (!window_) window_ = std::make_unique<VerificationWindow>(owner_.data(), browser_(), engineName_);
}

// With no window open, the run counts as not given up.
bool VerificationPrompt::GaveUp() const { return window_ && window_->GaveUp(); }

// Destroying the window makes it put the borrowed browser view back where it came from.
void VerificationPrompt::Close() { window_.reset(); }

// Member order matters: `browser` is built before `prompt`, which binds to it, and `pacer` after
// `engine`, whose pacing it reads.
struct DesktopEngines::One {
    One(const check::Engine& e, EngineBrowser::Make make, QWidget* owner, bool verify, common::Text h)
        : engine(e), browser(std::move(make)), prompt(owner, browser, e.name), verification(verify), host(std::move(h)) {}
    One(const check::Engine& e, support::BrowserControl& control, QWidget* owner, bool verify, common::Text h)
        : engine(e), browser(control), prompt(owner, browser, e.name), verification(verify), host(std::move(h)) {}
    const check::Engine& engine;
    EngineBrowser browser;
    VerificationPrompt prompt;
    bool verification;
    common::Text host;
    // Kept while the engine's browser is: the engine remembers a fast client.
    check::QueryPacer pacer{engine.pacing};
    std::unique_ptr<check::MachinePacing> machine;  // the pace the machine's processes share
};

// Each engine's host is the one named for its id in the setup, else the engine's own. Baidu uses
// the browser the setup already has when one is given; every other engine gets a factory that
// builds its browser on first use.
DesktopEngines::DesktopEngines(Setup setup, check::PageDocument& document)
    : setup_(std::move(setup)), document_(document) {
    for (const check::Engine* engine : check::Engines()) {
        const auto named = setup_.hosts.find(engine->id);
        common::Text host = named != setup_.hosts.end() ? named->second : common::Text(engine->host);
        if (engine == &check::BaiduEngine() && setup_.baidu != nullptr) {
            engines_.push_back(std::make_unique<One>(*engine, *setup_.baidu, setup_.owner, setup_.verification, host));
            continue;
        }
        // The factory captures `this` and reads `setup_` when it finally runs, so this object must
        // stay where it is; copying is deleted.
        EngineBrowser::Make make = [this, engine] {
            auto control =
                std::make_unique<support::BrowserControl>(setup_.browserParent, common::Text(), setup_.profileFolder(*engine));
            control->MoveAndSize(8, 16, 96, 48);
            if (setup_.made) setup_.made(*engine, *control);
            return control;
        };
        engines_.push_back(std::make_unique<One>(*engine, std::move(make), setup_.owner, setup_.verification, host));
    }
    // With no pacing file, each pacer keeps only this process's own pace. Sharing is set up after
    // every engine exists, so each pacer is linked to the machine-wide pace of its engine at its
    // host.
    if (!setup_.pacingFile) return;
    for (const std::unique_ptr<One>& one : engines_) {
        one->machine = std::make_unique<check::MachinePacing>(setup_.pacingFile(one->engine, one->host));
        one->pacer.Share(one->machine.get());
    }
}

DesktopEngines::~DesktopEngines() = default;

// The result points into this object (engines, wait, clock, document), so it is only valid while
// this object lives. The prompt is passed only when a person may be asked; otherwise it is null.
checkrun::Engines DesktopEngines::Engines() {
    checkrun::Engines engines{{}, &wait_, &clock_};
    for (const std::unique_ptr<One>& one : engines_) {
        engines.engines.push_back({&one->engine, &one->browser, &document_, one->verification ? &one->prompt : nullptr,
                                   one->host, &one->pacer});
    }
    return engines;
}

std::vector<common::Text> DesktopEngines::Hosts() const {
    std::vector<common::Text> hosts;
    for (const std::unique_ptr<One>& one : engines_) hosts.push_back(one->host);
    return hosts;
}

// An empty platform name, as well as the offscreen and minimal platforms, counts as having no
// display.
bool HasDisplay() {
    const QString platform = QGuiApplication::platformName();
    return !platform.isEmpty() && platform != u"offscreen" && platform != u"minimal";
}

}  // namespace tallowin::desktop
