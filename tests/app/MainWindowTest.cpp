// SPDX-License-Identifier: GPL-3.0-or-later
// The real main window and details window, end to end: real browsers against
// the local search stand-in started by this program. Everything the window
// does without a browser is tested against the fake engine in WindowTest.cpp.

#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "app/CheckController.h"
#include "app/DetailsWindow.h"
#include "desktop/Settings.h"
#include "app/ExcludedSitesDialog.h"
#include "app/Globals.h"
#include "app/MainWindow.h"
#include "app/SegmentResultsModel.h"
#include "app/SourceVerification.h"
#include "app/SourcesModel.h"
#include "app/SourcesView.h"
#include "desktop/VerificationWindow.h"
#include "common/TextOps.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "platform/QtText.h"
#include "platform/Shell.h"
#include "report/Report.h"
#include "support/BrowserControl.h"
#include "WindowFixture.h"
#include "testing/AllowPrivate.h"
#include "testing/ServerProcess.h"
#include "testing/UserFolders.h"
#include "update/UpdateCheck.h"

namespace tallowin::app {
namespace {

using common::Text;
using platform_gui::FromQString;
using platform_gui::ToQString;

// The search stand-ins, started by main() for the whole binary: today's
// result layout, and the classic one-line layout.
test_servers::SearchReplica* replica = nullptr;
test_servers::SearchReplica* classicReplica = nullptr;
// Today's layout with the robot check after every three queries of a client.
test_servers::SearchReplica* robotReplica = nullptr;
// Today's layout whose results lead to its own source pages.
test_servers::SearchReplica* sourceReplica = nullptr;

Text Host() { return Text(replica->Host()); }

// A cell of the result list, as the list shows it.
Text CellOf(const MainWindow& window, int row, int column) {
    return FromQString(window.Results().index(row, column).data().toString());
}

MainWindowSettings Settings(const Text& host, const Text& updateHost = common::kUpdateHost) {
    return WindowOver::Settings(host, updateHost, true);
}

Text Repeat(const char* character, int times) {
    Text t;
    for (int i = 0; i < times; ++i) t += character;
    return t;
}

// A paragraph of the bundled corpus, read as the user would paste it.
QString CorpusParagraph() {
    QFile file(TALLOWIN_SOURCE_DIR "/tools/search-replica/corpus/01-hongshaorou.txt");
    file.open(QIODevice::ReadOnly);
    const QStringList paragraphs =
        QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QString longest;
    for (const QString& p : paragraphs) {
        if (p.trimmed().size() > longest.size()) longest = p.trimmed();
    }
    return longest.left(100);
}

// The window over Chromium and the stand-in of today's layout.
class MainWindowTest : public ::testing::Test, protected WindowOver {
protected:
    MainWindowTest() : WindowOver(EngineKind::Browser) {}
};

INSTANTIATE_TEST_SUITE_P(Browser, EveryEngine, ::testing::Values(EngineKind::Browser),
                         ::testing::PrintToStringParamName());

TEST_F(MainWindowTest, ClassicLayoutStillGivesItsResults) {
    window = std::make_unique<MainWindow>(Settings(Text(classicReplica->Host())));
    window->show();
    // As a user would: the new window's search browser first ends its start page.
    QElapsedTimer clock;
    clock.start();
    while (!window->超文本浏览框_baidu->IsComplete() && clock.elapsed() < 15000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    const QString paragraph = CorpusParagraph();
    Check(paragraph);
    const int rows = window->Results().rowCount();
    ASSERT_GE(rows, 2);
    int flagged = 0;
    for (int r = 0; r < rows; ++r) {
        EXPECT_NE(Cell(r, 3), Text("检索失败")) << Cell(r, 4);
        if (Cell(r, 3) != Text("0")) {
            ++flagged;
            // The classic layout links straight to the pages.
            EXPECT_TRUE(common::Contains(Cell(r, 0),
                                         "https://meishi.example/jiachang/hongshaorou.html\r\n"))
                << Cell(r, 0);
        }
    }
    EXPECT_GT(flagged, 0);
    EXPECT_NE(Caption(window->标签_文章原创度), u"文章原创度：100%"_qs);
}

// Acts as the person at the verification window: every 100 ms, once the
// window shows the engine's page, `act` runs on it (once per page shown).
class VerificationUser : public QObject {
    Q_OBJECT

public:
    explicit VerificationUser(std::function<void(desktop::VerificationWindow&)> act) : act_(std::move(act)) {
        connect(&timer_, &QTimer::timeout, this, [this] { Look(); });
        timer_.start(100);
    }
    int acted = 0;

private:
    void Look() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<desktop::VerificationWindow*>(w);
            if (window == nullptr || !window->isVisible()) continue;
            auto* view = window->findChild<QWebEngineView*>();
            if (view == nullptr || view->page()->isLoading() ||
                view->title() != u"百度安全验证"_qs) {
                continue;
            }
            // Once per page; again after 3 s on the same page, as a person would
            // when a press seemed to do nothing.
            if (view->url() == lastActedOn_ && ++waited_ < 30) continue;
            waited_ = 0;
            lastActedOn_ = view->url();
            ++acted;
            // Acting may delete windows of the list: look again next time.
            act_(*window);
            return;
        }
    }
    std::function<void(desktop::VerificationWindow&)> act_;
    QTimer timer_;
    QUrl lastActedOn_;
    int waited_ = 0;
};

TEST_F(MainWindowTest, PagesThatCannotBeReadAreSearchFailures) {
    // One row per marker; the time-out costs its 30 seconds. The robot check
    // comes last, and the user gives up on it.
    const char* markers[] = {"@error@", "@layout@", "@timeout@", "@robot@"};
    Text article;
    for (const char* m : markers)
        article += Text(m) + Repeat("龘", 36 - static_cast<int>(std::strlen(m)));
    VerificationUser user([](desktop::VerificationWindow& w) { w.按钮_放弃->click(); });
    Check(ToQString(article));
    EXPECT_EQ(user.acted, 1);
    ASSERT_EQ(window->Results().rowCount(), 4);
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(markers[r]);
        EXPECT_EQ(Cell(r, 3), Text("检索失败"));
        EXPECT_EQ(Cell(r, 0), Text(""));
    }
    // Given up: never searched to the end, never original.
    EXPECT_EQ(Cell(3, 3), Text("未检查"));
    EXPECT_EQ(window->Findings()[3].state, check::SegmentState::Unchecked);
    EXPECT_EQ(Caption(window->标签_文章原创度), u"文章原创度：无法计算（3段未能检索，1段未检查）"_qs);
}

