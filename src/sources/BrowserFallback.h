// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// For pages whose text only a browser gets: written by script, or refused to a
// plain client. The app implements it with an offscreen browser page of its
// own profile; the verification asks it one page at a time on its own thread.

#include <string>

#include "common/Text.h"

namespace tallowin::sources {

struct RenderedPage {
    bool loaded = false;
    std::string finalUrl;
    std::string html;     // the page's DOM as the browser serialises it, UTF-8
    common::Text reason;  // why it did not load, plain Chinese
};

class BrowserFallback {
public:
    virtual ~BrowserFallback() = default;
    // Loads the page, lets its scripts run, and gives its DOM. Must come back
    // within the fetch time limit it is given.
    virtual RenderedPage Render(const std::string& url, int timeoutMs) = 0;
};

}  // namespace tallowin::sources
