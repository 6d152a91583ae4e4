// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/BrowserEngine.h"

#include <QGuiApplication>

#include "desktop/VerificationWindow.h"
#include "support/BrowserControl.h"
#include "support/BrowserDocument.h"
#include "support/PacedWait.h"

namespace tallowin::desktop {

void BrowserAdapter::Navigate(const common::Text& address) { browser_.SetAddress(address); }
bool BrowserAdapter::IsComplete() const { return browser_.IsComplete(); }
bool BrowserAdapter::LastLoadSucceeded() const { return browser_.LastLoadSucceeded(); }
common::Text BrowserAdapter::CurrentAddress() const { return browser_.CurrentAddress(); }
std::uint32_t BrowserAdapter::WindowHandle() const { return browser_.WindowHandle(); }

bool DocumentAdapter::Bind(std::uint32_t handle) {
    return document_ != nullptr && document_->Bind(handle);
}

common::Text DocumentAdapter::GetOuterHtml() {
    return document_ != nullptr ? document_->GetOuterHtml() : common::Text();
}

bool PacedStep::Step() { return support::PacedWait(100, 0); }

VerificationPrompt::VerificationPrompt(QWidget* owner, support::BrowserControl& browser)
    : owner_(owner), browser_(browser) {}

VerificationPrompt::~VerificationPrompt() = default;

void VerificationPrompt::Show() {
    if (!window_) window_ = std::make_unique<VerificationWindow>(owner_.data(), browser_);
}

bool VerificationPrompt::GaveUp() const { return window_ && window_->GaveUp(); }

void VerificationPrompt::Close() { window_.reset(); }

bool HasDisplay() {
    const QString platform = QGuiApplication::platformName();
    return !platform.isEmpty() && platform != u"offscreen" && platform != u"minimal";
}

}  // namespace tallowin::desktop
