// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Shell.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/Files.h"
#include "platform/QtText.h"

namespace tallowin::platform {
namespace {

std::function<bool(const common::Text&)> g_openHandler;
std::function<bool(const common::Text&)> g_showHandler;

}  // namespace

common::Text GetSpecialFolder(SpecialFolder folder) {
    // The shared /tmp would let users of one machine overwrite each other's files
    // and plant links there; the temporary folder is the user's own.
    if (folder == SpecialFolder::Temporary) return UserStateFolder();
    QString path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (path.isEmpty()) return {};
    // The XDG folders name the home folder itself when ~/Desktop is missing:
    // no place to drop files among the user's settings (.bashrc, .profile, ...).
    const char* home = std::getenv("HOME");
    std::error_code error;
    if (home == nullptr || home[0] == '\0' ||
        std::filesystem::equivalent(QFile::encodeName(path).toStdString(), home, error)) {
        return {};
    }
    if (!path.endsWith(u'/')) path += u'/';
    return platform_gui::FromQString(path);
}

bool OpenInBrowser(const common::Text& address) {
    // The addresses come from pages on the web: a file:, smb: or desktop-file
    // address would have the desktop open or run something local.
    const QUrl url(platform_gui::ToQString(address));
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty()) {
        return false;
    }
    if (g_openHandler) return g_openHandler(address);
    // False when the desktop has no way to open it (no xdg-open, no handler).
    return QDesktopServices::openUrl(url);
}

bool ShowInFileManager(const common::Text& path) {
    if (g_showHandler) return g_showHandler(path);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        u"org.freedesktop.FileManager1"_qs, u"/org/freedesktop/FileManager1"_qs,
        u"org.freedesktop.FileManager1"_qs, u"ShowItems"_qs);
    const QString uri = QUrl::fromLocalFile(platform_gui::ToQString(path)).toString();
    call << QStringList{uri} << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

ScreenSize PrimaryScreenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    const QSize size = screen->size();
    return {size.width(), size.height()};
}

void SetOpenInBrowserHandlerForTests(std::function<bool(const common::Text&)> handler) {
    g_openHandler = std::move(handler);
}
void SetShowInFileManagerHandlerForTests(std::function<bool(const common::Text&)> handler) {
    g_showHandler = std::move(handler);
}

}  // namespace tallowin::platform
