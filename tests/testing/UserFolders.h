// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Points the user's folders (data, settings, cache, runtime, temporary) into
// one folder of the test's own, so no test reads or writes the user's. The
// temporary and the runtime folder are kept apart so a test can tell which one
// a file went to.

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdlib>

namespace tallowin::testing {

inline void KeepUserFoldersIn(const QTemporaryDir& root) {
    const auto set = [&root](const char* name, const QString& folder) {
        setenv(name, root.filePath(folder).toLocal8Bit().constData(), 1);
    };
    QDir(root.path()).mkdir(QStringLiteral("tmp"));
    QDir(root.path()).mkdir(QStringLiteral("runtime"));
    QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    set("XDG_DATA_HOME", QStringLiteral("data"));
    set("XDG_CONFIG_HOME", QStringLiteral("config"));
    set("XDG_CACHE_HOME", QStringLiteral("cache"));
    set("TMPDIR", QStringLiteral("tmp"));
    set("XDG_RUNTIME_DIR", QStringLiteral("runtime"));
}

}  // namespace tallowin::testing
