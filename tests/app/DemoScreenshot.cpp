// SPDX-License-Identifier: GPL-3.0-or-later
// Drives the real main window through checks against a running search
// stand-in and saves what a user sees, for the README:
//   tallowin-demo-screenshot SEARCH_HOST INFO_HOST ARTICLE LONG_ARTICLE OUT_DIR ROBOT_HOST CHECK WECHAT_ARTICLE
// writes into OUT_DIR
//   screenshot.png            ARTICLE checked, the window at its minimum size
//   screenshot-details.png    the details window of the row with most similar pages
//   screenshot-maximised.png  the same run, the window filling the screen
//   screenshot-sources.png    the same run's 来源 tab, once the sources are verified
//   screenshot-report.png     LONG_ARTICLE checked, the report tab, filling the screen
//   screenshot-history.png    ARTICLE's check opened again from the history, its 来源 tab
//   screenshot-engines.png    ARTICLE and WECHAT_ARTICLE (a copy only the stand-in's
//                             "WeChat" index holds) checked on Baidu and the WeChat
//                             search: the rows mark the engines that searched them, the
//                             搜索引擎 menu is open
//   screenshot-robot-check.png the whole screen while the robot check of ROBOT_HOST (a
//                             stand-in that asks at the second query) waits for a
//                             person, after a click has opened the main window's report tab
//   screenshot-command-line.png a terminal in the writer's language (run it under a zh_*
//                             locale): CHECK (tallowin-check) --help, then a check of ARTICLE
// The pages of example.net (and of example.net.localhost, where the stand-in
// serves its pages under their own sites) count as the user's own site; run it
// with a settings folder of its own (XDG_CONFIG_HOME), as tools/demo does.

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTemporaryDir>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "app/DetailsWindow.h"
#include "desktop/Settings.h"
#include "app/Globals.h"
#include "app/HistoryDialog.h"
#include "app/MainWindow.h"
#include "app/SourceVerification.h"
#include "app/SourcesView.h"
#include "app/Translations.h"
#include "desktop/VerificationWindow.h"
#include "platform/QtText.h"

namespace {

using tallowin::app::MainWindow;
using tallowin::app::MainWindowSettings;
using tallowin::platform_gui::FromQString;

// Lets the pages and the last repaint settle. Not quit(): it would close the
// window, and closing ends the process.
void Settle(int ms) {
    QEventLoop settle;
    QTimer::singleShot(ms, &settle, &QEventLoop::quit);
    settle.exec();
}

bool ReadArticle(const char* path, QString& text) {
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return false;
    }
    text = QString::fromUtf8(file.readAll()).trimmed();
    return true;
}

void CheckArticle(MainWindow& window, const QString& article) {
    window.编辑框_article->setPlainText(article);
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
    window.超级列表框_result->scrollToTop();
}

