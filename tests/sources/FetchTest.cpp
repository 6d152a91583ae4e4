// SPDX-License-Identifier: GPL-3.0-or-later
// Fetching the stand-in's source pages, one of every kind a checker meets.
#include "sources/Fetch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>

#include "common/U8.h"
#include "sources/PageText.h"
#include "sources/Verify.h"
#include "support/CodePages.h"
#include "testing/ServerProcess.h"
#include "testing/TempDir.h"

namespace tallowin::sources {
namespace {

using common::Text;
using common::U8;
using test_servers::ServerProcess;

class SourceSiteTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test_servers::TempDir();
        const std::string d = dir_->Path().string();
        const std::string make =
            "cd '" + d + "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 "
            "-nodes -keyout key.pem -out cert.pem -days 2 -subj /CN=127.0.0.1 "
            "-addext subjectAltName=IP:127.0.0.1 >/dev/null 2>&1";
        ASSERT_EQ(std::system(make.c_str()), 0);
        std::ifstream in(d + "/cert.pem");
        ca_ = new std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        replica_ = new ServerProcess(
            {std::string(TALLOWIN_SOURCE_DIR) + "/tools/search-replica/search-replica", "--port", "0",
             "--cert", d + "/cert.pem", "--key", d + "/key.pem", "--source-port", "0"},
            true);
        // The server prints its ports on a line starting "port=N", with "source_port=M" further
        // on.
        const std::string& line = replica_->FirstLine();
        const std::size_t at = line.find("source_port=");
        ASSERT_NE(at, std::string::npos) << line;
        // 12 is the length of "source_port="; 5 on the next line is the length of the leading
        // "port=".
        sourcePort_ = std::atoi(line.c_str() + at + 12);
        securePort_ = std::atoi(line.c_str() + 5);  // "port=N ..."
    }
    static void TearDownTestSuite() {
        delete replica_;
        delete ca_;
        delete dir_;
    }

    static std::string Source(const std::string& slug) {
        return "http://127.0.0.1:" + std::to_string(sourcePort_) + "/source/" + slug;
    }
    static std::string Secure(const std::string& path) {
        return "https://127.0.0.1:" + std::to_string(securePort_) + path;
    }
    // The stand-in's ports (and a closed one) named: the only private ones reached.
    static FetchLimits Limits() {
        // The CA PEM lets the self-signed HTTPS server pass verification.
        FetchLimits limits;
        limits.caPem = *ca_;
        // Both server ports are named, and port 1 too so the refused-connection row reaches
        // connect and fails there; port 2 is not named and so is refused as a private address.
        for (const int port : {sourcePort_, securePort_, 1}) limits.addresses.Allow({"127.0.0.1", port});
        return limits;
    }
    static std::map<std::string, FetchedPage> FetchAll(const std::vector<std::string>& urls,
                                                       const FetchLimits& limits) {
        std::map<std::string, FetchedPage> pages;
        // Results are keyed by URL, so the order in which FetchPages reports pages does not
        // matter.
        FetchPages(urls, limits, [&](std::size_t i, FetchedPage page) { pages[urls[i]] = std::move(page); });
        return pages;
    }

    static test_servers::TempDir* dir_;
    static std::string* ca_;
    static ServerProcess* replica_;
    static int sourcePort_;
    static int securePort_;
};
test_servers::TempDir* SourceSiteTest::dir_ = nullptr;
std::string* SourceSiteTest::ca_ = nullptr;
ServerProcess* SourceSiteTest::replica_ = nullptr;
int SourceSiteTest::sourcePort_ = 0;
int SourceSiteTest::securePort_ = 0;