TEST_F(MainWindowTest, RobotCheckIsPassedInTheWindowAndTheRunGoesOnToTheEnd) {
    window = std::make_unique<MainWindow>(Settings(Text(robotReplica->Host())));
    window->show();
    // Ten segments of the corpus; the stand-in asks after every three queries.
    QString article;
    for (const char* name : {"01-hongshaorou.txt", "02-chengdu.txt", "03-tiaoshi.txt"}) {
        QFile file(QStringLiteral(TALLOWIN_SOURCE_DIR "/tools/search-replica/corpus/") +
                   QString::fromLatin1(name));
        file.open(QIODevice::ReadOnly);
        article += QString::fromUtf8(file.readAll()).section(u"\n\n"_qs, 1);
    }
    article.remove(QRegularExpression(u"\\s"_qs));
    article.truncate(360);
    QString title;
    bool fits = false;
    bool ownedByMainWindow = false;
    VerificationUser user([&](desktop::VerificationWindow& w) {
        title = w.windowTitle();
        // Its own size, or all the screen holds.
        const QRect room = window->screen()->availableGeometry();
        fits = room.contains(w.frameGeometry()) &&
               w.frameGeometry().width() >= std::min(desktop::kVerificationMinWidth, room.width()) &&
               w.frameGeometry().height() >= std::min(desktop::kVerificationMinHeight, room.height());
        ownedByMainWindow = w.parentWidget() == window.get();
        // Enter presses the page's focused button: the browser has the keyboard.
        QWidget* target = QApplication::focusWidget();
        if (target == nullptr) target = w.findChild<QWebEngineView*>()->focusProxy();
        QTest::keyClick(target, Qt::Key_Return);
    });
    Check(article);
    EXPECT_GE(user.acted, 3);  // after queries 3, 6 and 9 (and the searches again)
    EXPECT_EQ(title, u"百度安全验证"_qs);
    EXPECT_TRUE(fits);
    EXPECT_TRUE(ownedByMainWindow);
    ASSERT_EQ(window->Results().rowCount(), 10);
    for (int r = 0; r < 10; ++r) {
        EXPECT_NE(Cell(r, 3), Text("检索失败")) << r;
        EXPECT_NE(Cell(r, 3), Text("")) << r;
        EXPECT_NE(window->Findings()[r].state, check::SegmentState::Failed) << r;
    }
    EXPECT_GE(window->Controller().Pacer().IntervalMs(),
              12000);  // at least three checks: 3 s, 6 s, 12 s
    EXPECT_TRUE(QApplication::activeModalWidget() == nullptr);
}

