// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "check/Engine.h"
#include "check/LayoutReading.h"
#include "check/SogouReading.h"
#include "support/CodePages.h"

namespace tallowin::check {
namespace {

// A saved page (UTF-8) held as the system holds one: GBK, "?" for what GBK lacks.
Text ReadPage(const char* file) {
    // The fixture folder comes from the TALLOWIN_TEST_FIXTURES macro. Binary mode keeps every
    // byte, line breaks included, as it is on disk.
    std::ifstream in(std::filesystem::path(TALLOWIN_TEST_FIXTURES "/sogou") / file,
                     std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // After this conversion the red and rest counts below are GBK byte counts, two bytes for each
    // Chinese character.
    return support::Utf8ToGbk(Text(bytes.str()));
}

// Every organic result of each saved page, in page order: its kind, its
// highlighted and other bytes and its real address. The numbers were counted
// by tests/tools/sogou_reading.py over Python's own HTML parser and checked by
// hand on a few results.
TEST(SogouReading, RealPagesReadAsTheirLayoutsSay) {
    // One expected organic result. kind is the layout the result was read from, red and rest count
    // its highlighted and other bytes, and url is its real target, left empty where the page gives
    // none.
    struct Row {
        const char* kind;
        int red;
        int rest;
        const char* url;
    };
    // similar is the expected similarCount of the page. firstAddress is the engine-side link of
    // the first result; for Weixin that link already carries the k and h parameters
    // CompleteWeixinLink appends.
    struct Case {
        const Engine& engine;
        const char* file;
        std::vector<Row> rows;
        int similar;
        const char* firstAddress;
    };
    const Case cases[] = {
        {SogouEngine(),
         "lhswgzy__free-search-mcp-ts__sogou-web-2026-10.html",
         {
             {"plain", 40, 116, "https://github.com/modelcontextprotocol"},
             // One site's aggregate: its abstract ends in a "查看全部" link and
             // holds an em with nothing but the highlight comments.
             {"template", 56, 132, "https://blog.csdn.net/GaoXinPan/article/details/147283966"},
             {"plain", 72, 105, "https://www.chinaz.com/2025/0402/1678384.shtml"},
             {"template", 76, 98, "https://www.cnblogs.com/yunlong-study/p/19094390"},
             {"template", 62, 110, "https://www.cnblogs.com/jingzh/p/18814165"},
             {"template", 54, 128, "https://www.ithome.com/0/813/441.htm"},
             {"template", 66, 116, "https://www.bilibili.com/opus/1048660503499374627"},
             // A WeChat article linked straight, not through the redirect.
             {"template", 70, 146,
              "http://mp.weixin.qq.com/s?src=11&timestamp=1791205065&ver=7008&signature="
              "xHPm7TKtuSYQlGCNIPxpqat8ihiKHN0sMKeMosAP7EGhDFWkEhGZQO-sX6USDuMe739hBFm-m76*Gp*A*"
              "O-xb*-xN-MqjuntNKwJDlI-y7YLETDj-ta2rzpc631javpE&new=1"},
             {"template", 56, 150, "https://download.csdn.net/blog/column/12220857/146982802"},
         },
         2,
         "https://www.sogou.com/link?url=hedJjaC291MuovqUW6cN1nO-kzFklcp74OsEZdKVNpZBEIxAJm3haQ.."},
        {WeixinEngine(),
         "potato47__agent-webtool__sogou-weixin-2026-08.html",
         {
             {"article", 26, 127, ""},
             {"article", 20, 140, ""},
             {"article", 26, 112, ""},
             {"article", 20, 104, ""},
             {"article", 29, 107, ""},
             {"article", 39, 129, ""},
             {"article", 30, 110, ""},
             {"article", 18, 134, ""},
             {"article", 20, 113, ""},
             {"article", 10, 127, ""},
         },
         0,
         // Completed as a click would: k=18, and the character 4+21+18 after "url=".
         "https://weixin.sogou.com/link?url=dn9a_-gY295K0Rci_xozVXfdMkSQTLW6cwJThYulHEtVjXrGTiVgS2"
         "ud2t2t2A6bEpBJwx5knctX8rmP5DIQclqXa8Fplpd9ArCRNcp224OeEVOvmZ68IST0Gun7jvaeLrGhHSSpM59Vd"
         "YwZQ26kZf318E_OYzEbcoxD4gtk-YOp_8Op3Zx3wNzW6ufKcXrVRQR9NHf6M6TapLghNyvF39LneMFdnu5wPeD3"
         "LPvDN8pDR3ZsdrOriHAj_oGwOm171B5QJsobtcfS-e4Yz84xMA..&type=2&query=bun%20javascript&token="
         "06A4DD81AD895C7A0B0C5268A38DBA4A0B8478CF6A74AA19&k=18&h=l"},
    };
    // Each saved page must read as a results page, within the parse limit, with exactly the listed
    // results in order.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const PageReading page = c.engine.Read(ReadPage(c.file), "");
        EXPECT_EQ(page.kind, PageKind::Results);
        EXPECT_FALSE(page.limitHit);
        // similarCount is the number of results passing the rule checked below. On the Sogou page
        // only the third (72 > 0.6 × 105 = 63) and fourth (76 > 58.8) pass, giving 2; no Weixin
        // row passes, giving 0.
        EXPECT_EQ(page.similarCount, c.similar);
        // ASSERT stops this case before the loop indexes results that are not there.
        ASSERT_EQ(page.results.size(), c.rows.size());
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            SCOPED_TRACE(i + 1);
            const PageResult& r = page.results[i];
            EXPECT_EQ(r.kind, Text(c.rows[i].kind));
            EXPECT_EQ(r.red, c.rows[i].red);
            EXPECT_EQ(r.rest, c.rows[i].rest);
            EXPECT_EQ(r.page.url, Text(c.rows[i].url));
            // The comparison is strict, so a result whose highlighted bytes equal exactly 0.6 of
            // the rest is not similar.
            EXPECT_EQ(r.page.similar, r.red > 0.6 * r.rest);
            EXPECT_FALSE(r.page.title.IsEmpty());
        }
        EXPECT_EQ(page.results[0].page.address, Text(c.firstAddress));
    }
}

// A page in one of Sogou's layouts around `content` (GBK).
Text Page(const Text& content) {
    // Page wraps a fragment in a full document with head and body, so the cases below differ only
    // in what the body holds.
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>x</title></head><body>" +
           content + "</body></html>";
}

TEST(SogouReading, KindOfAPage) {
    // A Weixin results list with one item: a linked heading whose em wraps the title in highlight
    // comments, then an abstract.
    const Text weixinResult =
        "<ul class=\"news-list\"><li><div class=\"txt-box\"><h3><a href=\"/link?url=abc\">"
        "<em><!--red_beg-->红烧肉<!--red_end--></em></a></h3><p class=\"txt-info\">做法</p>"
        "</div></li></ul>";
    // This notice carries the no-results container id, which both engines read as a page without
    // results.
    const Text noResults =
        "<div class=\"b404-box\" id=\"noresult_part1_container\"><p>暂无与“<em>红烧肉</em>”"
        "相关的微信公众号文章</p></div>";
    // A form with this input id marks a robot check whatever else the page holds.
    const Text antispider = "<form><input id=\"seccodeInput\" name=\"c\"></form>";
    const Text webAddress = "https://www.sogou.com/web?query=x&ie=utf8";
    const Text weixinAddress = "https://weixin.sogou.com/weixin?type=2&query=x&ie=utf8";
    const struct {
        const Engine& engine;
        Text html;
        Text address;
        PageKind kind;
    } cases[] = {
        {WeixinEngine(), Page(weixinResult), weixinAddress, PageKind::Results},
        {WeixinEngine(), Page(noResults), weixinAddress, PageKind::NoResults},
        {SogouEngine(), Page(noResults), webAddress, PageKind::NoResults},
        {SogouEngine(), Page(antispider), webAddress, PageKind::RobotCheck},
        {WeixinEngine(), Page(weixinResult),
         "https://weixin.sogou.com/antispider/?from=%2Fweixin%3Ftype%3D2", PageKind::RobotCheck},
        // A results list without any heading, or a notice in words only: neither
        // tells a page without results.
        {WeixinEngine(), Page("<ul class=\"news-list\"><li>x</li></ul><p>暂无与相关的文章</p>"),
         weixinAddress, PageKind::Unknown},
        {SogouEngine(), Page(weixinResult), webAddress, PageKind::Unknown},
        {SogouEngine(), Text(), webAddress, PageKind::Unknown},
    };
    // Every kind other than Results yields no results. That includes a robot-check address whose
    // page does hold a result list, since the address decides the kind there.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        const PageReading page = c.engine.Read(c.html, c.address);
        EXPECT_EQ(page.kind, c.kind);
        EXPECT_EQ(page.results.empty(), c.kind != PageKind::Results);
    }
    // The highlight comments are no text: all of the title is highlighted.
    const PageReading read = WeixinEngine().Read(Page(weixinResult), weixinAddress);
    ASSERT_EQ(read.results.size(), 1u);
    // The three characters 红烧肉 are six GBK bytes, all inside the em; the four bytes of rest are
    // the two characters 做法 of the abstract.
    EXPECT_EQ(read.results[0].red, 6);
    EXPECT_EQ(read.results[0].rest, 4);
    EXPECT_EQ(read.results[0].page.title, Text("红烧肉"));
}

