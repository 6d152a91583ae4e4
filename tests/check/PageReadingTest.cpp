// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "check/PageDom.h"
#include "check/PageReading.h"
#include "check/ResultPageAnalysis.h"
#include "support/CodePages.h"

namespace tallowin::check {
namespace {

// A plain result address on a local host, passed wherever the address itself must not mark the
// page as a robot check.
const Text kResultAddress = "https://127.0.0.1:9/s?wd=x";

// A saved page (UTF-8) held as the system holds one: GBK, "?" for what GBK
// lacks; or its bytes as they are.
Text ReadPage(const std::filesystem::path& path, bool asGbk = true) {
    // Binary mode keeps the saved bytes unchanged, so the conversion sees the file's exact UTF-8.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // With asGbk false the raw bytes come back unchanged; the real-page test passes them as the
    // page's original UTF-8.
    return asGbk ? support::Utf8ToGbk(Text(bytes.str())) : Text(bytes.str());
}

PageReading Read(const Text& html, const Text& address = kResultAddress) {
    // Every test reads with the same SimilarityThreshold. The cases fit a result being similar
    // only when red is more than 0.6 times rest: 3 and 2 are similar, while 3 and 5 (exactly 0.6)
    // are not.
    return ReadResultPage(SimilarityThreshold, html, address);
}

// A page whose result starts span lines, so the block pattern sees none.
Text Page(const Text& content, const Text& title = "x_百度搜索") {
    // The title is a parameter because a page's kind can be told from its title; KindOfAPage
    // passes a robot-check title this way.
    return "<!DOCTYPE html>\n<html><head><meta charset=\"gbk\"><title>" + title +
           "</title></head>\n<body><div id=\"content_left\">\n" + content +
           "\n</div></body></html>";
}

// A result in the 2022 layout: multi-line start tag, mu, an inner c-container,
// the abstract after a date span.
Text Result2022(const Text& title, const Text& abstract, const Text& href = "http://r/1",
                const Text& mu = "https://site.example/a") {
    // The line breaks inside the start tag keep the block pattern from seeing this result, so
    // pages built from it are read by the DOM. The s-data comment holds a highlighted decoy title
    // that must not be measured.
    return "<div class=\"result c-container xpath-log new-pmd\"\n  srcid=\"1599\"\n  mu=\"" + mu +
           "\"\n  tpl=\"se_com_default\">\n<div class=\"c-container\"><!--s-data:{\"title\":"
           "\"<em>decoy copy of the title</em>\"}--><h3 class=\"c-title t tts-title\"><a "
           "class=\"\n \" href=\"" +
           href + "\" data-click=\"{}\">" + title +
           "</a></h3><div><span class=\"c-color-gray2\">6小时前 </span><span "
           "class=\"content-right_8Zs40\">" +
           abstract + "</span></div></div></div>\n";
}

// Every saved page of the engine, as its layout notes describe it: the kind,
// and each organic result's highlighted and other bytes in page order.
TEST(ReadResultPage, RealPagesReadAsTheirLayoutsSay) {
    struct Measure {
        int red;
        int rest;
    };
    struct Case {
        const char* file;
        PageKind kind;
        std::vector<Measure> results;
        int similar;
        const char* addressPrefix;
    };
    // Each saved page lists its expected kind, each organic result's highlighted and other byte
    // counts in page order, the similar count, and the prefix every result address starts with.
    const Case cases[] = {
        {"NikolaiT__GoogleScraper__baidu-2015-01.html",
         PageKind::Results,
         {{2, 168},
          {0, 28},
          {0, 138},
          {0, 194},
          {0, 158},
          {0, 133},
          {1, 137},
          {0, 161},
          {0, 140},
          {4, 142}},
         0,
         "http://www.baidu.com/link?url="},
        {"webis-de__archive-query-log__baidu-2018-09.html",
         PageKind::Results,
         {{68, 138},
          {64, 92},
          {68, 138},
          {72, 97},
          {68, 110},
          {64, 76},
          {44, 152},
          {48, 126},
          {40, 136},
          {52, 98}},
         4,
         "http://www.baidu.com/link?url="},
        {"bisohns__search-engine-parser__baidu-2021-05.html",
         PageKind::Results,
         {{20, 166}, {5, 91}, {5, 23}, {20, 185}},
         0,
         "http://www.baidu.com/link?url="},
        {"potato47__agent-webtool__baidu-serp-excerpt-2026-08.html",
         PageKind::Results,
         {{24, 255}},
         0,
         "http://www.baidu.com/link?url="},
        // The whole list on one line, cards among the results, abstracts only in
        // summary-text spans, the title's em deep inside spans.
        {"karust__openserp__baidu-results-zoo-2026-04.html",
         PageKind::Results,
         {{15, 203},
          {38, 198},
          {19, 260},
          {11, 260},
          {24, 259},
          {25, 234},
          {10, 150},
          {27, 249},
          {23, 252}},
         0,
         "http://test.test"},
        {"karust__openserp__baidu-noresults-2026-04.html", PageKind::NoResults, {}, 0, ""},
        {"bisohns__search-engine-parser__captcha-2020-07.html", PageKind::RobotCheck, {}, 0, ""},
        {"karust__openserp__baidu-captcha-2026-04.html", PageKind::RobotCheck, {}, 0, ""},
        {"ourlyg__ourlyg-website__baidu-verify-2026-03.html", PageKind::RobotCheck, {}, 0, ""},
    };
    // Each page held as the system holds it, and again with the file's own
    // UTF-8 at hand for the DOM: the same reading either way.
    for (const Case& c : cases) {
        // Each page is read twice: from its GBK conversion alone, and with the file's UTF-8 passed
        // as well. Both readings must give identical counts.
        for (const bool original : {false, true}) {
            SCOPED_TRACE(std::string(c.file) + (original ? " with its UTF-8" : ""));
            const std::filesystem::path path = std::filesystem::path(TALLOWIN_TEST_FIXTURES "/serp") / c.file;
            const Text utf8 = ReadPage(path, false);
            // An empty view means no original is at hand, so only the converted text is read.
            const PageReading page =
                ReadResultPage(SimilarityThreshold, ReadPage(path), kResultAddress, original ? utf8.View() : "");
            EXPECT_EQ(page.kind, c.kind);
            // Every saved page must be read by the DOM, never by the block pattern, including the
            // no-results and robot-check pages.
            EXPECT_TRUE(page.domReading);
            // None of the saved pages may reach a reading limit.
            EXPECT_FALSE(page.limitHit);
            // ASSERT ends the case on a count mismatch, so the index loop below never reads past
            // the results.
            ASSERT_EQ(page.results.size(), c.results.size());
            EXPECT_EQ(page.similarCount, c.similar);
            for (std::size_t i = 0; i < c.results.size(); ++i) {
                // Traced from 1 to match the result's place on the page.
                SCOPED_TRACE(i + 1);
                const PageResult& r = page.results[i];
                EXPECT_EQ(r.red, c.results[i].red);
                EXPECT_EQ(r.rest, c.results[i].rest);
                // Only the prefix is compared. It is the same for all results of one page, and the
                // results-zoo page uses a different prefix.
                EXPECT_EQ(Text(r.page.address.Bytes().substr(0, std::strlen(c.addressPrefix))),
                          Text(c.addressPrefix));
                EXPECT_FALSE(r.page.title.IsEmpty());
            }
        }
    }
    // What the DOM reads, when the original is at hand, is the original.
    const Text zoo = ReadPage(TALLOWIN_TEST_FIXTURES "/serp/karust__openserp__baidu-results-zoo-2026-04.html", false);
    // The markup passed is a bare paragraph with no results, yet the zoo page's nine come back.
    // When an original is given, the DOM reads it instead of the text.
    EXPECT_EQ(ReadPageDom(Text("<p>x</p>"), zoo.View()).results.size(), 9u);
}

TEST(ReadResultPage, TodaysCardKeepsItsRealAddressAndMeasuresOnlyText) {
    const PageReading page = Read(ReadPage(
        TALLOWIN_TEST_FIXTURES "/serp/potato47__agent-webtool__baidu-serp-excerpt-2026-08.html"));
    // This excerpt holds exactly one organic result; the checks below pin its address, site and
    // title.
    ASSERT_EQ(page.results.size(), 1u);
    const PageResult& r = page.results[0];
    EXPECT_EQ(r.page.address,
              Text("http://www.baidu.com/link?url=XBh_JhRxItM07Aot0KAB27KKwMnx73ZYWH6xz6sXfIq"));
    // url is the site the result points to, taken from the page; address is the engine's own link.
    EXPECT_EQ(r.page.url, Text("https://www.bunjs.cn/"));
    EXPECT_EQ(r.page.title, Text("Bun 是什么? | Bun中文文档 | Bun中文网"));
    // Bun in the title; Bun, JavaScript, js, bun, run in the abstract. The spans
    // around the title and the decoy copies in comments are not measured.
    EXPECT_EQ(r.red, 3 + 3 + 10 + 2 + 3 + 3);
    EXPECT_FALSE(r.page.similar);
}

// A result counts only when its container's class holds result and c-container as whole tokens and
// its h3 has a link with an href. It must also not be inside a card, a script or a comment. Nested
// containers count once, as the outermost.
TEST(ReadResultPage, OnlyOrganicResultsCount) {
    const Text title = "<em>红烧肉的做法</em>";
    const Text organic = Result2022(title, "<em>红烧肉</em>");
    struct Case {
        const char* name;
        Text content;
        int results;
    };
    const Case cases[] = {
        {"organic", organic, 1},
        {"card",
         "<div class=\"result-op c-container xpath-log\" mu=\"http://28608.recommend_list."
         "baidu.com\"><h3 class=\"t\"><a href=\"http://r/card\">" +
             title + "</a></h3></div>",
         0},
        {"organic inside a card",
         "<div class=\"result-op c-container\"><div>" + organic + "</div></div>", 0},
        {"related searches",
         "<div class=\"result-molecule\" tpl=\"app/rs\"><h3><a href=\"/s?wd=x\">" + title +
             "</a></h3></div>",
         0},
        {"no link in the heading",
         "<div class=\"result c-container\">\n<h3>" + title +
             "</h3><a href=\"http://r\">x</a></div>",
         0},
        {"link without href",
         "<div class=\"result c-container\">\n<h3><a>" + title + "</a></h3></div>", 0},
        {"class is no token",
         "<div class=\"result c-container-x\">\n<h3><a href=\"http://r\">" + title +
             "</a></h3></div>",
         0},
        {"tokens across line breaks and tabs",
         "<div class=\"\n\tresult\n  c-container\t\">\n<h3><a href=\"http://r\">" + title +
             "</a></h3></div>",
         1},
        {"nested: the outermost only",
         "<div class=\"result c-container\">\n<div class=\"result c-container\"><h3><a "
         "href=\"http://r/inner\">" +
             title + "</a></h3></div></div>",
         1},
        {"inside a script", "<script>var s='" + organic + "';</script>", 0},
        {"inside a comment", "<!--" + organic + "-->", 0},
        {"two", organic + organic, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Page wraps each case with the start tag across lines, so the DOM does all the reading
        // here.
        const PageReading page = Read(Page(c.content));
        EXPECT_TRUE(page.domReading);
        EXPECT_EQ(static_cast<int>(page.results.size()), c.results);
        // A page with no counted result and no no-results notice is Unknown, never NoResults.
        EXPECT_EQ(page.kind, c.results > 0 ? PageKind::Results : PageKind::Unknown);
    }
}

// A page serialised by the browser: the whole list on one line, today's
// results (no c-abstract, the link's class before its href) between a card and
// an advertisement that carry the classic markup. The block pattern's lazy
// match runs from a result's start into the card's or the advertisement's
// title and abstract; such glued blocks are never taken.
TEST(ReadResultPage, BlocksGluedAcrossContainersLeaveThePageToTheDom) {
    // The markup opens with > so it closes whichever start tag it is appended to. That gives the
    // card and the advertisement a linked title and c-abstract that the block pattern recognises.
    const Text classic =
        "><h3 class=\"t\"><a href=\"http://glued/1\" target=\"_blank\"><em>红烧肉的做法</"
        "em></a></h3><div class=\"c-abstract\"><em>红烧肉</em></div>";
    const Text card =
        "<div class=\"result-op c-container xpath-log\" tpl=\"sp_realtime\"" + classic + "</div>";
    const Text advertisement = "<div class=\"EC_result new-pmd c-container\" id=\"3001\"" +
                               classic + "<span class=\"ec-tuiguang\">广告</span></div>";
    // Each organic link has a second href after the first, and the expected addresses show only
    // the first one is taken. Its abstract comes in two summary-text pieces.
    auto organic = [](const char* n) {
        return "<div class=\"result c-container xpath-log new-pmd\" tpl=\"www_index\" mu=\"https://"
               "site.example/" +
               Text(n) +
               "\"><div class=\"cosc-card\"><h3 class=\"cosc-title t\"><a class=\"cosc-title-a\" "
               "href=\"http://r/" +
               Text(n) +
               "\" target=\"_blank\" href=\"http://r/x\"><span class=\"cosc-title-slot\"><span "
               "class=\"tts-b-hl\">标题<em>红烧</em></span></span></a></h3><div "
               "data-module=\"abstract\"><span class=\"summary-text_1Ab2c\">摘要文字</span>"
               "<span class=\"summary-text_1Ab2c\"><em>红烧肉</em></span></div></div></div>";
    };
    // An advertisement marked only by its label still never counts.
    const Text labelled =
        "<div class=\"result c-container new-pmd\"" + classic +
        "<div class=\"c-row\"><span class=\"c-color-gray\">广告</span></div></div>";
    struct Case {
        const char* name;
        Text line;
        std::vector<Text> addresses;
    };
    const Case cases[] = {
        {"card between results", organic("1") + card + organic("2"), {"http://r/1", "http://r/2"}},
        {"advertisement between results",
         organic("1") + advertisement + organic("2"),
         {"http://r/1", "http://r/2"}},
        {"advertisement first", advertisement + organic("1"), {"http://r/1"}},
        {"labelled advertisement", organic("1") + labelled, {"http://r/1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole list goes on one line, as a browser writes it.
        const Text html = Page(c.line);
        // The block pattern is run directly to see what it would have made of the same page.
        const ResultBlocks blocks = ReadResultBlocks(SimilarityThreshold, html);
        // Read must not take the pattern's glued blocks. It falls back to the DOM and keeps only
        // the organic results.
        const PageReading page = Read(html);
        EXPECT_TRUE(page.domReading);
        EXPECT_FALSE(page.limitHit);
        EXPECT_EQ(page.kind, PageKind::Results);
        std::vector<Text> addresses;
        for (const PageResult& r : page.results) addresses.push_back(r.page.address);
        EXPECT_EQ(addresses, c.addresses);
        for (const PageResult& r : page.results) {
            // Worked at two bytes per GBK character: the title's two highlighted characters give 4
            // red and the second abstract piece's three give 6. The title's other two characters
            // and the first piece's four give 4 + 8 rest.
            EXPECT_EQ(r.red, 4 + 6);  // the title's and the second abstract piece's em
            EXPECT_EQ(r.rest, 4 + 8);
        }
        // The pattern either found nothing or reported that its blocks crossed into another
        // container; either way the DOM reading was used.
        EXPECT_TRUE(blocks.blocks.empty() || blocks.crossed);
    }
}

// HoldsAnotherContainer looks in one block's markup for a start tag after the first whose class
// marks a result container or an advertisement. The first tag counts too when it is an
// advertisement.
TEST(HoldsAnotherContainer, StartTagsOfResultContainersAfterTheFirst) {
    struct Case {
        const char* markup;
        bool holds;
    };
    const Case cases[] = {
        {"<div class=\"result c-container \"><h3><a href=\"x\">t</a></h3><div "
         "class=\"c-abstract\">",
         false},
        {"<div class=\"result c-container \"><p>a</p><div class=\"result c-container \">", true},
        {"<div class=\"result c-container \"><div id=1 class='c-container x'>", true},
        {"<div class=\"result c-container \"><div data-x=\">\" class=result-op>", true},
        {"<div class=\"result c-container \"><DIV CLASS=\"EC_result\">", true},
        {"<div class=\"result c-container EC_result\"><h3>", true},  // itself an advertisement
        {"<div class=\"result c-container \"><div class=\"result-molecule c-containers\">", false},
        {"<div class=\"result c-container \"><div data-class=\"result\" class=\"x\">", false},
        {"<div class=\"result c-container \"><div class=\"x\" class=\"result\">", false},
        {"<div class=\"result c-container \">a < b, c<-d <", false},
        {"", false},
    };
    // From the cases: tag and attribute names match in any case, and a > inside a quoted value
    // does not end the tag. Only the first class attribute is read, whole tokens are required, a
    // data-class attribute is ignored, and a bare < is no tag.
    for (const Case& c : cases) {
        EXPECT_EQ(HoldsAnotherContainer(c.markup), c.holds) << c.markup;
    }
}

TEST(ReadResultPage, AddressesOfADomResult) {
    struct Case {
        const char* name;
        Text content;
        Text address;
        Text url;
    };
    // One link carries two hrefs and a second link follows. The expected address is the first
    // href, with &amp; decoded.
    const Text h3 =
        "<h3 class=\"t\"><a href=\"http://www.baidu.com/link?url=A&amp;b=1\" "
        "href=\"http://second\">t</a><a href=\"http://third\">u</a></h3>";
    // The extra attributes follow a line break in the start tag, which keeps the block pattern
    // from seeing the result.
    auto container = [&](const Text& attributes, const Text& inside = "") {
        return "<div class=\"result c-container new-pmd\"\n" + attributes + ">" + h3 + inside +
               "</div>";
    };
    // data-feedback holds entity-encoded JSON; its url field is the site address used when mu
    // gives none.
    const Text feedback =
        "<div class=\"cosc-feedback\" data-feedback=\"{&quot;title&quot;:&quot;t&quot;,&quot;"
        "url&quot;:&quot;https://feedback.example/p&quot;}\"></div>";
    // mu is trimmed and used whenever it is a web address, even on an engine host. Otherwise the
    // data-feedback url is used. Malformed JSON or a url that is not a string leaves url empty.
    const Case cases[] = {
        {"mu", container("mu=\" https://a.example/x \""), "http://www.baidu.com/link?url=A&b=1",
         "https://a.example/x"},
        {"mu on an engine host is a real site",
         container("mu=\"http://baijiahao.baidu.com/s?id=1\""),
         "http://www.baidu.com/link?url=A&b=1", "http://baijiahao.baidu.com/s?id=1"},
        {"mu not a web address: data-feedback", container("mu=\"javascript:void(0)\"", feedback),
         "http://www.baidu.com/link?url=A&b=1", "https://feedback.example/p"},
        {"no mu: data-feedback", container("", feedback), "http://www.baidu.com/link?url=A&b=1",
         "https://feedback.example/p"},
        {"feedback that is no JSON",
         container("", "<i data-feedback=\"{url:\"></i><i data-feedback='{\"url\":7}'></i>"),
         "http://www.baidu.com/link?url=A&b=1", ""},
        {"neither", container(""), "http://www.baidu.com/link?url=A&b=1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PageReading page = Read(Page(c.content));
        // ASSERT stops the case before indexing when the page did not give exactly one result.
        ASSERT_EQ(page.results.size(), 1u);
        EXPECT_EQ(page.results[0].page.address, c.address);
        EXPECT_EQ(page.results[0].page.url, c.url);
    }
}

TEST(ReadResultPage, DomResultsAreMeasuredByTheAnalysisRule) {
    struct Case {
        const char* name;
        Text title;
        Text abstract;  // inside a content-right_ span
        int red;
        int rest;
        bool similar;
    };
    // Byte rules the cases show: &nbsp; counts its six written bytes, while line breaks, tabs and
    // full-width marks count nothing. Comments and spans wrapping the title are not measured,
    // spans inside the abstract are dropped, and em matches in any case.
    const Case cases[] = {
        {"highlighted title, plain abstract", "<em>abc</em>de", "", 3, 2, true},
        {"exactly 0.6 does not count", "<em>abc</em>defgh", "", 3, 5, false},
        {"spans in the abstract are dropped", "<em>ab</em>", "<span>2019-04-28</span><em>cd</em>e",
         4, 1, true},
        {"wrapping spans in the title are not measured",
         "<span class=\"cosc-title-slot\"><span class=\"tts-b-hl\" "
         "data-click=\"{&quot;F&quot;:1}\">"
         "<em>ab</em>c</span></span>",
         "", 2, 1, true},
        {"comments with decoy highlights are dropped", "<!--<em>xxxxxxxx</em>--><em>ab</em>cdef",
         "", 2, 4, false},
        {"an escaped tag is text, not a highlight", "&lt;em&gt;abcdef&lt;/em&gt;", "", 0, 18,
         false},
        {"line breaks and tabs are not measured", "<em>a\nb</em>\n\t<b>c</b>\n", "", 2, 1, true},
        {"no-break spaces are measured as the page writes them", "<em>ab</em>&nbsp;", "", 2, 6,
         false},
        {"em in any case", "<EM>abc</EM>de", "", 3, 2, true},
        {"full-width marks are not measured", "<em>红烧肉，</em>做法。", "", 6, 4, true},
        {"nothing", "", "", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Title and abstract go into a 2022-layout result. red is the bytes inside em, and rest is
        // the other measured bytes of title and abstract.
        const PageReading page = Read(Page(Result2022(c.title, c.abstract)));
        ASSERT_EQ(page.results.size(), 1u);
        EXPECT_EQ(page.results[0].red, c.red);
        EXPECT_EQ(page.results[0].rest, c.rest);
        EXPECT_EQ(page.results[0].page.similar, c.similar);
        // On a one-result page the similar count is 1 exactly when that result is similar.
        EXPECT_EQ(page.similarCount, c.similar ? 1 : 0);
    }
}

// The abstract is each outermost element with a class token c-abstract, or a token starting
// content-right_ or summary-text_. A token that only contains such a prefix does not match. Spans
// inside an abstract are dropped, so the nested case measures cd and gh, giving 4.
TEST(ReadResultPage, AbstractIsEveryOutermostElementOfAnAbstractClass) {
    struct Case {
        const char* name;
        Text inside;
        int rest;  // title "<em>ab</em>" adds nothing to rest
    };
    const Case cases[] = {
        {"c-abstract", "<div class=\"c-abstract\"><span>2019</span>cd</div>", 2},
        {"c-abstract among other tokens", "<div class=\"x c-abstract y\">cd</div>", 2},
        {"2022 hashed name", "<span class=\"content-right_8Zs40\">cde</span>", 3},
        {"2026 hashed name in a token list",
         "<div data-module=\"abstract\"><span class=\"prefix-time_650Xx\">3天前</span><span "
         "class=\"  summary-text_15QGa click-area\">cdef</span></div>",
         4},
        {"one abstract cut into pieces, plain and em apart",
         "<div data-module=\"abstract\"><span class=\"summary-text_1\">cd</span><span "
         "class=\"summary-text_1\"><em>xy</em></span><span "
         "class=\"summary-text_1\">efgh</span></div>",
         6},
        {"an abstract class inside another counts once",
         "<div class=\"c-abstract\">cd<span class=\"summary-text_1\">ef</span><div "
         "class=\"content-right_1\">gh</div></div>",
         4},
        {"a prefix inside a token is no match", "<span class=\"xsummary-text_1\">cdefgh</span>", 0},
        {"no abstract", "<div class=\"c-span\">cdefgh</div>", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The title is entirely highlight, so rest comes from the abstract alone.
        const Text content =
            "<div class=\"result c-container\"\n><h3><a href=\"http://r\"><em>ab</"
            "em></a></h3>" +
            c.inside + "</div>";
        // The start tag ends after a line break, so the DOM reads each case.
        const PageReading page = Read(Page(content));
        ASSERT_EQ(page.results.size(), 1u);
        EXPECT_EQ(page.results[0].rest, c.rest);
    }
}

TEST(ReadResultPage, KindOfAPage) {
    const Text notice =
        "<div class=\"content_none\"><div class=\"nors\"><p>抱歉没有找到与<span>“</span><em>x</"
        "em><span>”</span>相关的网页。</p></div></div>";
    struct Case {
        const char* name;
        Text html;
        Text address;
        PageKind kind;
    };
    // NoResults needs the notice wording inside its content_none and nors container. The wording
    // elsewhere, in a script or the title, or the container with other words, leaves the page
    // Unknown. A real result wins over notice text, and a robot check is told by title or address
    // even when the body holds results.
    const Case cases[] = {
        {"results", Page(Result2022("<em>ab</em>", "")), kResultAddress, PageKind::Results},
        {"no results", Page(notice), kResultAddress, PageKind::NoResults},
        {"older wording", Page("<div class=\"nors\"><p>抱歉，没有找到与“x”相关的网页。</p></div>"),
         kResultAddress, PageKind::NoResults},
        {"2026 wording with a card beside it",
         Page("<div class=\"result-op c-container\"><h3><a href=\"http://hot\">热搜</a></h3></div>"
              "<div class=\"content_none\"><div class=\"nors\"><p>抱歉，未找到相关结果。</p><div "
              "class=\"tip_head\">温馨提示：</div></div></div>"),
         kResultAddress, PageKind::NoResults},
        {"the wording outside the notice's container", Page("<p>抱歉，未找到相关结果。</p>"),
         kResultAddress, PageKind::Unknown},
        {"a result titled like the notice",
         Page(Result2022("抱歉，没有找到您要访问的页面", "抱歉没有找到")), kResultAddress,
         PageKind::Results},
        {"the notice's container with another wording",
         Page("<div class=\"content_none\"><div class=\"nors\"><p>换个说法</p></div></div>"),
         kResultAddress, PageKind::Unknown},
        {"the notice only in a script", Page("<script>var t='抱歉没有找到';</script>"),
         kResultAddress, PageKind::Unknown},
        {"the notice only in the title", Page("<p>其他</p>", "抱歉没有找到_百度搜索"),
         kResultAddress, PageKind::Unknown},
        {"robot check by title", Page(notice, "百度安全验证"), kResultAddress,
         PageKind::RobotCheck},
        {"robot check by address", Page(Result2022("<em>ab</em>", "")),
         "https://wappass.baidu.com/static/captcha/tuxing_v2.html?&ak=1&backurl=x",
         PageKind::RobotCheck},
        {"another page", Page("<p>欢迎</p>"), kResultAddress, PageKind::Unknown},
        {"empty", "", kResultAddress, PageKind::Unknown},
        {"not HTML at all", "\x01\x02\xFF\xFE plain", kResultAddress, PageKind::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each page is read with its own address, because the address alone can make a page a
        // robot check.
        const PageReading page = Read(c.html, c.address);
        EXPECT_EQ(page.kind, c.kind);
        // None of these small pages comes near a reading limit.
        EXPECT_FALSE(page.limitHit);
    }
}

TEST(ReadResultPage, BlockPatternFirstAndAsItStands) {
    // One block on one line in the classic layout and one result of today's:
    // the block pattern recognises one, so the page is read as it reads it.
    const Text classic =
        "<div class=\"result c-container \"><h3 class=\"t\"><a href=\"http://a/1?x=1&amp;y=2\" "
        "target=\"_blank\"><em>abcdef</em>d &amp; e</a></h3><div class=\"c-abstract\">"
        "<span>2019</span>fg</div></div>\n";
    // The classic block sits on one line, so the block pattern finds it. The 2022 result's
    // multi-line start tag hides it from the pattern, so the page keeps the pattern's single
    // result and domReading stays false.
    const PageReading page = Read(Page(classic + Result2022("<em>abcdef</em>", "")));
    EXPECT_EQ(page.kind, PageKind::Results);
    EXPECT_FALSE(page.domReading);
    ASSERT_EQ(page.results.size(), 1u);
    const PageResult& r = page.results[0];
    EXPECT_EQ(r.page.address, Text("http://a/1?x=1&y=2"));  // the address, not its markup
    EXPECT_EQ(r.page.url, Text(""));
    // The title is also given as text, with its entity decoded.
    EXPECT_EQ(r.page.title, Text("abcdefd & e"));
    EXPECT_EQ(r.red, 6);
    EXPECT_EQ(r.rest, 7 + 2);  // "d&amp;e" and "fg"
    EXPECT_TRUE(r.page.similar);

    int count = -1;
    TextArray urls;
    // AnalyseResultPage is the pattern-only reading. Its count must equal the combined reading's
    // similar count, while its urls keep the markup's entity as written.
    AnalyseResultPage(SimilarityThreshold, Page(classic), count, urls);
    EXPECT_EQ(count, page.similarCount);
    EXPECT_EQ(urls, TextArray{"http://a/1?x=1&amp;y=2"});  // the pattern's own reading, verbatim

    // Each entity is decoded once: "&amp;amp;" is the text "&amp;".
    const struct {
        const char* href;
        const char* address;
    } rows[] = {
        {"http://a/?q=&quot;x&quot;&amp;t=1", "http://a/?q=\"x\"&t=1"},
        {"http://a/?a=1&amp;amp;b=2", "http://a/?a=1&amp;b=2"},
        {"http://a/?a=&#38;&#x26;&#X3D;&lt;&gt;&#39;&apos;", "http://a/?a=&&=<>''"},
        {"http://a/?a=&b&c;&#;&#xZZ;&", "http://a/?a=&b&c;&#;&#xZZ;&"},
    };
    // Named, decimal and hex references are decoded exactly once. Unknown or malformed references,
    // and a bare &, stay as written.
    for (const auto& row : rows) {
        const Text block = "<div class=\"result c-container \"><h3 class=\"t\"><a href=\"" +
                           Text(row.href) +
                           "\"><em>abcdef</em></a></h3><div class=\"c-abstract\">x</div></div>\n";
        const PageReading one = Read(Page(block));
        ASSERT_EQ(one.results.size(), 1u) << row.href;
        EXPECT_EQ(one.results[0].page.address, Text(row.address)) << row.href;
    }
}

// A similar block, then a line of block starts that never complete: the block
// pattern stops at the engine's limit before it reaches the last block. The
// page goes to the DOM reading, which reads it whole; only where that stops at
// a limit too is the page unknown, and never a partial count.
TEST(ReadResultPage, APatternLimitLeavesThePageToTheDom) {
    // The size check keeps the page small, yet the pattern still reaches its limit on it.
    const Text html = ReadPage(TALLOWIN_TEST_FIXTURES "/check/match-limit.html");
    EXPECT_LT(html.Length(), 8 * 1024);
    const ResultBlocks blocks = ReadResultBlocks(SimilarityThreshold, html);
    EXPECT_TRUE(blocks.limitHit);
    // The pattern reports its limit and keeps the single block it had read before stopping.
    EXPECT_EQ(blocks.blocks.size(), 1u);  // what the pattern gave before it stopped

    const PageReading page = Read(html);
    EXPECT_EQ(page.kind, PageKind::Results);
    EXPECT_TRUE(page.domReading);
    EXPECT_FALSE(page.limitHit);
    // The DOM reads all 22 results, and only the first and the last are similar.
    EXPECT_EQ(page.results.size(), 22u);
    EXPECT_EQ(page.similarCount, 2);  // the first block and the last

    Text nested = html;
    // 300 unclosed divs push the DOM past its nesting limit as well. With both readings stopped,
    // the page is Unknown with no results and a zero count, rather than the pattern's partial one.
    for (int i = 0; i < 300; ++i) nested += "<div>";
    const PageReading both = Read(nested);
    EXPECT_EQ(both.kind, PageKind::Unknown);
    EXPECT_TRUE(both.limitHit);
    EXPECT_EQ(both.similarCount, 0);
    EXPECT_TRUE(both.results.empty());
}

TEST(ReadResultPage, ABrokenCharacterDoesNotEndTheReading) {
    // A lead byte without its trail byte: the page reads on past it.
    const PageReading page = Read(Page(Result2022("<em>ab</em>c\x81", "") + "\xFF\n" +
                                       Result2022("<em>abc</em>", "", "http://r/2")));
    // The broken bytes neither stop the reading nor drop the result that follows them.
    EXPECT_EQ(page.kind, PageKind::Results);
    ASSERT_EQ(page.results.size(), 2u);
    EXPECT_EQ(page.results[1].page.address, Text("http://r/2"));
    // Both results still count as similar, so the broken byte does not spoil the first result's
    // measure.
    EXPECT_EQ(page.similarCount, 2);
}

TEST(ReadResultPage, AParserLimitMakesThePageUnknown) {
    // Wraps one similar result in depth plain divs, to probe the DOM's nesting limit.
    auto nested = [](int depth) {
        Text open, close;
        for (int i = 0; i < depth; ++i) {
            open += "<div>";
            close += "</div>";
        }
        return Page(open + Result2022("<em>abc</em>", "") + close);
    };
    // 200 wrapping divs are within the DOM's depth limit, so the result is read as usual.
    const PageReading deep = Read(nested(200));
    EXPECT_EQ(deep.kind, PageKind::Results);
    EXPECT_EQ(deep.similarCount, 1);

    const PageReading tooDeep = Read(nested(300));
    // At 300 the DOM stops at its limit, and the page is Unknown and empty rather than read in
    // part.
    EXPECT_EQ(tooDeep.kind, PageKind::Unknown);
    EXPECT_TRUE(tooDeep.limitHit);
    EXPECT_TRUE(tooDeep.domReading);
    EXPECT_TRUE(tooDeep.results.empty());
}

// Only the host decides. Matching ignores case, a port, user info and a trailing dot. A longer
// host, a subdomain, the name in the query, or an address without a scheme does not match.
TEST(IsRobotCheckAddress, HostOnly) {
    struct Case {
        const char* address;
        bool robot;
    };
    const Case cases[] = {
        {"https://wappass.baidu.com/static/captcha/tuxing.html?&ak=1&backurl=x", true},
        {"https://WAPPASS.Baidu.com:443/x", true},
        {"http://user@wappass.baidu.com./", true},
        {"https://wappass.baidu.com", true},
        {"https://wappass.baidu.com.evil.example/", false},
        {"https://www.baidu.com/s?wd=wappass.baidu.com", false},
        {"https://x.wappass.baidu.com/", false},
        {"wappass.baidu.com", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsRobotCheckAddress(c.address), c.robot) << c.address;
    }
}

// PlainTextOfHtml drops tags, comments and scripts, and decodes entities. Whitespace runs, &nbsp;
// included, become one space, and the ends are trimmed.
TEST(PlainTextOfHtml, DropsMarkupCommentsAndScripts) {
    struct Case {
        const char* html;
        const char* text;
    };
    const Case cases[] = {
        {"<em>ab</em>c", "abc"},
        {"a &amp; b&lt;c&gt;", "a & b<c>"},
        {"<!--<em>x</em>-->y<script>z()</script>", "y"},
        {"  a\n\t b&nbsp;&nbsp;c  ", "a b c"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlainTextOfHtml(c.html), Text(c.text)) << c.html;
    }
}

}  // namespace
}  // namespace tallowin::check