TEST_F(SourceSiteTest, EveryKindEndsWithItsStateAndNoneHoldsUpTheOthers) {
    struct Row {
        std::string url;
        FetchState state;
        // "header" or "meta": where the page's charset was found.
        const char* charsetSource;  // for fetched pages
        std::string reasonPart;     // for the others
        std::string textPart;       // for fetched pages: words of the article
    };
    const Row rows[] = {
        {Source("01-hongshaorou"), FetchState::Fetched, "header", "", U8(u8"三层分明的五花肉")},
        {Source("02-chengdu-3days"), FetchState::Fetched, "header", "", U8(u8"成都")},
        {Source("03-tiaoshi-wuge-fangfa"), FetchState::Fetched, "meta", "", U8(u8"挑食")},
        {Source("99-no-such-page"), FetchState::Failed, "", "HTTP 404", ""},
        {Source("05-xiaohuxing-shouna"), FetchState::NeedsBrowser, "", U8(u8"脚本"), ""},
        {Source("06-maomi-huanliang"), FetchState::NeedsBrowser, "", "403", ""},
        {Source("07-shouji-dianchi"), FetchState::Fetched, "header", "", U8(u8"电池")},
        {Source("08-kaoyan-beidanci"), FetchState::Unverifiable, "", "5 MB", ""},
        {Source("09-mianshi-ziwojieshao"), FetchState::Unverifiable, "", U8(u8"PDF 文件，无法核对"), ""},
        {Secure("/source/10-yangtai-fanqie"), FetchState::Unverifiable, "", "https", ""},
        {"ftp://127.0.0.1/x", FetchState::Unverifiable, "", "http", ""},
        {"http://127.0.0.1:1/refused", FetchState::Failed, "", U8(u8"无法取回"), ""},
        {"http://127.0.0.1:2/not-named", FetchState::Unverifiable, "", U8(u8"内网地址，未核对"), ""},
    };
    std::vector<std::string> urls;
    for (const Row& row : rows) urls.push_back(row.url);
    const auto pages = FetchAll(urls, Limits());
    ASSERT_EQ(pages.size(), urls.size());
    for (const Row& row : rows) {
        const FetchedPage& page = pages.at(row.url);
        EXPECT_EQ(FetchStateName(page.state), std::string(FetchStateName(row.state)))
            << row.url << " gave reason " << page.reason;
        if (row.state == FetchState::Fetched) {
            EXPECT_EQ(page.charsetSource, row.charsetSource) << row.url;
            EXPECT_NE(page.text.find(row.textPart), std::string::npos) << row.url << "\n" << page.text;
            // Fetched text must not contain "stats".
            EXPECT_EQ(page.text.find("stats"), std::string::npos) << row.url;
        } else {
            EXPECT_NE(page.reason.find(row.reasonPart), std::string::npos)
                << row.url << " gave reason " << page.reason;
        }
    }
}

TEST_F(SourceSiteTest, TimeLimitEndsASlowPageOnly) {
    FetchLimits limits = Limits();
    // The 07 page takes longer than a second, so it alone fails, with a reason naming the limit;
    // the other page finishes untouched.
    limits.timeout = std::chrono::milliseconds(1000);
    const std::vector<std::string> urls = {Source("07-shouji-dianchi"), Source("01-hongshaorou")};
    const auto pages = FetchAll(urls, limits);
    EXPECT_EQ(pages.at(urls[0]).state, FetchState::Failed);
    EXPECT_EQ(pages.at(urls[0]).reason, U8(u8"超过1秒未取回"));
    EXPECT_EQ(pages.at(urls[1]).state, FetchState::Fetched);
}

TEST_F(SourceSiteTest, WaitingForATurnDoesNotCountAgainstAPage) {
    // One at a time, two pages of 3 s each within 4 s each: 6 s in all.
    FetchLimits limits = Limits();
    // One fetch at a time, two 3 s pages, each within 4 s: if time spent waiting counted, the
    // second would reach 6 s and fail.
    limits.parallel = 1;
    limits.timeout = std::chrono::milliseconds(4000);
    // The query makes the second URL distinct so both keep their own entry in the map.
    const std::vector<std::string> urls = {Source("07-shouji-dianchi"), Source("07-shouji-dianchi?again")};
    const auto pages = FetchAll(urls, limits);
    for (const std::string& url : urls) EXPECT_EQ(pages.at(url).state, FetchState::Fetched) << url;
}

TEST_F(SourceSiteTest, StoppingEndsEveryPageNotYetEnded) {
    const std::vector<std::string> urls = {Source("07-shouji-dianchi"), Source("07-shouji-dianchi?2"),
                                           Source("07-shouji-dianchi?3"), Source("07-shouji-dianchi?4"),
                                           Source("07-shouji-dianchi?5")};
    int asked = 0;
    std::map<std::string, FetchedPage> pages;
    FetchPages(urls, Limits(), [&](std::size_t i, FetchedPage page) { pages[urls[i]] = std::move(page); },
               [&asked] { return ++asked < 3; });
    ASSERT_EQ(pages.size(), urls.size());
    for (const auto& [url, page] : pages) EXPECT_EQ(page.reason, U8(u8"已停止")) << url;
}

