// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: globals, teardown, the main window and its creation handler, the
// article file named on the command line, then the message loop. Closing the
// window ends the process from its handler.

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QUrl>

#include "app/Globals.h"
#include "app/MainWindow.h"
#include "app/Translations.h"
#include "common/BuildConstants.h"
#include "platform/Process.h"

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    // Names the user's data folder (the search browser's cookies) and settings.
    QCoreApplication::setApplicationName(u"tallowin"_qs);
    QApplication::setApplicationVersion(QString::fromLatin1(tallowin::common::kVersionNumber));
    // Ties the windows to the installed menu entry and icon (the task bar, Wayland).
    QGuiApplication::setDesktopFileName(u"cn.tallowin.Tallowin"_qs);
    QApplication::setWindowIcon(QIcon::fromTheme(u"cn.tallowin.Tallowin"_qs));
    // The file dialogs and the standard buttons speak the user's language.
    tallowin::app::InstallQtTranslations(QLocale::system());
    tallowin::app::CreateGlobals();
    tallowin::platform::RegisterTeardown(&tallowin::app::DestroyGlobals);
    auto* window = new tallowin::app::MainWindow;  // lives until the process ends
    window->show();
    window->OnMainWindowCreated();
    // `tallowin FILE` (the menu entry's %f) opens the article in the box.
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1) {
        const QString file = arguments.at(1);
        window->LoadArticleFile(file.startsWith(u"file:"_qs) ? QUrl(file).toLocalFile() : file);
    }
    return application.exec();
}
