// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "check/PageReading.h"
#include "check/QueryEncoding.h"
#include "check/ResultPageAnalysis.h"
#include "common/TextOps.h"
#include "platform/Windows.h"
#include "support/BrowserControl.h"
#include "support/BrowserDocument.h"
#include "support/PacedWait.h"
#include "testing/ServerProcess.h"

namespace tallowin::support {
namespace {

using common::Text;

// The search stand-in, on a free port, for the whole binary.
struct Replica {
    test_servers::SearchReplica server;
    Text Address(const std::string& path) const { return Text("https://" + server.Host() + path); }
};

// Nothing is started on this port, so the case that navigates to it expects the load to fail.
int ClosedPort() { return test_servers::FreePort(); }

// These globals are created by the environment before the first test and deleted after the last
// one.
Replica* replica = nullptr;
QApplication* app = nullptr;
BrowserControl* browser = nullptr;

class BrowserEnvironment : public testing::Environment {
public:
    // The order matters. The server must run first because its key digest goes into the Chromium
    // flags. The flags must be set in the environment before the application and the web engine
    // start, because they are read then. Existing flags are appended to, not replaced.
    void SetUp() override {
        replica = new Replica;
        ASSERT_TRUE(replica->server.Started()) << "search-replica did not start";
        // Trust the stand-in's throw-away certificate in the test only.
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        flags += " --ignore-certificate-errors-spki-list=" +
                 QByteArray::fromStdString(replica->server.Spki());
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
        static int argc = 1;
        static char name[] = "support_browser_tests";
        static char* argv[] = {name, nullptr};
        // argc and argv are static because the application keeps references to them for its whole
        // lifetime.
        app = new QApplication(argc, argv);
        browser = new BrowserControl(nullptr, replica->Address("/"));
    }
    // Objects are deleted in the reverse order of creation: the control before the application it
    // lives in, and the application before the server.
    void TearDown() override {
        delete browser;
        delete app;
        delete replica;
    }
};
// Registering during static initialisation makes gtest run SetUp before the first test. gtest
// takes ownership of the environment object.
const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new BrowserEnvironment);

// Polls as the check run does, with a generous limit instead of none.
bool WaitComplete() {
    // The wait is capped at 30 s. Each round first calls PacedWait(100, 0) and only then asks, so
    // even a page that is already complete is noticed only after the first pause.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
        PacedWait(100, 0);
        if (browser->IsComplete()) return true;
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

// Load relies on SetAddress clearing completion at once, so the previous page, already complete,
// cannot end the wait.
bool Load(const Text& address) {
    browser->SetAddress(address);
    EXPECT_FALSE(browser->IsComplete());
    return WaitComplete();
}

TEST(Browser, ResultPageForAGbkQueryIsReadThroughTheWindowTree) {
    // The query is percent-encoded onto /s?wd=. While loading, the status text is the loading
    // message followed by the full address and "...". After loading it is the done message, and at
    // least two status changes have been counted.
    const Text segment = "红烧肉是很多家庭餐桌上的常客，想做得肥而不腻，关键在于选料和火候。最好选";
    const Text address = replica->Address("/s?wd=") + check::PercentEncode(segment);
    int changes = 0;
    const auto connection =
        QObject::connect(browser, &BrowserControl::StatusTextChanged, [&changes] { ++changes; });
    browser->SetAddress(address);
    EXPECT_FALSE(browser->IsComplete());
    EXPECT_EQ(browser->StatusText(), Text("正在打开网页 ") + address + "...");
    ASSERT_TRUE(WaitComplete());
    // The connection is dropped before the test returns, so the lambda holding a reference to
    // `changes` is never called afterwards.
    QObject::disconnect(connection);
    EXPECT_TRUE(browser->LastLoadSucceeded());
    EXPECT_EQ(browser->StatusText(), "完成");
    EXPECT_GE(changes, 2);
    EXPECT_EQ(browser->CurrentAddress(), address);

    BrowserDocument document;
    ASSERT_TRUE(document.Bind(browser->WindowHandle()));
    const Text html = document.GetOuterHtml();
    EXPECT_TRUE(common::Contains(html, "<div class=\"result c-container"));
    // Today's layout as the browser serialises it: the block pattern sees no
    // block, the DOM reading finds the page and its real address.
    int blocks = -1;
    int count = 0;
    common::TextArray urls;
    // blocks starts at -1, so reading 0 afterwards proves the analysis wrote it. Both readings use
    // the same 0.6 threshold.
    check::AnalyseResultPage(0.6f, html, count, urls, &blocks);
    EXPECT_EQ(blocks, 0);
    const check::PageReading page = check::ReadResultPage(0.6f, html, address);
    EXPECT_EQ(page.kind, check::PageKind::Results);
    EXPECT_TRUE(page.domReading);
    EXPECT_GE(page.similarCount, 1);
    // The result for the article's own page is looked up by its url. Its shown address must begin
    // with the server's /link?url= prefix, compared over exactly that prefix's length.
    const auto own = std::find_if(page.results.begin(), page.results.end(), [](const auto& r) {
        return r.page.url == Text("https://meishi.example/jiachang/hongshaorou.html");
    });
    ASSERT_NE(own, page.results.end());
    EXPECT_TRUE(own->page.similar);
    EXPECT_EQ(common::Left(own->page.address, replica->Address("/link?url=").Length()),
              replica->Address("/link?url="));

    // The rendering window lies levels below and gives the same page when bound directly.
    const std::uint32_t server = document.FindBrowserServerWindow(browser->WindowHandle());
    ASSERT_NE(server, 0u);
    EXPECT_NE(platform_gui::ParentWindow(server), browser->WindowHandle());
    BrowserDocument direct;
    ASSERT_TRUE(direct.Bind(server));
    EXPECT_EQ(direct.GetOuterHtml(), html);

    // Not a window: what was held stays.
    EXPECT_FALSE(document.Bind(0));
    EXPECT_EQ(document.GetOuterHtml(), html);
}

// After a completed load, SetAddress to a page that never finishes must reset completion at once
// and make Bind fail, instead of reading the previous page. Completion is still false 800 ms
// later.
TEST(Browser, NewAddressIsNeverCompleteForThePageBefore) {
    ASSERT_TRUE(Load(replica->Address("/page")));
    browser->SetAddress(replica->Address("/test/never-completes"));
    EXPECT_FALSE(browser->IsComplete());
    BrowserDocument document;
    EXPECT_FALSE(document.Bind(browser->WindowHandle()));  // no stale page meanwhile
    PacedWait(800, 0);
    EXPECT_FALSE(browser->IsComplete());
    // A navigation replacing an unfinished one completes with the new page.
    ASSERT_TRUE(Load(replica->Address("/robot-check")));
    ASSERT_TRUE(document.Bind(browser->WindowHandle()));
    EXPECT_TRUE(common::Contains(document.GetOuterHtml(), "百度安全验证"));
}

TEST(Browser, EveryNavigationEndsCompleteAndTellsWhetherItLoaded) {
    struct Case {
        Text address;
        bool succeeded;
        const char* shownPath;
    };
    const Case cases[] = {
        {replica->Address("/test/status/200"), true, "/test/status/200"},
        {replica->Address("/test/status/404"), false, "/test/status/404"},
        {replica->Address("/test/status/500"), false, "/test/status/500"},
        {replica->Address("/test/robot"), true, "/robot-check"},
        {Text("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/"), false, nullptr},
        {Text("http://tallowin-no-such-host.invalid/"), false, nullptr},
        {Text("http://"), false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.Bytes());
        ASSERT_TRUE(Load(c.address));
        EXPECT_EQ(browser->LastLoadSucceeded(), c.succeeded);
        if (c.shownPath != nullptr) {
            EXPECT_EQ(browser->CurrentAddress(), replica->Address(c.shownPath));
        }
    }
    // After the failed loads a normal load still works, and the page read from it is classed as a
    // robot check.
    ASSERT_TRUE(Load(replica->Address("/robot-check")));
    BrowserDocument document;
    ASSERT_TRUE(document.Bind(browser->WindowHandle()));
    EXPECT_TRUE(common::Contains(document.GetOuterHtml(), "百度安全验证"));
    EXPECT_EQ(check::ReadResultPage(0.6f, document.GetOuterHtml(), browser->CurrentAddress()).kind,
              check::PageKind::RobotCheck);
}

TEST(Browser, CharactersGbkLacksComeBackAsQuestionMarks) {
    // Page characters that GBK lacks are read back as question marks, both when they stand alone
    // and when they follow GBK characters.
    ASSERT_TRUE(Load(replica->Address("/test/non-gbk")));
    BrowserDocument document;
    ASSERT_TRUE(document.Bind(browser->WindowHandle()));
    const Text html = document.GetOuterHtml();
    EXPECT_TRUE(common::Contains(html, "<em>\x3f\x3f\x3f</em>"));
    EXPECT_TRUE(common::Contains(html, "韩语学习?"));
}

TEST(Browser, PageDialogsNeverReachTheUser) {
    // Unanswered, an alert would block here in a modal box.
    ASSERT_TRUE(Load("data:text/html,<script>alert(1);confirm(2);prompt(3)</script><p>after</p>"));
    BrowserDocument document;
    ASSERT_TRUE(document.Bind(browser->WindowHandle()));
    EXPECT_TRUE(common::Contains(document.GetOuterHtml(), "<p>after</p>"));
}

// runJavaScript delivers its value to a callback later, so the function polls in 20 ms rounds for
// up to 10 s. If no answer arrives it returns an empty QString.
QString RunScript(BrowserControl& control, const QString& script) {
    auto* view = qobject_cast<QWebEngineView*>(control.Widget());
    QString result;
    bool done = false;
    view->page()->runJavaScript(script, [&](const QVariant& value) {
        result = value.toString();
        done = true;
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < end) PacedWait(20, 0);
    return result;
}

// Like Load, but for any control and with 50 ms rounds. It returns whether the load completed, not
// whether it succeeded.
bool LoadIn(BrowserControl& control, const Text& address) {
    control.SetAddress(address);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!control.IsComplete() && std::chrono::steady_clock::now() < end) PacedWait(50, 0);
    return control.IsComplete();
}

TEST(Browser, ProfileFolderKeepsCookiesForTheNextControl) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    {
        BrowserControl first(nullptr, "", folder.path());
        ASSERT_TRUE(LoadIn(first, replica->Address("/")));
        // max-age gives the cookie a lifetime, so the profile folder can keep it after the first
        // control is destroyed at the end of the block.
        RunScript(first, QStringLiteral("document.cookie = 'kept=yes; max-age=3600; path=/'"));
        EXPECT_EQ(RunScript(first, QStringLiteral("document.cookie")), u"kept=yes"_qs);
    }
    PacedWait(2000, 0);
    BrowserControl second(nullptr, "", folder.path());
    ASSERT_TRUE(LoadIn(second, replica->Address("/")));
    EXPECT_EQ(RunScript(second, QStringLiteral("document.cookie")), u"kept=yes"_qs);
    EXPECT_FALSE(QDir(folder.path()).isEmpty());

    // Without a folder nothing is kept.
    BrowserControl offTheRecord(nullptr, "");
    // A control without a profile folder sees no cookie from the earlier controls.
    ASSERT_TRUE(LoadIn(offTheRecord, replica->Address("/")));
    EXPECT_EQ(RunScript(offTheRecord, QStringLiteral("document.cookie")), QString());
}

TEST(Browser, DestroyedControlTakesItsWindowsAlong) {
    auto* other = new BrowserControl(nullptr, "");
    const std::uint32_t window = other->WindowHandle();
    EXPECT_TRUE(platform_gui::IsWindow(window));
    // Deleting the control destroys its native window, and binding that stale handle then fails.
    delete other;
    EXPECT_FALSE(platform_gui::IsWindow(window));
    BrowserDocument document;
    EXPECT_FALSE(document.Bind(window));
}

TEST(Browser, ScriptAnswerArrivingAtTeardownReachesNobody) {
    // Once loaded, the page keeps its script thread busy, so the document is still
    // being taken when the control goes.
    auto* other = new BrowserControl(
        nullptr,
        "data:text/html,<body onload=\"setTimeout(() => { const end = Date.now() + 2000; "
        "while (Date.now() < end); }, 0)\">busy</body>");
    auto* view = qobject_cast<QWebEngineView*>(other->Widget());
    ASSERT_NE(view, nullptr);
    // Back here straight after the load ends, before any further event is handled.
    QEventLoop untilLoaded;
    bool loaded = false;
    QObject::connect(view->page(), &QWebEnginePage::loadFinished, &untilLoaded, [&] {
        loaded = true;
        untilLoaded.quit();
    });
    QTimer::singleShot(30000, &untilLoaded, &QEventLoop::quit);
    untilLoaded.exec();
    ASSERT_TRUE(loaded);
    ASSERT_FALSE(other->IsComplete());

    int late = 0;
    QObject::connect(other, &BrowserControl::StatusTextChanged, [&late] { ++late; });
    // The counter is connected only just before deletion. Zero calls afterwards show that a script
    // answer arriving during teardown emits no status change.
    delete other;
    EXPECT_EQ(late, 0);
}

}  // namespace
}  // namespace tallowin::support
