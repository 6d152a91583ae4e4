// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/BrowserDocument.h"

#include "platform/Messages.h"
#include "platform/Windows.h"
#include "support/CodePages.h"

namespace tallowin::support {

namespace gui = platform_gui;

namespace {

constexpr unsigned kDocumentTimeoutMs = 1000;

}  // namespace

BrowserDocument::BrowserDocument() { platform::InitializeAutomation(); }

BrowserDocument::~BrowserDocument() {
    // The document goes before the automation it belongs to.
    document_.Release();
    platform::UninitializeAutomation();
}

// Initialising automation again gives this copy its own start, which its destructor undoes, so the
// original and the copy each keep the count balanced.
BrowserDocument::BrowserDocument(const BrowserDocument& other)
    : document_(other.document_), window_(other.window_) {
    platform::InitializeAutomation();
}

// Assignment copies the document and window only; both objects have already initialised automation
// once each, so the count needs no change here.
BrowserDocument& BrowserDocument::operator=(const BrowserDocument& other) = default;

bool BrowserDocument::Bind(std::uint32_t windowHandle) {
    if (!gui::IsWindow(windowHandle)) return false;
    window_ = windowHandle;
    // A failed lookup may leave the old document in document_ untouched (no rendering window
    // found), so it is released here rather than kept.
    if (!DocumentFromWindow(window_, document_)) ClearDocument();
    return !document_.IsEmpty();
}

platform::AutomationObject BrowserDocument::GetDocument() const { return document_; }

void BrowserDocument::ClearDocument() { document_.Release(); }

std::uint32_t BrowserDocument::FindBrowserServerWindow(std::uint32_t parent) {
    std::uint32_t child = gui::FindChildWindow(parent, 0);
    // The loop ends on 0 and also on any handle whose top bit is set, since the cast reads it as
    // negative.
    while (static_cast<std::int32_t>(child) > 0) {
        if (GetWindowClassName(child) == kBrowserServerClass) return child;
        if (const std::uint32_t found = FindBrowserServerWindow(child); found != 0) return found;
        // Moves to the next sibling after the one just searched, with its whole subtree done
        // first.
        child = gui::FindChildWindow(parent, child);
        gui::ProcessPendingMessages();
    }
    return 0;
}

bool BrowserDocument::DocumentFromWindow(std::uint32_t window,
                                         platform::AutomationObject& document) {
    if (GetWindowClassName(window) != kBrowserServerClass) {
        window = FindBrowserServerWindow(window);
        if (window == 0) return false;
    }
    const std::uint32_t message = gui::RegisterWindowMessage("WM_HTML_GETOBJECT");
    std::intptr_t result = 0;
    // The result starts at 0, so a send that times out after one second or fails leaves 0 to be
    // converted.
    gui::SendMessageTimeout(window, message, 0, 0, kDocumentTimeoutMs, &result);
    document = gui::ObjectFromResult(result, gui::kIidHtmlDocument);
    return !document.IsEmpty();
}

common::Text BrowserDocument::GetOuterHtml() const {
    platform::AutomationObject element = document_.Get("documentElement").AsObject();
    const std::u16string html = element.Get("outerHTML").AsWide();
    element.Release();
    common::Bytes wide;
    // Each UTF-16 unit is packed low byte first, the UTF-16LE layout WideBufferToGbk reads; e.g.
    // U+4E2D gives 0x2D then 0x4E.
    wide.reserve(html.size() * 2);
    for (const char16_t unit : html) {
        wide.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        wide.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return WideBufferToGbk(wide);
}

common::Text GetWindowClassName(std::uint32_t window) {
    char buffer[50];
    gui::GetClassNameInto(window, buffer, sizeof buffer);
    return common::Text(buffer);
}

}  // namespace tallowin::support