// Three hundred nested divs go past the parser's nesting limit. limitHit is then set, and the list
// with its linked heading is not counted at all.
TEST(SogouReading, APageTooDeepToParseWhollyCountsNothing) {
    std::string deep =
        "<ul class=\"news-list\"><li><h3><a href=\"/link?url=a\"><em>x</em></a></h3>";
    for (int i = 0; i < 300; ++i) deep += "<div>";
    deep += "</li></ul>";
    const PageReading page = WeixinEngine().Read(Page(Text(deep)), "");
    EXPECT_TRUE(page.limitHit);
    EXPECT_EQ(page.kind, PageKind::Unknown);
    EXPECT_TRUE(page.results.empty());
}

// Only a path of /antispider, or one starting with /antispider/, at the root counts, whether the
// host is a Sogou one or a local address. Query text, a longer first segment, a deeper path or a
// host named antispider do not count.
TEST(SogouReading, RobotCheckAddress) {
    const struct {
        const char* address;
        bool robot;
    } cases[] = {
        {"https://weixin.sogou.com/antispider/?from=%2fweixin%3Ftype%3d2", true},
        {"https://www.sogou.com/antispider?from=x", true},
        {"http://127.0.0.1:8443/antispider/", true},
        {"https://www.sogou.com/web?query=/antispider/", false},
        {"https://www.sogou.com/antispiderx/", false},
        {"https://www.sogou.com/web/antispider/", false},
        {"https://antispider.example/", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSogouRobotCheckAddress(c.address), c.robot) << c.address;
    }
}

