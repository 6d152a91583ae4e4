// SPDX-License-Identifier: GPL-3.0-or-later
// Pages a plain client cannot read, loaded in the offscreen browser page; and
// pages that try to make the browser do what it must not.
#include "support/PageRenderer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "testing/ServerProcess.h"
#include "testing/TempDir.h"

namespace tallowin::support {
namespace {

test_servers::ServerProcess* replica = nullptr;
test_servers::ServerProcess* hostile = nullptr;
test_servers::TempDir* folder = nullptr;
QApplication* app = nullptr;
int sourcePort = 0;
int webPort = 0;
int internalPort = 0;

constexpr std::size_t kLimit = std::size_t{5} * 1024 * 1024;

class RendererEnvironment : public testing::Environment {
public:
    void SetUp() override {
        replica = new test_servers::ServerProcess(
            {std::string(TALLOWIN_SOURCE_DIR) + "/tools/search-replica/search-replica", "--port", "0",
             "--source-port", "0"},
            true);
        const std::size_t at = replica->FirstLine().find("source_port=");
        ASSERT_NE(at, std::string::npos) << replica->FirstLine();
        sourcePort = std::atoi(replica->FirstLine().c_str() + at + 12);
        folder = new test_servers::TempDir();
        const std::string article = (folder->Path() / "article.txt").string();
        std::ofstream(article) << "\xE4\xB8\x80\xE6\xAE\xB5";  // "一段", as UTF-8
        hostile = new test_servers::ServerProcess(
            {"python3", TALLOWIN_SOURCE_DIR "/tests/testing/hostile_web.py", article}, true);
        std::sscanf(hostile->FirstLine().c_str(), "search_port=%*d spki=%*s web_port=%d internal_port=%d",
                    &webPort, &internalPort);
        ASSERT_GT(internalPort, 0) << hostile->FirstLine();
        static int argc = 1;
        static char name[] = "support_renderer_tests";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
    }
    void TearDown() override {
        delete app;
        delete hostile;
        delete folder;
        delete replica;
    }
};
const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new RendererEnvironment);

std::string Source(const std::string& slug) {
    return "http://127.0.0.1:" + std::to_string(sourcePort) + "/source/" + slug;
}
std::string Web(const std::string& path) { return "http://127.0.0.1:" + std::to_string(webPort) + path; }

// The stand-in's and the hostile web's ports are named; the internal service's is not.
AddressPolicy Named() {
    AddressPolicy addresses;
    addresses.Allow({"127.0.0.1", sourcePort});
    addresses.Allow({"127.0.0.1", webPort});
    return addresses;
}

// Requests the internal service has had.
int InternalHits() {
    const RenderedDocument hits = PageRenderer(Named()).Render(Web("/hits"), 15000, kLimit);
    const std::size_t at = hits.html.find("\"internal\": ");
    return at == std::string::npos ? -1 : std::atoi(hits.html.c_str() + at + 12);
}

TEST(PageRendererTest, ScriptWrittenAndRefusedPagesGiveTheirText) {
    PageRenderer renderer(Named());
    // Written by script: the plain page holds the text only inside the script.
    const RenderedDocument written = renderer.Render(Source("05-xiaohuxing-shouna"), 15000, kLimit);
    ASSERT_TRUE(written.loaded) << written.reason;
    EXPECT_NE(written.html.find("<div id=\"content\"><p>"), std::string::npos) << written.html;
    EXPECT_EQ(written.finalUrl, Source("05-xiaohuxing-shouna"));
    // Refused to plain clients: a browser's request headers get it.
    const RenderedDocument refused = renderer.Render(Source("06-maomi-huanliang"), 15000, kLimit);
    ASSERT_TRUE(refused.loaded) << refused.reason;
    EXPECT_EQ(refused.html.find("403 Forbidden"), std::string::npos);
    EXPECT_NE(refused.html.find("<p>"), std::string::npos);
}

TEST(PageRendererTest, TimeLimitAndBadAddresses) {
    PageRenderer renderer(Named());
    const RenderedDocument slow = renderer.Render(Source("07-shouji-dianchi"), 1000, kLimit);
    EXPECT_FALSE(slow.loaded);
    EXPECT_EQ(slow.reason, common::Text("浏览器打开网页超时"));
    EXPECT_FALSE(renderer.Render("file:///etc/passwd", 1000, kLimit).loaded);
    const RenderedDocument closed = renderer.Render("http://127.0.0.1:1/", 10000, kLimit);
    EXPECT_FALSE(closed.loaded);
}

// Neither the page's own address, nor its redirect, nor anything its script
// asks for reaches a private address that is not named.
TEST(PageRendererTest, NoRoadLeadsIntoTheUsersNetwork) {
    const int before = InternalHits();
    PageRenderer renderer(Named());
    const struct Row {
        std::string url;
        bool loaded;
    } rows[] = {
        {"http://127.0.0.1:" + std::to_string(internalPort) + "/admin", false},
        {"http://localhost:" + std::to_string(internalPort) + "/admin", false},
        {Web("/to-internal/302"), false},
        {Web("/to-internal/script"), false},  // forwards at once, where it may not
        {Web("/browser/reach"), true},       // a fetch, an image, a frame, a socket, a navigation
    };
    for (const Row& row : rows) {
        const RenderedDocument page = renderer.Render(row.url, 15000, kLimit);
        EXPECT_EQ(page.loaded, row.loaded) << row.url << ": " << page.reason;
        EXPECT_EQ(page.refusedAddress, !row.loaded) << row.url;
        EXPECT_EQ(page.html.find("SECRET"), std::string::npos) << row.url << "\n" << page.html;
    }
    EXPECT_EQ(InternalHits(), before);
}

// The size is taken in the page: a page that writes 6 million characters
// by script is refused, not copied here to be measured.
TEST(PageRendererTest, APageLargerThanTheLimitIsNotTaken) {
    PageRenderer renderer(Named());
    const RenderedDocument huge = renderer.Render(Web("/browser/huge"), 15000, kLimit);
    EXPECT_FALSE(huge.loaded);
    EXPECT_TRUE(huge.tooLarge);
    EXPECT_TRUE(huge.html.empty());
    EXPECT_TRUE(renderer.Render(Web("/straight"), 15000, kLimit).loaded);
}

TEST(PageRendererTest, CookiesAPageSetsGoWithTheRenderer) {
    const auto cookieSeen = [](PageRenderer& renderer) {
        const RenderedDocument page = renderer.Render(Web("/cookie"), 15000, kLimit);
        EXPECT_TRUE(page.loaded) << page.reason;
        return page.html.find("cookie:seen=1") != std::string::npos;
    };
    auto first = std::make_unique<PageRenderer>(Named());
    EXPECT_FALSE(cookieSeen(*first));
    EXPECT_TRUE(cookieSeen(*first));
    first.reset();
    PageRenderer second(Named());
    EXPECT_FALSE(cookieSeen(second));
}

}  // namespace
}  // namespace tallowin::support
