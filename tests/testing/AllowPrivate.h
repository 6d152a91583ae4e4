// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The test servers' ports named in the settings, as a user names a service of
// their own network: similar pages are read from private addresses only there.

#include <QSettings>
#include <QStringList>
#include <initializer_list>

namespace tallowin::testing {

// The entries of [sources] allowPrivate, as a user would write them.
inline void AllowPrivate(const QStringList& entries) {
    QSettings settings(QStringLiteral("tallowin"), QStringLiteral("tallowin"));
    settings.setValue(QStringLiteral("sources/allowPrivate"), entries);
    settings.sync();
}

inline void AllowPrivatePorts(std::initializer_list<int> ports) {
    QStringList list;
    for (const int port : ports) list.append(QStringLiteral("127.0.0.1:") + QString::number(port));
    AllowPrivate(list);
}

}  // namespace tallowin::testing
