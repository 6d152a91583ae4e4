// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A page loaded in an offscreen browser page, its scripts run, and its DOM
// taken: for similar pages whose text a plain client never sees (written by
// script, or refused without a browser's headers). Strangers' pages: the
// profile is off the record, so nothing they set outlives the renderer, and
// every request they make is held to the address policy.

#include <QObject>
#include <cstddef>
#include <functional>
#include <string>

#include "common/Text.h"
#include "support/AddressPolicy.h"
#include "support/RenderedDocument.h"

class QWebEngineProfile;

namespace tallowin::support {

class PageRenderer : public QObject {
    Q_OBJECT

public:
    explicit PageRenderer(AddressPolicy addresses, QObject* parent = nullptr);
    ~PageRenderer() override;
    PageRenderer(const PageRenderer&) = delete;
    PageRenderer& operator=(const PageRenderer&) = delete;

    using Done = std::function<void(RenderedDocument)>;
    // Starts loading `url` (http or https only) and returns. `done` is called
    // once, from the event loop, within timeoutMs: with the DOM once the page
    // loaded and its scripts had a moment, unless its serialised DOM holds
    // more than `maxChars` characters (measured in the page, so a huge page
    // never crosses into this process), or with why not. A renderer that goes
    // first calls it with "已停止".
    void Start(const std::string& url, int timeoutMs, std::size_t maxChars, Done done);
    // Start, then wait for `done` in an event loop of its own: for a program
    // that has nothing else to do meanwhile. When that loop is ended from
    // outside (every loop of the thread is, on an interrupt), the page ends
    // with it, as "已停止".
    RenderedDocument Render(const std::string& url, int timeoutMs, std::size_t maxChars);

private:
    class Gate;
    class Job;

    // Ends every page under way, each as "已停止".
    void EndJobs();

    QWebEngineProfile* profile_ = nullptr;
    Gate* gate_ = nullptr;
};

}  // namespace tallowin::support