TEST(SogouReading, WeixinLinksAreCompletedOnceAsAClickWould) {
    // Two hundred 'a's after url= make the character that h is taken from an 'a' for any k. By the
    // rule in the Weixin case above, that character lies 25 + k past "url=", at most 125.
    const std::string link =
        "https://weixin.sogou.com/link?url=" + std::string(200, 'a') + "&type=2";
    const std::string done = CompleteWeixinLink(link);
    // The original link must come back unchanged as the prefix, with &k= directly after it.
    ASSERT_EQ(done.rfind(link, 0), 0u);
    const std::size_t k = done.find("&k=");
    const std::size_t h = done.find("&h=");
    ASSERT_EQ(k, link.size());
    // k is the decimal text between &k= and &h=, and it must lie in 1..100.
    const int kValue = std::stoi(done.substr(k + 3, h - k - 3));
    EXPECT_GE(kValue, 1);
    EXPECT_LE(kValue, 100);
    EXPECT_EQ(done.substr(h), "&h=a");
    // The same link, the same completion; a completed one, or one without
    // "url=", stays as it is.
    EXPECT_EQ(CompleteWeixinLink(link), done);
    EXPECT_EQ(CompleteWeixinLink(done), done);
    EXPECT_EQ(CompleteWeixinLink("https://weixin.sogou.com/weixin?type=2"),
              "https://weixin.sogou.com/weixin?type=2");
    // Where the link ends before that character, h is empty, as the script's substr gives it.
    const std::string shortLink = "https://weixin.sogou.com/link?url=ab";
    EXPECT_EQ(CompleteWeixinLink(shortLink).substr(CompleteWeixinLink(shortLink).find("&h=")),
              "&h=");
}

TEST(LayoutReading, LinksResolveAsABrowserGivesThem) {
    // The base has a fragment, which every resolved link drops unless the href brings its own.
    const char* const page = "https://www.sogou.com/web?query=x&ie=utf8#top";
    // Rows follow browser resolution. Surrounding blanks are trimmed, // takes the base scheme, ?
    // keeps the base path, # keeps the query, and a bare name replaces the last path segment.
    // Spaces and non-ASCII bytes are percent-encoded and line breaks inside the href vanish.
    // Quotes and backticks are encoded differently in path, query and fragment, and an empty base
    // leaves the href as written.
    const struct {
        const char* base;
        const char* href;
        const char* link;
    } cases[] = {
        {page, "/link?url=ab..&query=bun javascript",
         "https://www.sogou.com/link?url=ab..&query=bun%20javascript"},
        {page, "  http://mp.weixin.qq.com/s?a=1&b=2 ", "http://mp.weixin.qq.com/s?a=1&b=2"},
        {page, "//weixin.sogou.com/x", "https://weixin.sogou.com/x"},
        {page, "?query=y", "https://www.sogou.com/web?query=y"},
        {page, "#more", "https://www.sogou.com/web?query=x&ie=utf8#more"},
        {page, "link?url=a", "https://www.sogou.com/link?url=a"},
        {"https://a.example/dir/page?q=1", "other", "https://a.example/dir/other"},
        {"https://a.example", "other", "https://a.example/other"},
        // UTF-8 of 红 and a line break inside the href.
        {page, "/link?q=\xE7\xBA\n\xA2\"<>", "https://www.sogou.com/link?q=%E7%BA%A2%22%3C%3E"},
        {page, "/a`{b}'?c`{'}#d`'", "https://www.sogou.com/a%60%7Bb%7D'?c`{%27}#d%60'"},
        {"", "/link?url=a", "/link?url=a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResolveLink(c.base, c.href), c.link) << c.base << " + " << c.href;
    }
}

}  // namespace
}  // namespace tallowin::check
