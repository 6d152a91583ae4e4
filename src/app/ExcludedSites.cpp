// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ExcludedSites.h"

#include <QSettings>
#include <QStringList>

#include "check/Sites.h"
#include "platform/QtText.h"

namespace tallowin::app {

namespace {
const QString kKey = QStringLiteral("excludedSites");

// Named outright: the window and tallowin-check share the file
// (~/.config/tallowin/tallowin.conf) whatever names their application objects carry.
QSettings Settings() { return QSettings(u"tallowin"_qs, u"tallowin"_qs); }
}  // namespace

std::vector<common::Text> LoadExcludedSites() {
    const QStringList stored = Settings().value(kKey).toStringList();
    // Read back through the same rules as typed, so an edited file stays safe.
    return check::ParseExcludedSites(platform_gui::FromQString(stored.join(u'\n')));
}

void SaveExcludedSites(const std::vector<common::Text>& sites) {
    QStringList list;
    for (const common::Text& site : sites) list.append(platform_gui::ToQString(site));
    QSettings settings = Settings();
    settings.setValue(kKey, list);
    settings.sync();
}

}  // namespace tallowin::app
