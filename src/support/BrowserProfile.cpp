// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/BrowserProfile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

namespace tallowin::support {

QWebEngineProfile* NewProfile(const QString& folder, const QString& namePrefix, QObject* parent) {
    QWebEngineProfile* profile = nullptr;
    // With no folder, the profile is made with only a parent and gets no storage path.
    if (folder.isEmpty()) {
        profile = new QWebEngineProfile(parent);
    } else {
        // The name's suffix is the first 16 hex digits of the SHA-256 of the absolute path, so a
        // relative and an absolute spelling of one folder give one name.
        const QByteArray folderHash =
            QCryptographicHash::hash(QDir(folder).absolutePath().toUtf8(), QCryptographicHash::Sha256);
        profile = new QWebEngineProfile(namePrefix + QString::fromLatin1(folderHash.toHex().left(16)), parent);
        profile->setPersistentStoragePath(folder);
        profile->setCachePath(folder + QStringLiteral("/cache"));
    }
    // The profile is the connection's context, so the handler goes with the profile.
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                     [](QWebEngineDownloadRequest* download) { download->cancel(); });
    return profile;
}

}  // namespace tallowin::support
