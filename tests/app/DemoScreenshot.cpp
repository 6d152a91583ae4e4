// SPDX-License-Identifier: GPL-3.0-or-later
// Drives the real main window through one check of an article against a
// running search stand-in and saves a picture of the window with the report,
// and optionally one of the details window of the row with most similar pages
// and one of the window on its 来源 tab, once the sources are verified:
//   tallowin-demo-screenshot SEARCH_HOST INFO_HOST ARTICLE_FILE OUT_PNG [DETAILS_PNG [SOURCES_PNG]]
// The pages of example.net (and of example.net.localhost, where the stand-in
// serves its pages under their own sites) count as the user's own site; run it
// with a settings folder of its own (XDG_CONFIG_HOME), as tools/demo does.

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <cstdio>

#include "app/DetailsWindow.h"
#include "app/ExcludedSites.h"
#include "app/Globals.h"
#include "app/MainWindow.h"
#include "app/SourceVerification.h"
#include "app/SourcesView.h"
#include "platform/QtText.h"

namespace {

// Lets the pages and the last repaint settle. Not quit(): it would close the
// window, and closing ends the process.
void Settle(int ms) {
    QEventLoop settle;
    QTimer::singleShot(ms, &settle, &QEventLoop::quit);
    settle.exec();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 || argc > 7) {
        std::fprintf(stderr,
                     "usage: %s SEARCH_HOST INFO_HOST ARTICLE_FILE OUT_PNG [DETAILS_PNG [SOURCES_PNG]]\n",
                     argv[0]);
        return 2;
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(u"tallowin-demo"_qs);
    QFile article(QString::fromLocal8Bit(argv[3]));
    if (!article.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[3]);
        return 2;
    }
    tallowin::app::CreateGlobals();
    tallowin::app::SaveExcludedSites({"example.net", "example.net.localhost"});
    using tallowin::platform_gui::FromQString;
    tallowin::app::MainWindow window({FromQString(QString::fromLocal8Bit(argv[1])),
                                      FromQString(QString::fromLocal8Bit(argv[2]))});
    window.show();
    window.编辑框_article->setPlainText(QString::fromUtf8(article.readAll()).trimmed());
    window.按钮2->click();
    // The sources follow the run in the background; the pages are local.
    if (window.Verification().IsBusy()) {
        QEventLoop verifying;
        QObject::connect(&window.Verification(), &tallowin::app::SourceVerification::finished,
                         &verifying, &QEventLoop::quit);
        QTimer::singleShot(60000, &verifying, &QEventLoop::quit);
        verifying.exec();
        if (window.Verification().IsBusy()) std::fprintf(stderr, "the sources took over a minute\n");
    }
    // The tints read better without the last row's selection over them.
    window.超级列表框_result->clearSelection();
    Settle(1500);
    bool saved = window.grab().save(QString::fromLocal8Bit(argv[4]), "PNG");
    if (argc >= 6) {
        int row = -1;
        std::size_t most = 0;
        for (std::size_t r = 0; r < window.Findings().size(); ++r) {
            if (window.Findings()[r].similarPages.size() > most) {
                most = window.Findings()[r].similarPages.size();
                row = static_cast<int>(r);
            }
        }
        window.SelectRow(row);
        window.OpenDetailsWindow();
        if (tallowin::app::DetailsWindow* details = window.OpenDetails()) {
            Settle(500);
            saved = details->grab().save(QString::fromLocal8Bit(argv[5]), "PNG") && saved;
        } else {
            saved = false;
        }
    }
    if (argc == 7) {
        window.选项卡_right->setCurrentWidget(window.来源页);
        Settle(500);
        saved = window.grab().save(QString::fromLocal8Bit(argv[6]), "PNG") && saved;
    }
    tallowin::app::DestroyGlobals();
    return saved ? 0 : 1;
}
