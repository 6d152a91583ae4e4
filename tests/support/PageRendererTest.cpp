// SPDX-License-Identifier: GPL-3.0-or-later
// Pages a plain client cannot read, loaded in the offscreen browser page.
#include "support/PageRenderer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <string>

#include "testing/ServerProcess.h"

namespace tallowin::support {
namespace {

test_servers::ServerProcess* replica = nullptr;
QApplication* app = nullptr;
int sourcePort = 0;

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
        static int argc = 1;
        static char name[] = "support_renderer_tests";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
    }
    void TearDown() override {
        delete app;
        delete replica;
    }
};
const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new RendererEnvironment);

std::string Source(const std::string& slug) {
    return "http://127.0.0.1:" + std::to_string(sourcePort) + "/source/" + slug;
}

TEST(PageRendererTest, ScriptWrittenAndRefusedPagesGiveTheirText) {
    PageRenderer renderer(QString{});
    // Written by script: the plain page holds the text only inside the script.
    const RenderedDocument written = renderer.Render(Source("05-xiaohuxing-shouna"), 15000);
    ASSERT_TRUE(written.loaded) << written.reason;
    EXPECT_NE(written.html.find("<div id=\"content\"><p>"), std::string::npos) << written.html;
    EXPECT_EQ(written.finalUrl, Source("05-xiaohuxing-shouna"));
    // Refused to plain clients: a browser's request headers get it.
    const RenderedDocument refused = renderer.Render(Source("06-maomi-huanliang"), 15000);
    ASSERT_TRUE(refused.loaded) << refused.reason;
    EXPECT_EQ(refused.html.find("403 Forbidden"), std::string::npos);
    EXPECT_NE(refused.html.find("<p>"), std::string::npos);
}

TEST(PageRendererTest, TimeLimitAndBadAddresses) {
    PageRenderer renderer(QString{});
    const RenderedDocument slow = renderer.Render(Source("07-shouji-dianchi"), 1000);
    EXPECT_FALSE(slow.loaded);
    EXPECT_EQ(slow.reason, common::Text("浏览器打开网页超时"));
    EXPECT_FALSE(renderer.Render("file:///etc/passwd", 1000).loaded);
    const RenderedDocument closed = renderer.Render("http://127.0.0.1:1/", 10000);
    EXPECT_FALSE(closed.loaded);
}

}  // namespace
}  // namespace tallowin::support
