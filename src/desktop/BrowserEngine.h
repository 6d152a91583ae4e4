// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The check run's view of the real browser, its document, the wait and the
// verification window; shared by the main window and tallowin-check.

#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "check/CheckRun.h"
#include "checkrun/Road.h"

class QWidget;

namespace tallowin::support {
class BrowserControl;
class BrowserDocument;
}  // namespace tallowin::support

namespace tallowin::desktop {

class VerificationWindow;

// Reads through the given document reader; with none, every page reads empty.
class DocumentAdapter final : public check::PageDocument {
public:
    explicit DocumentAdapter(support::BrowserDocument* document) : document_(document) {}
    bool Bind(std::uint32_t handle) override;
    common::Text GetOuterHtml() override;

private:
    support::BrowserDocument* document_;
};

// 100 ms steps of the paced wait, serving the GUI meanwhile. Whoever drives
// the run tells it to stop through its observer, not through the wait.
class PacedStep final : public check::PageWait {
public:
    bool Step() override;
};

// A search engine's browser, made the first time a run sends it somewhere:
// an engine the user never asks costs no browser.
class EngineBrowser final : public check::SearchBrowser {
public:
    using Make = std::function<std::unique_ptr<support::BrowserControl>()>;
    explicit EngineBrowser(Make make) : make_(std::move(make)) {}
    // A browser that is there already.
    explicit EngineBrowser(support::BrowserControl& control) : control_(&control) {}
    ~EngineBrowser() override;

    // The browser, made now when it was not yet.
    support::BrowserControl& Control();
    void Navigate(const common::Text& address) override;
    bool IsComplete() const override;
    bool LastLoadSucceeded() const override;
    common::Text CurrentAddress() const override;
    std::uint32_t WindowHandle() const override;

private:
    Make make_;
    std::unique_ptr<support::BrowserControl> owned_;
    support::BrowserControl* control_ = nullptr;
};

// The verification window of an engine (named `engineName`, GBK), opened
// over `owner` (may be null) while the engine asks for its robot check.
class VerificationPrompt final : public check::Verification {
public:
    VerificationPrompt(QWidget* owner, support::BrowserControl& browser, const char* engineName = nullptr);
    VerificationPrompt(QWidget* owner, EngineBrowser& browser, const char* engineName = nullptr);
    ~VerificationPrompt() override;
    void Show() override;
    bool GaveUp() const override;
    void Close() override;

private:
    QPointer<QWidget> owner_;
    std::function<support::BrowserControl&()> browser_;
    const char* engineName_;
    std::unique_ptr<VerificationWindow> window_;
};

// The engines a check on the desktop searches: each its own browser (with a
// profile of its own, so each keeps its cookies and its memory of the
// client), verification window and pacer, all kept as long as this is; the
// document reader, the paced wait and the clock they share.
class DesktopEngines {
public:
    struct Setup {
        // Verification windows open over it (may be null); browsers are its children.
        QWidget* owner = nullptr;
        QWidget* browserParent = nullptr;
        // The profile folder of each engine's browser.
        std::function<QString(const check::Engine&)> profileFolder;
        // Hosts by engine id; an engine not named asks its own.
        std::map<std::string, common::Text, std::less<>> hosts;
        // Whether a person can be asked to pass a robot check.
        bool verification = true;
        // The browser Baidu has already, if any.
        support::BrowserControl* baidu = nullptr;
        // Told of each browser as it is made.
        std::function<void(const check::Engine&, support::BrowserControl&)> made;
        // Where the processes of the machine keep one pace for an engine at
        // its host (a file each); none: each engine's pacer is this process's own.
        std::function<std::string(const check::Engine&, const common::Text& host)> pacingFile;
    };
    DesktopEngines(Setup setup, check::PageDocument& document);
    ~DesktopEngines();
    DesktopEngines(const DesktopEngines&) = delete;
    DesktopEngines& operator=(const DesktopEngines&) = delete;

    // Every engine, for the road.
    checkrun::Engines Engines();
    // The host each engine asks.
    std::vector<common::Text> Hosts() const;

private:
    struct One;
    Setup setup_;
    check::PageDocument& document_;
    PacedStep wait_;
    check::SteadyClock clock_;
    std::vector<std::unique_ptr<One>> engines_;
};

// True when windows can be shown to a person: a display is there and Qt is
// not drawing offscreen.
bool HasDisplay();

}  // namespace tallowin::desktop
