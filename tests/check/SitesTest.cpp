// SPDX-License-Identifier: GPL-3.0-or-later
#include "check/Sites.h"

#include <gtest/gtest.h>

namespace tallowin::check {
namespace {

// Each row pairs an address with the site SiteOf should give: the host in lower case, with no user
// info, port, path or trailing dot. Addresses that are not http or https, text without a scheme,
// the empty string and a bracketed IPv6 host all give an empty site.
TEST(Sites, SiteOfAnAddress) {
    const struct {
        const char* address;
        const char* site;
    } rows[] = {
        {"https://www.Example.com/a/b?c#d", "www.example.com"},
        {"http://user:pw@news.example.com:8080/x", "news.example.com"},
        {"https://baijiahao.baidu.com/s?id=1", "baijiahao.baidu.com"},
        {"http://example.com.", "example.com"},
        {"HTTP://EXAMPLE.COM", "example.com"},
        {"ftp://example.com/", ""},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"example.com/page", ""},
        {"", ""},
        {"http://[::1]/", ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(SiteOf(row.address), Text(row.site)) << row.address;
    }
}

TEST(Sites, ExcludedHostsCoverTheirSubdomainsOnly) {
    // ParseExcludedSites trims blanks, skips empty lines, lowercases, drops a scheme, port and
    // path, and keeps a repeated host once.
    const std::vector<Text> excluded = ParseExcludedSites(
        " example.com \r\n\r\nhttps://My.Blog.cn/about\nexample.com\nwww.other.org:8080/x\n");
    EXPECT_EQ(excluded, (std::vector<Text>{"example.com", "my.blog.cn", "www.other.org"}));
    // A site is excluded when it equals an excluded host or ends in a dot followed by one, so
    // badexample.com, example.com.cn and the parent blog.cn are not.
    const struct {
        const char* site;
        bool excluded;
    } rows[] = {
        {"example.com", true},      {"news.example.com", true}, {"a.b.example.com", true},
        {"badexample.com", false},  {"example.com.cn", false},  {"my.blog.cn", true},
        {"blog.cn", false},         {"other.org", false},       {"www.other.org", true},
        {"", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(IsExcludedSite(row.site, excluded), row.excluded) << row.site;
    }
}

}  // namespace
}  // namespace tallowin::check
