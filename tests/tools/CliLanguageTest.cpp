// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's language: chosen by the locale, and the same through Tr
// and, once an application object exists, QCoreApplication::translate; its
// verdict line in Chinese is the window's headline, word for word.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdlib>
#include <string>

#include "cli/Language.h"
#include "common/U8.h"
#include "sources/Verdict.h"
#include "tallowin-check/VerdictLine.h"

namespace tallowin::cli {
namespace {

// Each case passes LC_ALL, LC_MESSAGES and LANG to ReadsChinese, with null meaning unset. The
// expected answer follows the first of the three that is set and not empty. So {"", "",
// "zh_CN.UTF-8"} reads Chinese because the empty values are passed over, while {"C",
// "zh_CN.UTF-8", ...} does not, since LC_ALL comes first. "zhx_YZ" shows that starting with "zh"
// is not enough.
TEST(CliLanguage, ChineseUnderAZhLocaleOnly) {
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        bool chinese;
    } cases[] = {
        {nullptr, nullptr, "zh_CN.UTF-8", true},
        {nullptr, nullptr, "zh_TW", true},
        {nullptr, nullptr, "zh", true},
        {nullptr, nullptr, "zh_CN.GB18030", true},
        {nullptr, nullptr, "en_US.UTF-8", false},
        {nullptr, nullptr, "C", false},
        {nullptr, nullptr, nullptr, false},
        {nullptr, nullptr, "zhx_YZ", false},
        // The first that is set decides, as for every program of the system.
        {"en_GB.UTF-8", nullptr, "zh_CN.UTF-8", false},
        {"C", "zh_CN.UTF-8", "zh_CN.UTF-8", false},
        {nullptr, "zh_CN.UTF-8", "en_US.UTF-8", true},
        {"", "", "zh_CN.UTF-8", true},
        {nullptr, "en_US.UTF-8", "zh_CN.UTF-8", false},
    };
    // The case table has no names, so the failure message prints the three values, with "-" for an
    // unset one.
    for (const Case& c : cases) {
        EXPECT_EQ(ReadsChinese(c.lcAll, c.lcMessages, c.lang), c.chinese)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " "
            << (c.lang ? c.lang : "-");
    }
}

// The test sets the locale itself rather than taking the runner's. LC_ALL and LC_MESSAGES are
// unset because, by the cases above, either one would outrank LANG.
TEST(CliLanguage, OneTranslationForTrAndTheApplication) {
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::setenv("LANG", "zh_CN.UTF-8", 1);
    // Called before any Tr, since every expectation below assumes the Chinese translation is
    // already loaded.
    SpeakWritersLanguage("tallowin-check");
    EXPECT_EQ(std::string(Tr("tallowin-check", "no ARTICLE given")),
              common::U8(u8"没有指定要检查的文章文件"));
    // The argument "a%2.txt" holds a "%2" of its own, and the expected text keeps it as written.
    // So arg must fill both places in one pass, not fill "%1" and then scan the result again for
    // "%2".
    EXPECT_EQ(Tr("tallowin-check", "cannot read %1: %2").arg(std::string("a%2.txt"), "gone"),
              common::U8(u8"无法读取 a%2.txt：gone"));
    // What no translation has stays as written.
    EXPECT_EQ(std::string(Tr("tallowin-check", "a message of tomorrow")), "a message of tomorrow");
    // QCoreApplication takes argc by reference and argv as writable strings, hence a variable and
    // a char array rather than literals.
    int argc = 1;
    char name[] = "cli_language_tests";
    char* argv[] = {name, nullptr};
    // Made only after the Tr checks, so Tr is checked first without an application object and then
    // translate with one, both against the same loaded translation.
    const QCoreApplication application(argc, argv);
    EXPECT_EQ(QCoreApplication::translate("tallowin-check", "no ARTICLE given"),
              u"没有指定要检查的文章文件"_qs);
}

// Each case fills the whole-article counts and the failed and unchecked segment counts, and
// expects the command line's verdict line to match the window's headline exactly. The cases
// include an article with all counts zero and ones with only failed or unchecked segments.
TEST(CliLanguage, ChineseVerdictLineIsTheWindowsHeadline) {
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::setenv("LANG", "zh_CN.UTF-8", 1);
    SpeakWritersLanguage("tallowin-check");
    struct Case {
        int verified, unflagged, unverified, engineOnly, original, failed, unchecked;
    } cases[] = {
        {55, 15, 0, 0, 45, 0, 0},  {0, 0, 0, 0, 36, 0, 0},   {0, 0, 70, 0, 30, 0, 0},
        {0, 0, 0, 56, 44, 0, 0},   {20, 5, 10, 30, 40, 2, 1}, {10, 0, 0, 0, 26, 0, 3},
        {0, 0, 0, 0, 0, 2, 0},     {0, 0, 0, 0, 0, 1, 4},    {0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        sources::ArticleVerdicts verdicts;
        verdicts.whole.verified = c.verified;
        verdicts.whole.unflaggedVerified = c.unflagged;
        verdicts.whole.unverified = c.unverified;
        verdicts.whole.engineOnly = c.engineOnly;
        verdicts.whole.original = c.original;
        verdicts.failedSegments = c.failed;
        verdicts.uncheckedSegments = c.unchecked;
        EXPECT_EQ(tools::VerdictLine(verdicts), sources::VerdictHeadline(verdicts));
    }
}

}  // namespace
}  // namespace tallowin::cli
