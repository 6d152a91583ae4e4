// SPDX-License-Identifier: GPL-3.0-or-later
#include "check/SogouReading.h"

#include <cstdint>

#include "check/HtmlDom.h"
#include "check/LayoutReading.h"

namespace tallowin::check {

namespace {

std::string Class(const char* token) { return dom::XPathHasClass(token); }

// Both searches answer a search without results with this container, and put
// this field on the antispider page; neither is in a saved page of ours.
constexpr const char* kNoResults = "//*[@id='noresult_part1_container']";
constexpr const char* kRobotCheck = "//*[@id='seccodeInput']";

// Web search: the vrwrap children of div.results that hold a heading. Plain
// results are "sogou_vr_30000000_*"; template results (one site's aggregate,
// a WeChat article, a result with a picture) carry other ids or none, and
// mark their highlights with red_beg/red_end comments inside the em. The
// abstract is the outermost space-txt or star-wiki element (never the
// article items of an aggregate, nor the source line); a star-wiki ends in a
// "查看全部" link. The real address is the data-url of the hidden div.r-sech.
const ResultLayout& SogouWebLayout() {
    static const ResultLayout layout = [] {
        const std::string abstract = "(" + Class("space-txt") + " or " + Class("star-wiki") + ")";
        ResultLayout l;
        l.home = "https://www.sogou.com/";
        l.results = "//div[" + Class("results") + "]/div[" + Class("vrwrap") + "][.//h3]";
        l.titleLink = ".//h3//a[@href]";
        l.abstracts = ".//*[" + abstract + "][not(ancestor::*[" + abstract + "])]";
        l.notAbstract = ".//a[" + Class("more-sign") + "]";
        l.realAddress = ".//div[" + Class("r-sech") + "]/@data-url";
        l.kinds = {{"plain", "self::*[starts-with(@id,'sogou_vr_30000000_')]"},
                   {"template", "self::*"}};
        l.noResults = kNoResults;
        l.robotCheck = kRobotCheck;
        return l;
    }();
    return layout;
}

// WeChat search: ul.news-list > li, the title in div.txt-box > h3 > a, the
// abstract in p.txt-info. Links are Sogou's redirects, completed on a click;
// the real address is on no page of the search.
const ResultLayout& WeixinLayout() {
    static const ResultLayout layout = [] {
        ResultLayout l;
        l.home = "https://weixin.sogou.com/";
        l.results = "//ul[" + Class("news-list") + "]/li[.//h3]";
        l.titleLink = ".//h3//a[@href]";
        l.abstracts = ".//p[" + Class("txt-info") + "]";
        l.kinds = {{"article", "self::*"}};
        l.noResults = kNoResults;
        l.robotCheck = kRobotCheck;
        l.completeLink = CompleteWeixinLink;
        return l;
    }();
    return layout;
}

PageReading RobotCheck() {
    PageReading reading;
    reading.kind = PageKind::RobotCheck;
    return reading;
}

}  // namespace

bool IsSogouRobotCheckAddress(const Text& address) {
    const std::string_view a = address.View();
    const std::size_t scheme = a.find("://");
    if (scheme == std::string_view::npos) return false;
    const std::size_t path = a.find_first_of("/?#", scheme + 3);
    if (path == std::string_view::npos || a[path] != '/') return false;
    const std::string_view rest = a.substr(path);
    constexpr std::string_view kPath = "/antispider";
    return rest.substr(0, kPath.size()) == kPath &&
           (rest.size() == kPath.size() || rest.find_first_of("/?#", kPath.size()) == kPath.size());
}

std::string CompleteWeixinLink(std::string_view link) {
    std::string completed(link);
    const std::size_t url = link.find("url=");
    if (url == std::string_view::npos || link.find("&k=") != std::string_view::npos) {
        return completed;
    }
    // FNV-1a of the link: any k in 1..100 is one a click may draw.
    std::uint32_t hash = 2166136261u;
    for (const char c : link) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    const std::size_t k = 1 + hash % 100;
    const std::size_t at = url + 4 + 21 + k;
    completed += "&k=" + std::to_string(k) + "&h=";
    if (at < link.size()) completed += link[at];
    return completed;
}

PageReading ReadSogouWebPage(float threshold, const Text& html, const Text& pageAddress,
                             std::string_view original) {
    if (IsSogouRobotCheckAddress(pageAddress)) return RobotCheck();
    return ReadLayout(SogouWebLayout(), threshold, html, pageAddress, original);
}

PageReading ReadWeixinPage(float threshold, const Text& html, const Text& pageAddress,
                             std::string_view original) {
    if (IsSogouRobotCheckAddress(pageAddress)) return RobotCheck();
    return ReadLayout(WeixinLayout(), threshold, html, pageAddress, original);
}

}  // namespace tallowin::check
