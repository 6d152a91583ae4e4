// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What an offscreen browser page gave for an address. No Qt, so the source
// comparison can take it as it comes.

#include <string>

#include "common/Text.h"

namespace tallowin::support {

struct RenderedDocument {
    bool loaded = false;
    std::string finalUrl;
    std::string html;     // the page's DOM as the browser serialises it, UTF-8
    common::Text reason;  // why it did not load, plain Chinese
    bool tooLarge = false;        // larger than the limit: not taken
    bool refusedAddress = false;  // it led to a private address and went no further
};

}  // namespace tallowin::support