// The robot-check window traps nobody: it is not modal, opens within the
// screen of the main window and in front, and Esc or 停止检查 in the main
// window, Esc in it, or 重 置 ends the run at once and closes it.
TEST_F(MainWindowTest, TheRobotCheckWindowLeavesTheMainWindowUsable) {
    struct Case {
        const char* name;
        std::function<void(MainWindow&, desktop::VerificationWindow&)> act;
        bool cleared;
    };
    const auto activate = [](QWidget& w) {
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    };
    const Case cases[] = {
        {"Esc in the main window",
         [&](MainWindow& main, desktop::VerificationWindow&) {
             activate(main);
             QTest::keyClick(main.windowHandle(), Qt::Key_Escape);
         },
         false},
        {"停止检查", [](MainWindow& main, desktop::VerificationWindow&) { main.按钮2->click(); }, false},
        {"Esc in the robot-check window",
         [&](MainWindow&, desktop::VerificationWindow& w) {
             activate(w);
             QTest::keyClick(w.windowHandle(), Qt::Key_Escape);
         },
         false},
        {"重 置", [](MainWindow& main, desktop::VerificationWindow&) { main.按钮3->click(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A window of its own each: no pause for the pacer the last check set.
        window = std::make_unique<MainWindow>(Settings(Host()));
        window->show();
        // Its first page is the engine's home page; the end of that load
        // could otherwise be taken for the first query's.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->超文本浏览框_baidu->IsComplete(); }, 15000));
        bool modal = true, inFront = false, onScreen = false;
        QElapsedTimer sinceAct;
        int acts = 0;
        VerificationUser user([&](desktop::VerificationWindow& w) {
            // Had the first not ended the run, the test fails rather than waits.
            if (++acts > 1) {
                w.按钮_放弃->click();
                return;
            }
            modal = QApplication::activeModalWidget() != nullptr;
            inFront = QTest::qWaitForWindowActive(&w);
            onScreen = window->screen()->availableGeometry().contains(w.frameGeometry());
            sinceAct.start();
            c.act(*window, w);
        });
        Check(u"@robot@"_qs + ToQString(Repeat("龘", 60)));
        EXPECT_EQ(user.acted, 1);
        EXPECT_FALSE(modal);
        EXPECT_TRUE(inFront);
        EXPECT_TRUE(onScreen);
        EXPECT_LT(sinceAct.elapsed(), 2000);  // at once, not after a page or a time-out
        EXPECT_FALSE(window->IsCheckRunning());
        for (QWidget* w : QApplication::topLevelWidgets()) {
            EXPECT_FALSE(dynamic_cast<desktop::VerificationWindow*>(w) != nullptr && w->isVisible());
        }
        if (c.cleared) {
            EXPECT_EQ(window->Results().rowCount(), 0);
        } else {
            ASSERT_EQ(window->Results().rowCount(), 2);
            EXPECT_EQ(Cell(0, 3), Text("未检查")) << check::ReasonName(window->Findings()[0].reason);
            EXPECT_EQ(Cell(1, 3), Text("未检查"));
        }
    }
}

TEST_F(MainWindowTest, HostileAnswersEndEveryRowAndKeepTheWindowResponsive) {
    // One row each: the real page for corpus text, sent slowly; a connection dropped
    // without an answer; bytes that are no page.
    const Text copied = FromQString(CorpusParagraph().left(30));
    const Text article =
        Text("@slow@") + copied + "@drop@" + Repeat("龘", 30) + "@garbage@" + Repeat("龘", 27);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(100);
    Check(ToQString(article));
    ticker.stop();

    // Every row ends: the slow page read and counted, the dropped one a search
    // failure. The garbage holds the start of a result block, which the DOM
    // reading recovers as an organic result that is not similar: a count of 0,
    // or a failure; never a similar page and never left open.
    ASSERT_EQ(window->Results().rowCount(), 3);
    EXPECT_GT(common::IntegerValue(Cell(0, 3)), 0) << Cell(0, 3);
    EXPECT_EQ(Cell(1, 3), Text("检索失败"));
    EXPECT_TRUE(Cell(2, 3) == Text("0") || Cell(2, 3) == Text("检索失败")) << Cell(2, 3);
    // The slow page alone takes three seconds; the window served its timers meanwhile.
    EXPECT_GE(ticks, 10);
}

// A copy only the WeChat search holds: Baidu reads the segment as original,
// the second look, in a browser of its own with a profile of its own, finds it.
TEST_F(MainWindowTest, TheSecondLookSearchesInABrowserOfItsOwn) {
    window->EngineAction("weixin")->trigger();
    QFile file(TALLOWIN_SOURCE_DIR "/tools/search-replica/corpus/25-laofang-fanxin.txt");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString body = QString::fromUtf8(file.readAll()).section(u"\n\n"_qs, 1).simplified().remove(u' ');
    Check(body.left(36));
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Cell(0, 3), Text("1"));
    const check::SegmentFinding& found = window->Findings()[0];
    ASSERT_EQ(found.searches.size(), 2U);
    EXPECT_EQ(found.searches[0].state, check::SegmentState::Original);
    EXPECT_EQ(found.similarPages.at(0).engine, "weixin");
    EXPECT_TRUE(common::Contains(found.pageAddress, "/weixin?type=2&query="));
    // Its own browser beside Baidu's, made when the check first asked it.
    const QList<support::BrowserControl*> browsers =
        window->分组框1->findChildren<support::BrowserControl*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(browsers.size(), 2);
    EXPECT_TRUE(browsers.contains(window->超文本浏览框_baidu));
}

// The first 40 characters of a corpus article's text.
QString CorpusStart(const char* file) {
    QFile f(QStringLiteral(TALLOWIN_SOURCE_DIR "/tools/search-replica/corpus/") + QString::fromLatin1(file));
    f.open(QIODevice::ReadOnly);
    const QString text = QString::fromUtf8(f.readAll());
    return text.mid(text.indexOf(u"\n\n"_qs)).trimmed().left(40);
}

TEST(SourcesEndToEnd, PagesThatNeedABrowserAreReadInOne) {
    desktop::SetVerifiesAfterRun(true);
    desktop::SetChosenEngines({"baidu"});
    testing::AllowPrivatePorts({sourceReplica->SourcePort()});
    MainWindow window(Settings(Text(sourceReplica->Host())));
    window.show();
    // GBK named in the header, text written by script, refused to a plain client, a PDF.
    window.编辑框_article->setPlainText(CorpusStart("02-chengdu.txt") + u'\n' +
                                       CorpusStart("05-shouna.txt") + u'\n' +
                                       CorpusStart("06-maomi-huanliang.txt") + u'\n' +
                                       CorpusStart("09-mianshi.txt"));
    QSignalSpy verified(&window.Verification(), &SourceVerification::finished);
    window.按钮2->click();
    desktop::SetVerifiesAfterRun(false);
    ASSERT_TRUE(window.Verification().IsBusy());
    // The window waits for no page in an event loop of its own: a click, a
    // reset or the window's close meanwhile is handled as at any other time.
    int deepest = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout,
                     [&deepest] { deepest = std::max(deepest, QThread::currentThread()->loopLevel()); });
    probe.start(20);
    ASSERT_TRUE(verified.wait(90000));
    probe.stop();
    EXPECT_EQ(deepest, 1);
    const auto report = window.Controller().Sources();
    ASSERT_NE(report, nullptr);
    std::map<std::string, const sources::SourceResult*> bySlug;
    for (const sources::SourceResult& r : report->sources) {
        const std::string address = r.Address();
        bySlug[address.substr(address.rfind('/') + 1, 2)] = &r;
    }
    ASSERT_TRUE(bySlug.contains("02") && bySlug.contains("05") && bySlug.contains("06") && bySlug.contains("09"));
    EXPECT_EQ(bySlug["02"]->page.state, sources::FetchState::Fetched);
    EXPECT_FALSE(bySlug["02"]->viaBrowser);
    for (const char* slug : {"05", "06"}) {
        EXPECT_EQ(bySlug[slug]->page.state, sources::FetchState::Fetched) << slug;
        EXPECT_TRUE(bySlug[slug]->viaBrowser) << slug;
        EXPECT_GE(bySlug[slug]->match.matchedChars, 30) << slug;
    }
    EXPECT_EQ(bySlug["09"]->page.state, sources::FetchState::Unverifiable);
    // Read in a browser, and said so in the list.
    const int row = static_cast<int>(bySlug["05"] - report->sources.data());
    EXPECT_EQ(window.来源页->Model().index(row, SourcesModel::kState).data().toString(),
              u"已核对（浏览器）"_qs);
}

class FinishedRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        desktop::SetChosenEngines({"baidu"});
        window = new MainWindow(Settings(Host()));
        window->show();
        // The list goes in through the window's own dialog.
        window->按钮_排除网站->click();
        auto* dialog = window->findChild<ExcludedSitesDialog*>();
        ASSERT_NE(dialog, nullptr);
        dialog->编辑框_sites->setPlainText(u"https://Example.NET/\n\n  ishi.example\n"_qs);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        QFile file(TALLOWIN_SOURCE_DIR "/tools/search-replica/corpus/01-hongshaorou.txt");
        file.open(QIODevice::ReadOnly);
        const QString copied =
            QString::fromUtf8(file.readAll()).split(u'\n').at(4).trimmed().left(72);
        window->编辑框_article->setPlainText(copied + u"@layout@"_qs +
                                             ToQString(Repeat("龘", 28 + 36)));
        window->按钮2->click();
    }
    static void TearDownTestSuite() {
        delete window;
        window = nullptr;
        desktop::SaveExcludedSites({});
    }
    void SetUp() override {
        platform::SetOpenInBrowserHandlerForTests([this](const Text& a) {
            opened.push_back(a);
            return browserAnswers;
        });
    }
    void TearDown() override { platform::SetOpenInBrowserHandlerForTests({}); }

    static const check::SegmentFinding& Finding(int row) { return window->Findings().at(row); }

    static MainWindow* window;
    std::vector<Text> opened;
    bool browserAnswers = true;  // false: the desktop has no browser
};
MainWindow* FinishedRunTest::window = nullptr;

