// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The check run's view of the real browser, its document, the wait and the
// verification window; shared by the main window and tallowin-check.

#include <QPointer>
#include <memory>

#include "check/CheckRun.h"

class QWidget;

namespace tallowin::support {
class BrowserControl;
class BrowserDocument;
}  // namespace tallowin::support

namespace tallowin::desktop {

class VerificationWindow;

class BrowserAdapter final : public check::SearchBrowser {
public:
    explicit BrowserAdapter(support::BrowserControl& browser) : browser_(browser) {}
    void Navigate(const common::Text& address) override;
    bool IsComplete() const override;
    bool LastLoadSucceeded() const override;
    common::Text CurrentAddress() const override;
    std::uint32_t WindowHandle() const override;

private:
    support::BrowserControl& browser_;
};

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

// The verification window, opened over `owner` (may be null) while the engine
// asks for its robot check.
class VerificationPrompt final : public check::Verification {
public:
    VerificationPrompt(QWidget* owner, support::BrowserControl& browser);
    ~VerificationPrompt() override;
    void Show() override;
    bool GaveUp() const override;
    void Close() override;

private:
    QPointer<QWidget> owner_;
    support::BrowserControl& browser_;
    std::unique_ptr<VerificationWindow> window_;
};

// True when windows can be shown to a person: a display is there and Qt is
// not drawing offscreen.
bool HasDisplay();

}  // namespace tallowin::desktop
