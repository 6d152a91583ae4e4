// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shell services: special folders, opening an address in the default browser,
// showing a file selected in the file manager, and the screen size.

#include <functional>

#include "common/Text.h"

namespace tallowin::platform {

enum class SpecialFolder { Desktop, Temporary };

// The folder's path (GBK Text), always ending in "/"; "" when it cannot be
// determined. The desktop folder is not created when missing, and is "" when
// it is the home folder itself; the temporary folder is the user's own
// (UserStateFolder), never the shared /tmp.
common::Text GetSpecialFolder(SpecialFolder folder);

// Hands the address to the desktop's "open" action (xdg-open) when it is an http or
// https address with a host; anything else is never opened. False when it was
// refused or the desktop could not hand it on (a browser that fails to start
// later is not seen).
bool OpenInBrowser(const common::Text& address);

// Asks the file manager to show the file selected; false when nobody answered.
bool ShowInFileManager(const common::Text& path);

struct ScreenSize {
    int width = 0;
    int height = 0;
};
// The primary screen's size in pixels.
ScreenSize PrimaryScreenSize();

// Test seams: record what would be opened or shown instead of doing it.
// The open handler answers as the desktop would.
void SetOpenInBrowserHandlerForTests(std::function<bool(const common::Text&)> handler);
void SetShowInFileManagerHandlerForTests(std::function<bool(const common::Text&)> handler);

}  // namespace tallowin::platform