const Text kOwnPage = "https://www.example.net/caipu/12873.html";
const Text kOtherPage = "https://meishi.example/jiachang/hongshaorou.html";

TEST_F(FinishedRunTest, OwnSitesAreListedButNeverCount) {
    EXPECT_EQ(desktop::LoadExcludedSites(), (std::vector<Text>{"example.net", "ishi.example"}));
    ASSERT_EQ(window->Findings().size(), 4u);
    // The second segment is on both sites: the subdomain of an own site is
    // excluded, a host that merely ends in the same letters is not.
    const check::SegmentFinding& both = Finding(1);
    int own = 0, other = 0;
    for (const check::FoundPage& page : both.similarPages) {
        if (page.url == kOwnPage) {
            ++own;
            EXPECT_TRUE(page.excluded);
        } else {
            ++other;
            EXPECT_FALSE(page.excluded) << page.url;
        }
    }
    EXPECT_EQ(own, 1);
    EXPECT_GE(other, 1);
    EXPECT_EQ(both.state, check::SegmentState::Similar);
    EXPECT_EQ(CellOf(*window, 1, 3), common::NumberText(other));
    EXPECT_FALSE(common::Contains(CellOf(*window, 1, 0), kOwnPage));
}

TEST_F(FinishedRunTest, RowsShowTheirStates) {
    struct Row {
        check::SegmentState state;
        QColor tint;
        QString tip;
    } rows[] = {
        {check::SegmentState::Similar, QColor(0xff, 0xd6, 0xd6), u"第 1 段 · 相似："_qs},
        {check::SegmentState::Similar, QColor(0xff, 0xd6, 0xd6), u"第 2 段 · 相似："_qs},
        {check::SegmentState::Failed, QColor(0xe4, 0xe4, 0xe4),
         u"第 3 段 · 未能检索：无法识别的页面\n"_qs},
        {check::SegmentState::Original, QColor(0xd9, 0xf2, 0xd9), u"第 4 段 · 原创："_qs},
    };
    ASSERT_EQ(window->Results().rowCount(), 4);
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(Finding(r).state, rows[r].state);
        for (int c = 1; c < check::kResultColumns; ++c) {
            const QModelIndex cell = window->Results().index(r, c);
            EXPECT_EQ(cell.data(Qt::BackgroundRole).value<QColor>(), rows[r].tint);
            QTextDocument tip;
            tip.setHtml(cell.data(Qt::ToolTipRole).toString());
            EXPECT_TRUE(tip.toPlainText().startsWith(rows[r].tip))
                << tip.toPlainText().toStdString();
            // The whole segment; an unreadable page's row also says where it was kept.
            EXPECT_TRUE(tip.toPlainText().contains(u'\n' + ToQString(Finding(r).text)));
            EXPECT_EQ(tip.toPlainText().contains(u"页面已保存"_qs), !Finding(r).keptPage.IsEmpty());
        }
    }
    EXPECT_EQ(CellOf(*window, 2, 3), Text("检索失败"));
    // The label shows the figure; the whole caption is its tooltip.
    EXPECT_EQ(window->标签_文章原创度->text(), u"文章原创度：34%"_qs);
    EXPECT_EQ(window->标签_文章原创度->toolTip(), u"文章原创度：34%（1段未能检索）"_qs);
}

