// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/History.h"

#include "desktop/Settings.h"
#include "history/PgStore.h"
#include "history/SqliteStore.h"

namespace tallowin::desktop {

// When the team store opens, the result returns at once with `team` pointing at the same object
// `store` owns. When it fails, its notice is kept, `fellBack` is set, and the user's SQLite file
// is opened instead.
History OpenHistory(const std::string& url, const std::string& sqlitePath) {
    History history;
    if (!url.empty()) {
        history::PgStore::Opened team = history::PgStore::Open(url, {platform::OwnIdentity(), MembersMayDeleteAnyCheck()});
        if (team.store) {
            history.team = team.store.get();
            history.store = std::move(team.store);
            return history;
        }
        history.notice = std::move(team.notice);
        history.fellBack = true;
    }
    // The local store may fail to open too, leaving `store` empty; the run then keeps nothing.
    history::SqliteStore::Opened local =
        history::SqliteStore::Open(sqlitePath.empty() ? history::DefaultHistoryPath() : sqlitePath);
    history.store = std::move(local.store);
    // The team's reason comes first: the file's own is told when there is no team's.
    if (!history.fellBack) history.notice = std::move(local.notice);
    return history;
}

}  // namespace tallowin::desktop
