// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// For pages whose text only a browser gets: written by script, or refused to a
// plain client. The app implements it with an offscreen browser page of its
// own profile; the verification asks it one page at a time on its own thread.

#include <cstddef>
#include <string>

#include "support/RenderedDocument.h"

namespace tallowin::sources {

using RenderedPage = support::RenderedDocument;

class BrowserFallback {
public:
    virtual ~BrowserFallback() = default;
    // Loads the page, lets its scripts run, and gives its DOM, unless it is
    // larger than `maxBytes`. Must come back within the time limit it is given.
    virtual RenderedPage Render(const std::string& url, int timeoutMs, std::size_t maxBytes) = 0;
};

}  // namespace tallowin::sources