TEST_F(FinishedRunTest, DetailsWindowShowsTitlesSitesAndRealAddresses) {
    window->SelectRow(1);
    window->OpenDetailsWindow();
    DetailsWindow* details = window->OpenDetails();
    ASSERT_NE(details, nullptr);
    QTableWidget* list = details->超级列表框1;
    const check::SegmentFinding& finding = Finding(1);
    ASSERT_EQ(list->rowCount(), static_cast<int>(finding.similarPages.size()));
    int ownRow = -1, otherRow = -1;
    for (int r = 0; r < list->rowCount(); ++r) {
        const QString address = list->item(r, DetailsWindow::kColumnAddress)->text();
        if (address == ToQString(kOwnPage)) ownRow = r;
        if (address == ToQString(kOtherPage)) otherRow = r;
    }
    ASSERT_GE(ownRow, 0);
    ASSERT_GE(otherRow, 0);
    EXPECT_EQ(list->item(otherRow, DetailsWindow::kColumnTitle)->text(),
              u"家常红烧肉的做法，肥而不腻的窍门"_qs);
    EXPECT_EQ(list->item(otherRow, DetailsWindow::kColumnSite)->text(), u"meishi.example"_qs);
    EXPECT_EQ(list->item(ownRow, DetailsWindow::kColumnTitle)->text(),
              u"（已排除）红烧肉这样做，孩子天天吵着要吃"_qs);
    EXPECT_EQ(list->item(ownRow, DetailsWindow::kColumnSite)->text(), u"www.example.net"_qs);
    EXPECT_NE(list->item(ownRow, 1)->foreground().color(),
              list->item(otherRow, 1)->foreground().color());

    // Opened at the real address; the comparison address keeps its button.
    list->selectRow(otherRow);
    details->OnSimilarPageDoubleClicked();
    details->按钮1->click();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], kOtherPage);
    EXPECT_EQ(opened[1], CellOf(*window, 1, check::kColumnComparison));
    delete details;
}

