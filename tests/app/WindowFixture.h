// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window as a user meets it, over one of two engines: the fake engine
// of the check run's tests (no browser, no server, time that moves only as the
// run waits), or Chromium against the search stand-in. The cases written once
// for both (EveryEngineTest.cpp) run in each test binary with the engine it
// has; what only one engine can show stays in that binary's own tests.

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "app/CheckController.h"
#include "app/MainWindow.h"
#include "app/SegmentResultsModel.h"
#include "common/BuildConstants.h"
#include "desktop/Settings.h"
#include "platform/QtText.h"
#include "testing/FakeEngines.h"
#include "testing/FakeSearchEngine.h"

namespace tallowin::app {

enum class EngineKind { Fake, Browser };

inline std::string PrintToString(EngineKind kind) { return kind == EngineKind::Fake ? "Fake" : "Browser"; }

class WindowOver {
public:
    // The stand-in's host, for the engine kind Browser (set by the binary that runs Chromium).
    static inline std::string browserHost;

    // A window of its own: its own history, and with Chromium its own browser profile,
    // so that no test takes over what another read.
    static MainWindowSettings Settings(const common::Text& host, const common::Text& updateHost = common::kUpdateHost,
                                       bool withProfile = false) {
        static int count = 0;
        const QString base = qEnvironmentVariable("XDG_DATA_HOME") + u"/window-"_qs + QString::number(++count);
        if (withProfile) QDir().mkpath(base);
        // The stand-in serves every engine: none of them reaches the web.
        return MainWindowSettings{host, host, updateHost, withProfile ? base : QString(),
                                  (base + u"-history.sqlite3"_qs).toStdString(), {{"sogou", host}, {"weixin", host}}};
    }

    // Each window starts from a user's defaults: no own sites, and the sources
    // not verified after a run (the test engines' similar pages are nowhere);
    // but one engine, Baidu, as the cases were written for it.
    explicit WindowOver(EngineKind kind) : kind_(kind) {
        desktop::SaveExcludedSites({});
        desktop::SetVerifiesAfterRun(false);
        desktop::SetChosenEngines({"baidu"});
        desktop::SetEveryEngineSearchesEverySegment(false);
        engine.serve = [](const common::Text&) { return testing::Page(testing::NoResultsPage()); };
        window = Fake() ? std::make_unique<MainWindow>(Settings(testing::kFakeHost), &runEngines)
                        : std::make_unique<MainWindow>(Settings(common::Text(browserHost), common::kUpdateHost, true));
        window->show();
        QObject::connect(&poll_, &QTimer::timeout, [this] { Act(); });
    }

    bool Fake() const { return kind_ == EngineKind::Fake; }
    common::Text Host() const { return Fake() ? common::Text(testing::kFakeHost) : common::Text(browserHost); }

    common::Text Cell(int row, int column) const {
        return platform_gui::FromQString(window->Results().index(row, column).data().toString());
    }
    QColor Tint(int row, int column = 2) const {
        return window->Results().index(row, column).data(Qt::BackgroundRole).value<QColor>();
    }
    int Rows() const { return window->Results().rowCount(); }
    // What a summary label tells: its whole caption is the tooltip when the
    // label shows only its head.
    static QString Caption(const QLabel* label) {
        return label->toolTip().isEmpty() ? label->text() : label->toolTip();
    }
    // Checks the article as a user does, and returns once the run has ended.
    void Check(const QString& article) {
        window->编辑框_article->setPlainText(article);
        window->按钮2->click();
    }
    // Shortcuts of the window need it active.
    void Activate() {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // Acts once while the next run waits, after `pages` of its pages were read.
    void During(int pages, std::function<void()> act) {
        pages_ = pages;
        act_ = std::move(act);
        if (Fake()) {
            engine.onStep = [this] { Act(); };
        } else {
            poll_.start(10);
        }
    }

    // An article of three segments nothing on the web holds.
    static QString Invented(int characters) {
        return platform_gui::ToQString(testing::Repeat("龘", characters));
    }
    // An article whose segments have similar pages: the fake engine serves two
    // for every query; for Chromium, a paragraph of the stand-in's corpus.
    QString Copied() {
        if (Fake()) {
            engine.serve = [](const common::Text&) { return testing::Page(testing::TwoSimilarPage()); };
            return Invented(80);
        }
        QFile file(TALLOWIN_SOURCE_DIR "/tools/search-replica/corpus/01-hongshaorou.txt");
        file.open(QIODevice::ReadOnly);
        QString longest;
        for (const QString& p : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
            if (p.trimmed().size() > longest.size()) longest = p.trimmed();
        }
        return longest.left(100);
    }
    // An article whose first page never completes.
    QString NeverLoads() {
        if (!Fake()) return u"@timeout@"_qs + Invented(60);
        engine.serve = [](const common::Text&) { return testing::Page(testing::NoResultsPage(), true, -1); };
        return Invented(60);
    }

    testing::FakeEngine engine;
    testing::FakeVerification person{engine};
    // Sogou's and the WeChat search's beside Baidu's.
    testing::FakeEngineSet fakes{engine, &person};
    checkrun::Engines runEngines = fakes.Engines();
    std::unique_ptr<MainWindow> window;

private:
    void Act() {
        if (!act_ || !window->IsCheckRunning() || window->Controller().Progress().done < pages_) return;
        poll_.stop();
        std::exchange(act_, nullptr)();
    }

    EngineKind kind_;
    int pages_ = 0;
    std::function<void()> act_;
    QTimer poll_;
};

// The cases every engine runs: one fixture, the engine its parameter.
class EveryEngine : public ::testing::TestWithParam<EngineKind>, protected WindowOver {
protected:
    EveryEngine() : WindowOver(GetParam()) {}
};

}  // namespace tallowin::app