TEST_F(SourceSiteTest, EngineLinksResolveToTheirTargetWithoutLoadingIt) {
    // The redirect link of the 10 MB page: only its address is read.
    const std::string huge = Source("08-kaoyan-beidanci");
    // The link's url parameter is base64url without padding: each byte shifts 8 bits into value,
    // and every full 6 bits become one letter of k.
    const std::string link = Secure("/link?url=") + [&] {
        // base64url of the address, as the stand-in's links carry it
        static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
        std::string out;
        int bits = 0, value = 0;
        for (const unsigned char c : huge) {
            value = (value << 8) | c;
            bits += 8;
            while (bits >= 6) out += k[(value >> (bits -= 6)) & 63];
        }
        // Leftover bits are left-aligned into one last letter: 1 byte gives 2 letters, 2 bytes
        // give 3.
        if (bits > 0) out += k[(value << (6 - bits)) & 63];
        return out;
    }();
    // One result per input, in order; empty when the address answers with a page rather than a
    // redirect, or with an error.
    const auto targets = ResolveRedirects({link, Source("01-hongshaorou"), Secure("/link?url=bad")}, Limits());
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_EQ(targets[0], huge);
    EXPECT_EQ(targets[1], "");  // a page, not a redirect
    EXPECT_EQ(targets[2], "");  // 404

    std::vector<check::SegmentFinding> findings(1);
    check::FoundPage page;
    page.address = Text(link);
    page.similar = true;
    findings[0].state = check::SegmentState::Similar;
    findings[0].similarPages = {page};
    // The resolved target fills the page's url and is counted; reading a redirect does not load
    // the 10 MB target.
    EXPECT_EQ(ResolveEngineLinks(findings, Limits(), {}), 1);
    EXPECT_EQ(findings[0].similarPages[0].url, Text(huge));
    EXPECT_FALSE(findings[0].similarPages[0].excluded);
    // The url is cleared so the second call resolves it again, this time against an excluded host
    // list that marks the page excluded.
    findings[0].similarPages[0].url = Text();
    EXPECT_EQ(ResolveEngineLinks(findings, Limits(), {"127.0.0.1"}), 1);
    EXPECT_TRUE(findings[0].similarPages[0].excluded);
}