TEST_F(FinishedRunTest, ReportMarksEveryPassageAndAClickListsItsPages) {
    EXPECT_EQ(window->选项卡_right->currentIndex(), 1);
    const QString html = window->报告框->toHtml();
    for (int n = 1; n <= 4; ++n) {
        EXPECT_TRUE(html.contains(u"href=\"segment:%1\""_qs.arg(n))) << n;
    }
    QTextDocument shown;
    shown.setHtml(html);
    EXPECT_TRUE(shown.toPlainText().contains(ToQString(CellOf(*window, 1, 2))));

    // An original passage selects its row only; a similar one lists its pages.
    delete window->OpenDetails();
    emit window->报告框->anchorClicked(QUrl(u"segment:4"_qs));
    EXPECT_EQ(window->SelectedRow(), 3);
    EXPECT_EQ(window->OpenDetails(), nullptr);
    emit window->报告框->anchorClicked(QUrl(u"segment:2"_qs));
    EXPECT_EQ(window->SelectedRow(), 1);
    ASSERT_NE(window->OpenDetails(), nullptr);
    EXPECT_EQ(window->OpenDetails()->超级列表框1->rowCount(),
              static_cast<int>(Finding(1).similarPages.size()));
    delete window->OpenDetails();
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

TEST_F(FinishedRunTest, ExportsReadBack) {
    QTemporaryDir dir;
    const QString stem = dir.filePath(u"报告"_qs);

    // HTML: one element per segment with its state and count; links to the real addresses.
    ASSERT_TRUE(window->ExportReport(stem + u".html"_qs));
    const QByteArray html = ReadAll(stem + u".html"_qs);
    htmlDocPtr doc = htmlReadMemory(html.constData(), static_cast<int>(html.size()), nullptr,
                                    "utf-8", HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
    ASSERT_NE(doc, nullptr);
    xmlXPathContextPtr xpath = xmlXPathNewContext(doc);
    const auto strings = [&](const char* expression) {
        std::vector<std::string> out;
        xmlXPathObjectPtr found = xmlXPathEvalExpression(BAD_CAST expression, xpath);
        for (int i = 0; found->nodesetval && i < found->nodesetval->nodeNr; ++i) {
            xmlChar* text = xmlNodeGetContent(found->nodesetval->nodeTab[i]);
            out.emplace_back(reinterpret_cast<const char*>(text));
            xmlFree(text);
        }
        xmlXPathFreeObject(found);
        return out;
    };
    EXPECT_EQ(strings("//*[@data-segment]/@data-state"),
              (std::vector<std::string>{"similar", "similar", "failed", "original"}));
    EXPECT_EQ(strings("//*[@data-segment]/@data-segment"),
              (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(strings("//*[@data-segment='2']/@data-similar")[0],
              common::NumberText(report::CountingPages(Finding(1))).Bytes());
    const std::vector<std::string> links = strings("//a/@href");
    EXPECT_NE(std::find(links.begin(), links.end(), kOtherPage.Bytes()), links.end());
    // Self-contained: nothing is fetched from elsewhere.
    EXPECT_TRUE(strings("//*[@src] | //link").empty());
    EXPECT_NE(html.indexOf(Host().Bytes().c_str()), -1);
    xmlXPathFreeContext(xpath);
    xmlFreeDoc(doc);

    // CSV: a byte-order mark, then one row per segment; cells with line breaks quoted.
    ASSERT_TRUE(window->ExportReport(stem + u".CSV"_qs));
    const QByteArray csv = ReadAll(stem + u".CSV"_qs);
    ASSERT_TRUE(
        csv.startsWith(u"\uFEFF段号,段落文字,状态,原因,相似网页数,相似网页地址,检索引擎\r\n"_qs.toUtf8()));
    EXPECT_TRUE(csv.contains("\r\n3,"));
    EXPECT_TRUE(csv.contains(u",检索失败,无法识别的页面,0,,百度：未能检索，无法识别的页面\r\n"_qs.toUtf8()));
    const int counted = report::CountingPages(Finding(1));
    if (counted > 1) {
        EXPECT_TRUE(csv.contains(u",相似,,"_qs.toUtf8() + QByteArray::number(counted) + ",\""));
    }
    EXPECT_FALSE(csv.contains(kOwnPage.Bytes().c_str()));  // excluded: not an address of the row

    // JSON: the schema of tallowin-check.
    ASSERT_TRUE(window->ExportReport(stem + u".json"_qs));
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(ReadAll(stem + u".json"_qs), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(json[u"engine"_qs].toString(), ToQString(Host()));
    EXPECT_TRUE(QRegularExpression(u"^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$"_qs)
                    .match(json[u"checked_at"_qs].toString())
                    .hasMatch());
    const QJsonObject article = json[u"articles"_qs][0].toObject();
    EXPECT_EQ(article[u"originality"_qs].toInt(), 34);
    EXPECT_EQ(article[u"failed"_qs].toInt(), 1);
    const QJsonArray segments = article[u"segments"_qs].toArray();
    ASSERT_EQ(segments.size(), 4);
    EXPECT_EQ(segments[2][u"reason"_qs].toString(), u"unknown-page"_qs);
    bool ownExcluded = false;
    for (const QJsonValue page : segments[1][u"similar_pages"_qs].toArray()) {
        if (page[u"url"_qs].toString() == ToQString(kOwnPage))
            ownExcluded = page[u"excluded"_qs].toBool();
    }
    EXPECT_TRUE(ownExcluded);

    // A file that cannot be written: told, and false.
    platform::TakeShownMessageBoxes();
    platform::AnswerNextMessageBoxes({platform::kIdOk});
    EXPECT_FALSE(window->ExportReport(dir.filePath(u"missing/report.html"_qs)));
    EXPECT_EQ(platform::TakeShownMessageBoxes().size(), 1u);
    platform::AnswerNextMessageBoxes({});
}

}  // namespace
}  // namespace tallowin::app

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    tallowin::test_servers::SearchReplica replica;
    tallowin::test_servers::SearchReplica classicReplica("classic");
    tallowin::test_servers::SearchReplica robotReplica("today", {"--robot-after", "3"});
    tallowin::test_servers::SearchReplica sourceReplica("today", {"--source-port", "0"});
    tallowin::app::robotReplica = &robotReplica;
    tallowin::app::sourceReplica = &sourceReplica;
    tallowin::app::replica = &replica;
    tallowin::app::classicReplica = &classicReplica;
    tallowin::app::WindowOver::browserHost = replica.Host();
    if (!replica.Started() || !classicReplica.Started() || !robotReplica.Started() ||
        !sourceReplica.Started()) {
        std::fprintf(stderr, "search replica did not start\n");
        return 1;
    }
    const QTemporaryDir root;
    tallowin::testing::KeepUserFoldersIn(root);
    std::string flags =
        std::getenv("QTWEBENGINE_CHROMIUM_FLAGS") ? std::getenv("QTWEBENGINE_CHROMIUM_FLAGS") : "";
    flags += " --ignore-certificate-errors-spki-list=" + replica.Spki() + "," +
             classicReplica.Spki() + "," + robotReplica.Spki() + "," + sourceReplica.Spki();
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    tallowin::app::CreateGlobals();
    // The similar pages of the corpus are nowhere; the test of the sources turns it on.
    tallowin::desktop::SetVerifiesAfterRun(false);
    const int result = RUN_ALL_TESTS();
    tallowin::app::DestroyGlobals();
    return result;
}

#include "MainWindowTest.moc"
