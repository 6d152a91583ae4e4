// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A web page nobody watches: script dialogs are answered as if dismissed,
// file choosers get nothing, console output is dropped and no window opens.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <functional>

namespace tallowin::support {

class SilentPage : public QWebEnginePage {
    Q_OBJECT

public:
    explicit SilentPage(QWebEngineProfile* profile, QObject* parent = nullptr)
        : QWebEnginePage(profile, parent) {}

    // Called for each top-level navigation typed in (asked for by the program).
    std::function<void()> onTypedNavigation;
    // When set, a navigation of any frame, by any means, goes only where it allows.
    std::function<bool(const QUrl&)> navigationAllowed;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (navigationAllowed && !navigationAllowed(url)) return false;
        if (isMainFrame && type == NavigationTypeTyped && onTypedNavigation) onTypedNavigation();
        return true;
    }
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override {
        return false;
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                  const QString&) override {}
    QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override {
        return {};
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

}  // namespace tallowin::support
