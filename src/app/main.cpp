// Start-up: globals, teardown, the main window and its creation handler, then
// the message loop. Closing the window ends the process from its handler.

#include <QApplication>
#include <QIcon>

#include "app/Globals.h"
#include "app/MainWindow.h"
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
    tallowin::app::CreateGlobals();
    tallowin::platform::RegisterTeardown(&tallowin::app::DestroyGlobals);
    auto* window = new tallowin::app::MainWindow;  // lives until the process ends
    window->show();
    window->OnMainWindowCreated();
    return application.exec();
}