// Scheme comparison ignores case; only http and https targets pass, and https never leads to http.
TEST(RedirectRuleTest, HttpsNeverFollowedDownToHttp) {
    const struct {
        const char* from;
        const char* to;
        bool allowed;
    } rows[] = {
        {"http://a/", "https://b/", true},  {"http://a/", "http://b/", true},
        {"https://a/", "https://b/", true}, {"https://a/", "http://b/", false},
        {"HTTPS://a/", "HTTP://b/", false}, {"http://a/", "ftp://b/", false},
        {"http://a/", "file:///etc/passwd", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(RedirectAllowed(row.from, row.to), row.allowed) << row.from << " -> " << row.to;
}

// Meta refresh in any case, quoted or not, and script location assignments all count; a relative
// target resolves against the page URL, "/next" from the host and "rel.html" from the page's
// directory.
TEST(RedirectRuleTest, ForwardingPagesGiveTheirTarget) {
    const struct {
        const char* html;
        const char* target;
    } rows[] = {
        {"<noscript><META http-equiv=\"refresh\" content=\"0;URL='http://x.cn/a?b=1'\"></noscript>",
         "http://x.cn/a?b=1"},
        {"<meta http-equiv=refresh content=\"0; url=/next\">", "https://e.cn/next"},
        {"<script>window.location.replace(\"https://y.cn/p\")</script>", "https://y.cn/p"},
        {"<script>location.href='rel.html'</script>", "https://e.cn/dir/rel.html"},
        {"<p>no forwarding here</p>", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ForwardTarget(row.html, "https://e.cn/dir/page"), row.target) << row.html;
}

}  // namespace
}  // namespace tallowin::sources

namespace tallowin::sources {
namespace {

// The article text of a corpus file, blanks removed.
std::string CorpusText(const std::string& name) {
    std::ifstream in(std::string(TALLOWIN_SOURCE_DIR) + "/tools/search-replica/corpus/" + name);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The corpus file's header ends at the first blank line; blanks and line breaks are removed
    // from the body so it compares as one run of text.
    std::string body = all.substr(all.find("\n\n") + 2);
    std::erase_if(body, [](char c) { return c == ' ' || c == '\n' || c == '\r'; });
    return body;
}

// An engine hit known by its link and its target, marked similar.
check::FoundPage Found(const std::string& address, const std::string& url) {
    check::FoundPage page;
    page.address = Text(address);
    page.url = Text(url);
    page.similar = true;
    return page;
}

TEST_F(SourceSiteTest, VerifiesTheSourcesOfAnArticle) {
    // The article: the first 60 characters of 01, words of its own,
    // then 04 whole; 04 is served in traditional characters.
    const std::string own = U8(u8"以上内容是我在网上看到的一些资料整理而成仅供大家参考");
    std::string from01 = CorpusText("01-hongshaorou.txt");
    std::size_t cut = 0;
    // Steps past continuation bytes (10xxxxxx) so the cut after 60 characters falls on a character
    // boundary.
    for (int characters = 0; characters < 60; ++characters) {
        do ++cut;
        while (cut < from01.size() && (static_cast<unsigned char>(from01[cut]) & 0xC0) == 0x80);
    }
    from01.resize(cut);
    const std::string from04 = CorpusText("04-huyao.txt");
    const std::string article = from01 + own + from04;
    const int n01 = Normalise(from01).Size();
    const int n04 = Normalise(from04).Size();
    const int total = Normalise(article).Size();
    // The three parts normalise to sizes that add up, so the match counts below can be predicted
    // per part.
    ASSERT_EQ(total, n01 + Normalise(own).Size() + n04);

    std::vector<check::SegmentFinding> findings(3);
    for (int i = 0; i < 3; ++i) {
        findings[i].number = i + 1;
        findings[i].state = check::SegmentState::Similar;
    }
    findings[0].similarPages = {Found("e1", Source("01-hongshaorou")),
                                Found("e5", Source("05-xiaohuxing-shouna"))};
    // The same target through another link and engine: verification merges it into one source for
    // segments 1 and 2 with both engines.
    findings[1].similarPages = {Found("e1b", Source("01-hongshaorou"))};  // the same page again
    findings[0].similarPages[0].engine = "baidu";
    findings[1].similarPages[0].engine = "weixin";  // found by another engine
    findings[2].similarPages = {Found("e4", Source("04-jiuzuo-huyao")), Found("e9", Source("09-mianshi-ziwojieshao"))};

    VerifyOptions options;
    options.limits = Limits();
    std::vector<std::string> seen;
    options.onSource = [&seen](const SourceResult& r) { seen.push_back(r.Address()); };
    const SourcesReport report = VerifySources(article, findings, options);
    // Four distinct targets, and onSource is called once for each.
    ASSERT_EQ(report.sources.size(), 4u);
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(report.articleChars, total);
    // 04 is the larger source, then 01; the two without text come last.
    EXPECT_EQ(report.sources[0].Address(), Source("04-jiuzuo-huyao"));
    EXPECT_EQ(report.sources[0].match.matchedChars, n04);
    EXPECT_EQ(report.sources[1].Address(), Source("01-hongshaorou"));
    EXPECT_EQ(report.sources[1].match.matchedChars, n01);
    EXPECT_EQ(report.sources[1].candidate.segments, (std::vector<int>{1, 2}));
    EXPECT_EQ(report.sources[1].candidate.engines, (std::vector<std::string>{"baidu", "weixin"}));
    EXPECT_EQ(report.sources[2].page.state, FetchState::NeedsBrowser);
    EXPECT_EQ(report.sources[3].page.state, FetchState::Unverifiable);
    EXPECT_EQ(report.total.matchedChars, n01 + n04);
    // largestSource is an index into report.sources; its share is its matched characters over the
    // article's.
    EXPECT_EQ(report.total.largestSource, 0);
    EXPECT_DOUBLE_EQ(report.total.largestShare, static_cast<double>(n04) / total);
    // SourcesOfSegment returns indices into report.sources, not segment numbers.
    EXPECT_EQ(report.SourcesOfSegment(1), (std::vector<int>{1, 2}));
    EXPECT_EQ(report.SourcesOfSegment(3), (std::vector<int>{0, 3}));
}

// A browser that always lands on one page.
class LandsOn : public BrowserFallback {
public:
    LandsOn(std::string url, std::string html) : url_(std::move(url)), html_(std::move(html)) {}
    // Reports success with the same landing URL and HTML whatever it is asked to open.
    RenderedPage Render(const std::string&, int, std::size_t) override { return {true, url_, html_, {}}; }

private:
    std::string url_, html_;
};

TEST_F(SourceSiteTest, WhatTheBrowserOpensIsCheckedAsAFetchedPageIs) {
    // 05 needs a browser: its text is written by script.
    const std::string article = CorpusText("05-shouna.txt");
    std::vector<check::SegmentFinding> findings(1);
    findings[0].number = 1;
    findings[0].state = check::SegmentState::Similar;
    findings[0].similarPages = {Found("e5", Source("05-xiaohuxing-shouna"))};
    const std::string page = "<title>t</title><p>" + article + "</p>";
    struct Case {
        const char* what;
        std::string url;
        std::string html;
        FetchState state;
        std::string reason;
    };
    // The browser's result goes through the same checks as a fetch: the page holding the article
    // matches, a verification page fails, and landing on an excluded site is not checked though
    // its HTML holds the article.
    const Case cases[] = {
        {"its own page", Source("05-xiaohuxing-shouna"), page, FetchState::Fetched, ""},
        {"a check page", Source("05-xiaohuxing-shouna"), U8(u8"<title>百度安全验证</title><p>请完成验证</p>"),
         FetchState::Failed, U8(u8"验证页面，浏览器也未能打开")},
        {"an excluded site", "https://excluded.example/05", page, FetchState::Unverifiable, U8(u8"属于排除的网站")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LandsOn browser(c.url, c.html);
        VerifyOptions options;
        options.limits = Limits();
        options.browser = &browser;
        options.excludedSites = {"excluded.example"};
        const SourcesReport report = VerifySources(article, findings, options);
        ASSERT_EQ(report.sources.size(), 1u);
        const SourceResult& r = report.sources[0];
        // 05 refuses plain fetching, so each case is opened by the browser.
        EXPECT_TRUE(r.viaBrowser);
        EXPECT_EQ(r.page.state, c.state);
        EXPECT_EQ(r.page.reason, c.reason);
        EXPECT_EQ(r.match.matchedChars > 0, c.state == FetchState::Fetched);
    }
}

}  // namespace
}  // namespace tallowin::sources

namespace tallowin::sources {
namespace {

// The article every page of the hostile web holds, in its own way.
constexpr std::u8string_view kHidden =
    u8"这是一篇用来检验来源核对的文章，它的每一句话都被藏在别人的网页里，有的藏在三百层的方块里，"
    u8"有的夹着看不见的空字符，还有的戴着字节顺序标记，却都逃不过认真的读者。";

class HostileWebTest : public ::testing::Test {
protected:
    // Writes the article to a file, starts the Python server on it, and reads its ports from the
    // first line, skipping the search port and key fingerprint.
    static void SetUpTestSuite() {
        dir_ = new test_servers::TempDir();
        const std::string article = (dir_->Path() / "article.txt").string();
        std::ofstream(article) << U8(kHidden);
        web_ = new ServerProcess({"python3", TALLOWIN_SOURCE_DIR "/tests/testing/hostile_web.py", article}, true);
        const std::string& line = web_->FirstLine();
        std::sscanf(line.c_str(), "search_port=%*d spki=%*s web_port=%d internal_port=%d", &webPort_,
                    &internalPort_);
    }
    static void TearDownTestSuite() {
        delete web_;
        delete dir_;
    }
    // A first line that did not parse leaves internalPort_ at 0; each test then stops here and
    // shows the line.
    void SetUp() override { ASSERT_GT(internalPort_, 0) << web_->FirstLine(); }

    static std::string Web(const std::string& path) {
        return "http://127.0.0.1:" + std::to_string(webPort_) + path;
    }
    // The web's own port is named; the internal service's is not.
    static FetchLimits Limits() {
        FetchLimits limits;
        // Only the web server's port is named; the internal service's is not, so any address
        // reaching it counts as private.
        limits.addresses.Allow({"127.0.0.1", webPort_});
        return limits;
    }
    // The requests each server had so far.
    static nlohmann::json Hits() {
        std::string body;
        FetchPages({Web("/hits")}, Limits(), [&body](std::size_t, const FetchedPage& page) {
            body = page.text;
        });
        return nlohmann::json::parse(body);
    }

    static test_servers::TempDir* dir_;
    static ServerProcess* web_;
    static int webPort_;
    static int internalPort_;
};
test_servers::TempDir* HostileWebTest::dir_ = nullptr;
ServerProcess* HostileWebTest::web_ = nullptr;
int HostileWebTest::webPort_ = 0;
int HostileWebTest::internalPort_ = 0;

// Known only by their engine links, every page is fetched once: the redirects
// to the user's network are followed no further, the pages hiding a copy
// give it whole, and the service behind them never hears of it.
TEST_F(HostileWebTest, EveryPageIsReadOnceAndNoneReachesThePrivateService) {
    // Seven ways of sending a fetch on to the internal service all end with the private-address
    // reason; one path refuses plain clients; four pages hide the article in different markup and
    // must each give all of it.
    const struct Row {
        const char* path;
        FetchState state;
        const char8_t* reason;
    } rows[] = {
        {"/to-internal/302", FetchState::Unverifiable, u8"内网地址，未核对"},
        {"/to-internal/meta", FetchState::Unverifiable, u8"内网地址，未核对"},
        {"/to-internal/script", FetchState::Unverifiable, u8"内网地址，未核对"},
        {"/to-internal/decimal", FetchState::Unverifiable, u8"内网地址，未核对"},
        {"/to-internal/zero", FetchState::Unverifiable, u8"内网地址，未核对"},
        {"/to-internal/mapped", FetchState::Unverifiable, u8"内网地址，未核对"},
        {"/to-internal/metadata", FetchState::Unverifiable, u8"内网地址，未核对"},
        {"/browser/reach", FetchState::NeedsBrowser, u8"拒绝普通客户端（HTTP 403）"},
        {"/nested", FetchState::Fetched, u8""},
        {"/nul", FetchState::Fetched, u8""},
        {"/bom", FetchState::Fetched, u8""},
        {"/straight", FetchState::Fetched, u8""},
    };
    std::vector<check::SegmentFinding> findings(1);
    findings[0].number = 1;
    findings[0].state = check::SegmentState::Similar;
    // No target URL is set, so verification must follow each engine link itself.
    for (const Row& row : rows) findings[0].similarPages.push_back(Found(Web(row.path), ""));
    VerifyOptions options;
    options.limits = Limits();
    const nlohmann::json before = Hits();
    const SourcesReport report = VerifySources(U8(kHidden), findings, options);
    const nlohmann::json after = Hits();

    ASSERT_EQ(report.sources.size(), std::size(rows));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        const auto r = std::find_if(report.sources.begin(), report.sources.end(),
                                    [&](const SourceResult& s) { return s.candidate.address == Web(row.path); });
        ASSERT_NE(r, report.sources.end());
        EXPECT_EQ(FetchStateName(r->page.state), std::string(FetchStateName(row.state))) << r->page.reason;
        EXPECT_EQ(r->page.reason, U8(row.reason));
        if (row.state == FetchState::Fetched) {
            // A page holding the article whole matches every one of its normalised characters.
            EXPECT_EQ(r->match.matchedChars, report.articleChars);
        }
        EXPECT_EQ((r->page.text + r->page.title).find("SECRET"), std::string::npos);
        // The before and after counts differ by exactly one per path: each page was requested
        // once, with no retries.
        EXPECT_EQ(after["web"].value(row.path, 0) - before["web"].value(row.path, 0), 1);
    }
    // The internal server's counts are unchanged, so no request reached it.
    EXPECT_EQ(after["internal"], before["internal"]);
}

}  // namespace
}  // namespace tallowin::sources
