// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "check/Engine.h"

namespace tallowin::check {
namespace {

// Checks that Engines() and FindEngine agree in both directions. Every listed engine is found by
// its own id, the ids are exactly these three, and an unknown or empty id gives null.
TEST(Engine, EachIsFoundByItsOwnId) {
    std::set<std::string_view> ids;
    for (const Engine* engine : Engines()) {
        // Comparing pointers checks that FindEngine returns the listed object itself, not an equal
        // copy.
        EXPECT_EQ(FindEngine(engine->id), engine);
        ids.insert(engine->id);
    }
    // Two engines sharing an id would collapse into one set entry, so the set would not equal the
    // three names.
    EXPECT_EQ(ids, (std::set<std::string_view>{"baidu", "sogou", "weixin"}));
    EXPECT_EQ(FindEngine("google"), nullptr);
    EXPECT_EQ(FindEngine(""), nullptr);
}

// All three engines percent-escape every byte of the segment, the plain letter included. The first
// escapes the GBK bytes; the other two escape UTF-8 bytes and add ie=utf8. An empty host falls
// back to the engine's own public host.
TEST(Engine, SearchAddressOfASegment) {
    const Text segment = "中 a";  // GBK D6 D0, a blank, a letter
    const struct {
        const Engine& engine;
        const char* host;
        const char* address;
    } cases[] = {
        {BaiduEngine(), "h:1", "https://h:1/s?wd=%D6%D0%20%61"},
        {SogouEngine(), "h:1", "https://h:1/web?query=%E4%B8%AD%20%61&ie=utf8"},
        {WeixinEngine(), "h:1", "https://h:1/weixin?type=2&query=%E4%B8%AD%20%61&ie=utf8"},
        {SogouEngine(), "", "https://www.sogou.com/web?query=%E4%B8%AD%20%61&ie=utf8"},
        {WeixinEngine(), "",
         "https://weixin.sogou.com/weixin?type=2&query=%E4%B8%AD%20%61&ie=utf8"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.engine.SearchAddress(c.host, segment), Text(c.address));
    }
}

TEST(Engine, ResultPagesAreKnownByTheirPath) {
    const struct {
        const Engine& engine;
        const char* address;
        bool result;
    } cases[] = {
        {SogouEngine(), "https://h:1/web?query=x&ie=utf8", true},
        {SogouEngine(), "https://H:1/web", true},
        {SogouEngine(), "https://h:1/s?wd=x", false},
        {SogouEngine(), "https://h:1/webx?query=x", false},
        {SogouEngine(), "https://h:1/antispider/?from=%2Fweb", false},
        {WeixinEngine(), "https://h:1/weixin?type=2&query=x", true},
        {WeixinEngine(), "https://h:1/web?query=x", false},
        {BaiduEngine(), "https://h:1/s?wd=x", true},
        {BaiduEngine(), "https://h:1/web?query=x", false},
    };
    // Every address is judged against host "h:1". The host is compared ignoring case, and the path
    // must be exactly the engine's result path, so /webx is rejected. Another engine's path or an
    // antispider page is not a result page.
    for (const auto& c : cases) {
        EXPECT_EQ(c.engine.IsResultPageAddress(c.address, "h:1"), c.result)
            << c.engine.id << " " << c.address;
    }
}

}  // namespace
}  // namespace tallowin::check
