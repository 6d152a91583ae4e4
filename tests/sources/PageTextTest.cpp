// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/PageText.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/U8.h"
#include "sources/Normalise.h"
#include "support/CodePages.h"

namespace tallowin::sources {
namespace {

using common::U8;

// "红烧肉的做法" in GBK and in UTF-8.
const std::string kGbk = "\xBA\xEC\xC9\xD5\xC8\xE2\xB5\xC4\xD7\xF6\xB7\xA8";
const std::string kUtf8 = "\xE7\xBA\xA2\xE7\x83\xA7\xE8\x82\x89\xE7\x9A\x84\xE5\x81\x9A\xE6\xB3\x95";

TEST(PageTextTest, CharsetComesFromHeaderBomMetaThenDetection) {
    struct Row {
        std::string body;
        std::string contentType;
        std::string charset;
        std::string how;
    };
    const std::string gbkPage = "<html><body><p>" + kGbk + kGbk + kGbk + kGbk + "</p></body></html>";
    const Row rows[] = {
        {"<p>x</p>", "text/html; charset=GBK", "GB18030", "header"},
        {"<p>x</p>", "text/html;charset=\"utf-8\"", "utf-8", "header"},
        {"\xEF\xBB\xBF<p>x</p>", "text/html", "UTF-8", "bom"},
        // A byte-order mark wins over the header and the page, as in browsers.
        {"\xEF\xBB\xBF<p>x</p>", "text/html; charset=iso-8859-1", "UTF-8", "bom"},
        {"\xFF\xFE<p>", "text/html; charset=gbk", "UTF-16LE", "bom"},
        {"\xEF\xBB\xBF<meta charset=\"gbk\">", "", "UTF-8", "bom"},
        {"<meta charset=\"gb2312\"><p>x</p>", "text/html", "GB18030", "meta"},
        {"<META http-equiv=Content-Type content=\"text/html; charset=big5\">", "", "BIG5-HKSCS", "meta"},
        {gbkPage, "text/html", "GB18030", "detected"},
    };
    for (const Row& row : rows) {
        std::string how;
        EXPECT_EQ(DetectCharset(row.body, row.contentType, &how), row.charset) << row.body;
        EXPECT_EQ(how, row.how) << row.body;
    }
}

TEST(PageTextTest, DecodesToUtf8AndReplacesWhatTheCharsetLacks) {
    EXPECT_EQ(DecodeToUtf8(kGbk, "GB18030"), kUtf8);
    EXPECT_EQ(DecodeToUtf8("\xEF\xBB\xBF" + kUtf8, "UTF-8"), kUtf8);
    EXPECT_EQ(DecodeToUtf8("a\xFF" "b", "UTF-8"), "a\xEF\xBF\xBD" "b");
    // A lead byte beyond U+10FFFF's, and a sequence cut off at the end.
    EXPECT_TRUE(support::IsValidUtf8(DecodeToUtf8("\xF6\xB7\xA8\xBA", "utf-8")));
    EXPECT_EQ(DecodeToUtf8("x\xE7\xBA", "UTF-8"), "x\xEF\xBF\xBD\xEF\xBF\xBD");
    // A charset iconv does not know: the bytes as UTF-8, bad ones replaced.
    EXPECT_EQ(DecodeToUtf8(kUtf8 + "\xC3", "no-such-charset"), kUtf8 + "\xEF\xBF\xBD");
}

TEST(PageTextTest, VisibleTextDropsScriptsStylesAndMarkup) {
    const std::string html = U8(
        u8"<html><head><title> 红烧肉 &amp; 米饭 </title><style>p{color:red}</style>"
        u8"<script>var secret='看不见';</script></head><body>"
        u8"<div>第一段<b>加粗</b>文字</div><noscript>请打开脚本</noscript>"
        u8"<p>第二段&nbsp;&lt;标签&gt;</p><div hidden>隐藏</div><script>document.write('脚本')</script>"
        u8"</body></html>");
    const VisibleText v = ExtractVisibleText(html);
    EXPECT_EQ(v.title, U8(u8"红烧肉 & 米饭"));
    EXPECT_TRUE(v.hasScript);
    EXPECT_EQ(std::count(v.text.begin(), v.text.end(), '\n'), 1) << v.text;
    EXPECT_NE(v.text.find(U8(u8"第一段加粗文字")), std::string::npos);
    EXPECT_NE(v.text.find(U8(u8"<标签>")), std::string::npos);
    for (const char8_t* hidden : {u8"看不见", u8"color", u8"请打开脚本", u8"隐藏", u8"脚本"})
        EXPECT_EQ(v.text.find(U8(hidden)), std::string::npos) << U8(hidden);
}

TEST(PageTextTest, TextKeepsEveryCharacterThePageHas) {
    // An emoji between two Chinese characters: no code page stands between.
    EXPECT_EQ(ExtractVisibleText(U8(u8"<p>红😀烧</p>")).text, U8(u8"红😀烧"));
    EXPECT_EQ(ExtractVisibleText("").text, "");
}

// A copy hidden in a page a browser shows whole is read whole: never a 0%
// because the reader stopped where the browser did not.
TEST(PageTextTest, WhatABrowserShowsIsReadWhateverTheStructureOrBytes) {
    const std::string copy = kUtf8 + kUtf8 + kUtf8;
    const auto nested = [&](int depth) {
        std::string html = "<html><body>";
        for (int i = 0; i < depth; ++i) html += "<div>";
        return html + "<p>" + copy + "</p>" + "</body></html>";
    };
    const struct Row {
        const char* what;
        std::string html;
    } rows[] = {
        {"300 nested blocks", nested(300)},
        {"100,000 nested blocks", nested(100000)},
        {"a NUL in the text", "<p>" + kUtf8 + std::string(1, '\0') + kUtf8 + kUtf8 + "</p>"},
        {"a NUL in an attribute", "<p title=\"a" + std::string(1, '\0') + "b\">" + copy + "</p>"},
    };
    for (const Row& row : rows) {
        std::string text = ExtractVisibleText(row.html).text;
        std::erase(text, ' ');
        EXPECT_NE(text.find(copy), std::string::npos) << row.what << " gave " << text.substr(0, 80);
    }
    // The text of a plain answer is compared past a NUL too.
    EXPECT_EQ(Normalise(kUtf8 + std::string(1, '\0') + kUtf8).Size(), 12);
}

}  // namespace
}  // namespace tallowin::sources