bool Save(QWidget& widget, const QString& folder, const char* name) {
    Settle(800);
    const QString path = folder + u'/' + QString::fromLatin1(name);
    if (widget.grab().save(path, "PNG")) return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

void Maximise(MainWindow& window) {
    // No window manager under Xvfb: the screen's whole area stands for maximised.
    window.setGeometry(window.screen()->availableGeometry());
}

// Checks `article` and a paragraph only the stand-in's WeChat search holds on
// the engines of the 搜索引擎 menu (Baidu, then the WeChat search where Baidu
// found nothing), then saves the window with that menu open.
bool SaveEngines(MainWindow& window, const QString& article, const QString& wechat, const QString& folder) {
    window.showNormal();
    window.setGeometry(QRect(QPoint(0, 0), QSize(tallowin::app::kMinimumWidth, tallowin::app::kMinimumHeight)));
    CheckArticle(window, wechat + u"\n\n"_qs + article);
    window.选项卡_right->setCurrentIndex(1);
    Settle(800);
    // The 检查 menu, then its 搜索引擎 submenu, open as a click would open them.
    QAction* check = window.menuBar()->actions().value(1);
    if (check == nullptr || check->menu() == nullptr) return false;
    window.menuBar()->setActiveAction(check);
    Settle(400);
    check->menu()->setActiveAction(window.菜单_搜索引擎->menuAction());
    window.菜单_搜索引擎->popup(check->menu()->mapToGlobal(check->menu()->actionGeometry(window.菜单_搜索引擎->menuAction()).topRight()));
    Settle(800);
    const QRect area = window.frameGeometry().united(window.菜单_搜索引擎->geometry());
    const QString path = folder + u"/screenshot-engines.png"_qs;
    const bool saved = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                           .save(path, "PNG");
    if (!saved) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    window.菜单_搜索引擎->hide();
    check->menu()->hide();
    return saved;
}

// A window of its own checks `article` against a stand-in that asks for its
// robot check at the second query. While the robot-check window waits for a
// person, a click on the main window's 检查报告 tab opens it (the window is not
// blocked), the whole screen is saved, and Esc in the main window ends the run.
bool SaveRobotCheck(const MainWindowSettings& settings, const QString& article, const QString& folder) {
    MainWindow window(settings);
    window.show();
    Maximise(window);
    bool saved = false;
    QTimer look;
    look.setInterval(200);
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (dynamic_cast<tallowin::desktop::VerificationWindow*>(w) == nullptr || !w->isVisible()) continue;
            look.stop();
            Settle(2500);  // the engine's page loads in it
            QTabBar* tabs = window.选项卡_right->tabBar();
            QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                              tabs->mapTo(&window, tabs->tabRect(1).center()));
            Settle(800);
            const QString path = folder + u"/screenshot-robot-check.png"_qs;
            saved = window.选项卡_right->currentIndex() == 1 &&
                    QGuiApplication::primaryScreen()->grabWindow(0).save(path, "PNG");
            if (!saved) std::fprintf(stderr, "the report tab did not open, or cannot write %s\n", qPrintable(path));
            window.activateWindow();
            if (QTest::qWaitForWindowActive(&window)) {
                QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
            } else {
                window.StopCheck();
            }
            return;
        }
    });
    look.start();
    window.编辑框_article->setPlainText(article);
    window.按钮2->click();
    if (!saved) std::fprintf(stderr, "no robot check was asked for\n");
    return saved;
}

// Opens the oldest check of the history (the first article's) in `window`
// and shows its 来源 tab: the figures of that check, and its sources as the
// history kept them.
bool SaveOpenedFromHistory(MainWindow& window, const QString& folder) {
    tallowin::app::HistoryDialog* dialog = window.OpenHistoryDialog();
    if (dialog == nullptr) {
        std::fprintf(stderr, "the history cannot be opened\n");
        return false;
    }
    dialog->SelectCheck(dialog->列表_历史->rowCount() - 1);
    dialog->按钮_打开->click();
    window.选项卡_right->setCurrentWidget(window.来源页);
    return Save(window, folder, "screenshot-history.png");
}

