// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The history the window and tallowin-check keep their checks in: the team's
// PostgreSQL database when an address is chosen ("[store] url" in
// tallowin.conf, TALLOWIN_STORE over it, tallowin-check --store over both),
// else the user's own SQLite file.

#include <memory>
#include <string>

#include "history/Store.h"
#include "history/Team.h"

namespace tallowin::desktop {

struct History {
    std::unique_ptr<history::Store> store;  // none: nothing is kept this time
    history::TeamStore* team = nullptr;     // the store itself, when it is the team's
    // Kind None, or what stood in the way: of the team's store (the user's
    // file then stands in: `fellBack`), or of the file.
    history::StoreError notice;
    bool fellBack = false;
};

// Opens the team's store at `url` when it is set; when that cannot be had,
// and for no address, the SQLite file at `sqlitePath` (the shared one when empty).
History OpenHistory(const std::string& url, const std::string& sqlitePath = {});

}  // namespace tallowin::desktop