// What a writer on a Chinese desktop reads in a terminal: `tallowin-check
// --help`, then a check of the article (the JSON report to a file).
bool SaveCommandLine(const QString& check, const QString& searchHost, const char* articlePath, const QString& folder) {
    const QTemporaryDir work;
    const QString name = u"红烧肉.txt"_qs;
    if (!QFile::copy(QString::fromLocal8Bit(articlePath), QDir(work.path()).filePath(name))) return false;
    const auto run = [&](const QStringList& arguments, QString& shown) {
        QProcess process;
        process.setWorkingDirectory(work.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
        environment.remove(u"LC_ALL"_qs);
        environment.remove(u"LC_MESSAGES"_qs);
        environment.insert(u"LANG"_qs, u"zh_CN.UTF-8"_qs);
        process.setProcessEnvironment(environment);
        process.start(check, arguments);
        if (!process.waitForFinished(120000)) return false;
        shown += QString::fromUtf8(process.readAllStandardOutput()) + QString::fromUtf8(process.readAllStandardError());
        return true;
    };
    QString terminal = u"$ echo $LANG\nzh_CN.UTF-8\n$ tallowin-check --help\n"_qs;
    if (!run({u"--help"_qs}, terminal)) return false;
    // --fresh: the window has read the article lately, and its findings would be taken over unsaid.
    terminal += u"$ tallowin-check --search-host "_qs + searchHost + u" --fresh --json 报告.json "_qs + name + u'\n';
    if (!run({u"--search-host"_qs, searchHost, u"--fresh"_qs, u"--json"_qs, u"报告.json"_qs, name}, terminal))
        return false;
    terminal += u"$"_qs;
    QLabel shown;
    shown.setTextFormat(Qt::PlainText);
    shown.setText(terminal);
    QFont mono(u"WenQuanYi Micro Hei Mono"_qs);
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(14);
    shown.setFont(mono);
    shown.setMargin(14);
    shown.setStyleSheet(u"QLabel { background: #1e1e1e; color: #e0e0e0; }"_qs);
    // Its whole size: adjustSize would hold a window to two thirds of the screen.
    shown.resize(shown.sizeHint());
    shown.show();
    return Save(shown, folder, "screenshot-command-line.png");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 9) {
        std::fprintf(stderr,
                     "usage: %s SEARCH_HOST INFO_HOST ARTICLE LONG_ARTICLE OUT_DIR ROBOT_HOST CHECK WECHAT_ARTICLE\n",
                     argv[0]);
        return 2;
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(u"tallowin-demo"_qs);
    tallowin::app::InstallQtTranslations(QLocale::system());
    QString article, longArticle, wechat;
    if (!ReadArticle(argv[3], article) || !ReadArticle(argv[4], longArticle) || !ReadArticle(argv[8], wechat)) return 2;
    const QString folder = QString::fromLocal8Bit(argv[5]);

    tallowin::app::CreateGlobals();
    tallowin::desktop::SaveExcludedSites({"example.net", "example.net.localhost"});
    // The stand-in serves every engine.
    const tallowin::common::Text search = FromQString(QString::fromLocal8Bit(argv[1]));
    MainWindowSettings settings{search, FromQString(QString::fromLocal8Bit(argv[2]))};
    settings.engineHosts = {{"sogou", search}, {"weixin", search}};
    MainWindow window(settings);
    window.show();
    window.move(0, 0);
    window.resize(tallowin::app::kMinimumWidth, tallowin::app::kMinimumHeight);
    CheckArticle(window, article);
    bool saved = Save(window, folder, "screenshot.png");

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
        saved = Save(*details, folder, "screenshot-details.png") && saved;
        delete details;
    } else {
        saved = false;
    }
    window.超级列表框_result->clearSelection();

    Maximise(window);
    saved = Save(window, folder, "screenshot-maximised.png") && saved;
    window.选项卡_right->setCurrentWidget(window.来源页);
    saved = Save(window, folder, "screenshot-sources.png") && saved;

    CheckArticle(window, longArticle);
    window.选项卡_right->setCurrentIndex(1);
    saved = Save(window, folder, "screenshot-report.png") && saved;
    saved = SaveOpenedFromHistory(window, folder) && saved;

    saved = SaveEngines(window, article, wechat, folder) && saved;

    // Text not cut as before, so none of it is taken over from the checks above.
    window.hide();
    saved = SaveRobotCheck({FromQString(QString::fromLocal8Bit(argv[6])), FromQString(QString::fromLocal8Bit(argv[2]))},
                           longArticle.mid(7, 160), folder) &&
            saved;

    saved = SaveCommandLine(QString::fromLocal8Bit(argv[7]), QString::fromLocal8Bit(argv[1]), argv[3], folder) && saved;

    tallowin::app::DestroyGlobals();
    return saved ? 0 : 1;
}
