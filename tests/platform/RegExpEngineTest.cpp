// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/Automation.h"
#include "platform/CodePage.h"
#include "platform/RegExpEngine.h"

namespace tallowin::platform {
namespace {

// Converting to UTF-8 lets the checks and failure messages print readably.
std::string Utf8(const std::u16string& wide) { return WideToMultiByte(wide, kCodePageUtf8); }

// All four options are set explicitly, with global defaulting to true here rather than to
// VBScript's false. Each Set is checked, so a rejected option shows up.
AutomationObject Engine(const std::u16string& pattern, bool ignoreCase = false, bool global = true,
                        bool multiline = false) {
    AutomationObject re = CreateObject("VBScript.RegExp");
    EXPECT_TRUE(re.Set("Pattern", pattern));
    EXPECT_TRUE(re.Set("IgnoreCase", ignoreCase));
    EXPECT_TRUE(re.Set("Global", global));
    EXPECT_TRUE(re.Set("Multiline", multiline));
    return re;
}

// Every match as "FirstIndex:Value", joined by " | ", in UTF-8.
std::string Matches(const AutomationObject& re, const std::u16string& subject) {
    // An empty object means Execute failed, for example on an invalid pattern. That is reported as
    // "(no collection)", unlike a collection with zero matches.
    const AutomationObject matches = re.Call("Execute", {subject}).AsObject();
    if (matches.IsEmpty()) return "(no collection)";
    std::u16string out;
    const auto count = matches.Get("Count").AsInteger();
    // Items are indexed from 0 up to Count-1.
    for (std::int64_t i = 0; i < count; ++i) {
        const AutomationObject m = matches.Get("Item", {i}).AsObject();
        if (!out.empty()) out += u" | ";
        out += m.Get("FirstIndex").AsWide() + u":" + m.Get("Value").AsWide();
    }
    return Utf8(out);
}

TEST(RegExpEngine, CreatableByNameWithVBScriptDefaults) {
    // The class name is given in lower case.
    AutomationObject re = CreateObject("vbscript.regexp");  // class names ignore case
    ASSERT_FALSE(re.IsEmpty());
    EXPECT_EQ(re.Get("Pattern").AsWide(), u"");
    EXPECT_FALSE(re.Get("IgnoreCase").AsBool());
    EXPECT_FALSE(re.Get("Global").AsBool());
    EXPECT_FALSE(re.Get("Multiline").AsBool());
    EXPECT_TRUE(re.Set("pattern", u"a+"));  // so do member names
    EXPECT_EQ(re.Get("PATTERN").AsWide(), u"a+");
    // Setting an unknown property fails instead of adding it.
    EXPECT_FALSE(re.Set("NoSuchProperty", true));
    EXPECT_TRUE(re.Call("NoSuchMethod").IsEmpty());
    // Execute called without its subject argument yields an empty result.
    EXPECT_TRUE(re.Call("Execute").IsEmpty());  // an argument missing
}

TEST(RegExpEngine, MatchingBehaviours) {
    // Example: "a*" on "baa" matches empty at 0, "aa" at 1, then empty at 3, the end. FirstIndex
    // counts UTF-16 units, which is why the Chinese case reports 1 and 3. The emoji case expects
    // dot to take the whole surrogate pair.
    const struct {
        const char* name;
        std::u16string pattern;
        bool ignoreCase, global, multiline;
        std::u16string subject;
        // This is Matches' format in UTF-8. An empty string means zero matches.
        const char8_t* expected;
    } cases[] = {
        {"dot stops at line feed", u"a.c", false, true, false, u"a\nc abc a\rc",
         u8"4:abc | 8:a\rc"},
        {"lazy repetition", u"<(.*?)>", false, true, false, u"<a><b>", u8"0:<a> | 3:<b>"},
        {"greedy repetition", u"<(.*)>", false, true, false, u"<a><b>", u8"0:<a><b>"},
        {"not global: first match only", u"\\d", false, false, false, u"a1b2", u8"1:1"},
        {"empty matches advance by one", u"a*", false, true, false, u"baa", u8"0: | 1:aa | 3:"},
        {"ignore case", u"ab", true, true, false, u"ab AB aB", u8"0:ab | 3:AB | 6:aB"},
        {"ignore case beyond ASCII", u"é", true, true, false, u"É", u8"0:É"},
        {"case kept", u"ab", false, true, false, u"ab AB", u8"0:ab"},
        {"caret only at the start", u"^b", false, true, false, u"b\nb", u8"0:b"},
        {"caret at line starts", u"^b", false, true, true, u"b\nb", u8"0:b | 2:b"},
        {"dollar only at the very end", u"b$", false, true, false, u"b\nb\n", u8""},
        {"dollar at line ends", u"b$", false, true, true, u"b\nb", u8"0:b | 2:b"},
        {"characters, not units", u"^.$", false, true, false, u"\U0001F600", u8"0:\U0001F600"},
        {"Chinese", u"中(.)", false, true, false, u"文中文中国", u8"1:中文 | 3:中国"},
        {"backslash-u escape", u"\\u4e2d", false, true, false, u"中", u8"0:中"},
        {"unset group's back reference is empty", u"(a)?b\\1", false, true, false, u"b", u8"0:b"},
        {"no match", u"xyz", false, true, false, u"abc", u8""},
        {"empty subject", u"a*", false, true, false, u"", u8"0:"},
    };
    for (const auto& c : cases) {
        // The cast lets the char8_t literal compare with the std::string from Matches.
        EXPECT_EQ(Matches(Engine(c.pattern, c.ignoreCase, c.global, c.multiline), c.subject),
                  reinterpret_cast<const char*>(c.expected))
            << c.name;
    }
}

TEST(RegExpEngine, SubMatchesNumberedFromOneInOpeningOrder) {
    // On "ab" the second match is "b" at 1. Group 1 and group 3 hold "b", while the a-branch
    // (group 2) and the optional c (group 4) took no part.
    AutomationObject re = Engine(u"((a)|(b))(c)?");
    const AutomationObject matches = re.Call("Execute", {u"ab"}).AsObject();
    ASSERT_EQ(matches.Get("Count").AsInteger(), 2);
    // Item is reached through Call here and through Get elsewhere; both give the same result.
    const AutomationObject second = matches.Call("Item", {1}).AsObject();
    EXPECT_EQ(second.Get("FirstIndex").AsInteger(), 1);
    EXPECT_EQ(second.Get("Length").AsInteger(), 1);
    const AutomationObject groups = second.Get("SubMatches").AsObject();
    ASSERT_EQ(groups.Get("Count").AsInteger(), 4);
    const char16_t* expected[] = {u"b", u"", u"b", u""};  // groups 2 and 4 took no part
    for (int j = 0; j < 4; ++j) EXPECT_EQ(groups.Get("Item", {j}).AsWide(), expected[j]) << j;
    // Indexes outside 0..Count-1, or a missing index, give an empty result rather than an error.
    EXPECT_TRUE(groups.Get("Item", {4}).IsEmpty());
    EXPECT_TRUE(groups.Get("Item", {-1}).IsEmpty());
    EXPECT_TRUE(matches.Get("Item", {2}).IsEmpty());
    EXPECT_TRUE(matches.Get("Item").IsEmpty());
}

// Each match must keep its own data. The pattern is changed, and the engine and then the
// collection are released before the second match is read.
TEST(RegExpEngine, MatchesOutliveTheEngineAndItsNextPattern) {
    AutomationObject re = Engine(u"(\\d+)");
    AutomationObject matches = re.Call("Execute", {u"x12y345"}).AsObject();
    re.Set("Pattern", u"y");
    re.Release();
    ASSERT_EQ(matches.Get("Count").AsInteger(), 2);
    const AutomationObject second = matches.Get("Item", {1}).AsObject();
    matches.Release();
    EXPECT_EQ(second.Get("SubMatches").AsObject().Get("Item", {0}).AsWide(), u"345");
}

// $n and $nn name groups, $& is the whole match, $` and $' are the text before and after it, and
// $$ is one dollar sign. A reference to a missing group stays literal, so with one group, $10 is
// $1 followed by "0".
TEST(RegExpEngine, Replace) {
    const struct {
        std::u16string pattern;
        bool global;
        std::u16string subject, replacement, expected;
    } cases[] = {
        {u"(a)(b)?", true, u"xabya", u"[$1|$2]", u"x[a|b]y[a|]"},
        {u"b", true, u"abc", u"<$&|$`|$'>", u"a<b|a|c>c"},
        {u"b", true, u"abc", u"$$1$", u"a$1$c"},
        {u"b", false, u"bbb", u"x", u"xbb"},
        {u"(a)", true, u"a", u"$0$2$10", u"$0$2a0"},  // no group 0, 2 or 10; $10 is $1 then 0
        {u"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", true, u"abcdefghij", u"$10$01$011", u"jaa1"},
        {u"x*", true, u"ab", u"-", u"-a-b-"},
        {u"<em>.*?</em>", true, u"a<em>b</em>中<EM>c</EM>", u"", u"a中<EM>c</EM>"},
        {u"q", true, u"abc", u"z", u"abc"},
    };
    for (const auto& c : cases) {
        // The case is kept in every row, and only the global flag varies.
        AutomationObject re = Engine(c.pattern, false, c.global);
        EXPECT_EQ(Utf8(re.Call("Replace", {c.subject, c.replacement}).AsWide()), Utf8(c.expected))
            << Utf8(c.pattern) << " / " << Utf8(c.replacement);
    }
}

// Each pattern is malformed. All three methods give an empty result rather than false or an
// unchanged string.
TEST(RegExpEngine, InvalidPatternFailsEveryMethod) {
    for (const std::u16string pattern : {u"(a", u"a)", u"[a", u"a{2,1}", u"\\"}) {
        AutomationObject re = Engine(pattern);
        EXPECT_TRUE(re.Call("Execute", {u"a"}).IsEmpty()) << Utf8(pattern);
        EXPECT_TRUE(re.Call("Test", {u"a"}).IsEmpty()) << Utf8(pattern);
        EXPECT_TRUE(re.Call("Replace", {u"a", u"b"}).IsEmpty()) << Utf8(pattern);
        // A valid pattern set afterwards works again.
        re.Set("Pattern", u"a");
        // Setting a valid pattern afterwards must clear the earlier failure.
        EXPECT_TRUE(re.Call("Test", {u"a"}).AsBool());
    }
}

TEST(RegExpEngine, TestAndOptionChangesAfterUse) {
    // ^B fails on "a\nb" with the defaults. It succeeds once case is ignored and ^ may match after
    // the line feed, which shows the options are read at call time.
    AutomationObject re = Engine(u"^B");
    EXPECT_FALSE(re.Call("Test", {u"a\nb"}).AsBool());
    re.Set("IgnoreCase", true);
    re.Set("Multiline", true);
    EXPECT_TRUE(re.Call("Test", {u"a\nb"}).AsBool());
    EXPECT_FALSE(re.Call("Test", {u"a\nc"}).AsBool());
}

TEST(RegExpEngine, LoneSurrogatesInTheSubjectAreSafe) {
    // The lone surrogates each count as one character, so there are four matches and four
    // replacements.
    const std::u16string subject{u'a', char16_t(0xD800), u'b', char16_t(0xDC00)};
    AutomationObject re = Engine(u".");
    EXPECT_EQ(re.Call("Execute", {subject}).AsObject().Get("Count").AsInteger(), 4);
    EXPECT_EQ(re.Call("Replace", {subject, u"x"}).AsWide(), u"xxxx");
}

// A line of result-block starts that never complete: every start sends the
// lazy parts of the pattern through all their combinations.
constexpr char16_t kBlockPattern[] =
    u"<div class=\"result c-container .*?><h3.*?><a href=\"(.*?)\".*?>(.*?)</a></h3>"
    u"<div class=\"c-abstract\">(.*?)</div>";

// The block is repeated until there are at least the given number of UTF-16 units. Its closing div
// is "other", never "c-abstract", so no block ever completes the pattern.
std::u16string BacktrackingLine(std::size_t bytes) {
    const std::u16string block =
        u"<div class=\"result c-container x\" id=\"1\"><h3 class=\"t\"><a href=\"http://a/\" "
        u"x=\"y\">title <em>red</em></a></h3><div class=\"other\">text</div></div>";
    std::u16string line;
    while (line.size() < bytes) line += block;
    return line;
}

TEST(RegExpEngine, BacktrackingPageEndsAtTheLimitWithoutMatches) {
    // Runs to the match limit and gives up: no match, no hang.
    AutomationObject re = Engine(kBlockPattern, true, true, true);
    // The flag is false before any search has run.
    EXPECT_FALSE(re.Get("LimitHit").AsBool());
    const AutomationObject matches = re.Call("Execute", {BacktrackingLine(std::size_t{200} * 1024)}).AsObject();
    ASSERT_FALSE(matches.IsEmpty());
    EXPECT_EQ(matches.Get("Count").AsInteger(), 0);
    EXPECT_TRUE(re.Get("LimitHit").AsBool());  // not "no match": the search gave up
    EXPECT_FALSE(re.Call("Test", {BacktrackingLine(std::size_t{200} * 1024)}).AsBool());
    EXPECT_TRUE(re.Get("LimitHit").AsBool());
    // LimitHit cannot be set from outside.
    EXPECT_FALSE(re.Set("LimitHit", false));  // read-only

    // Each call says it anew: a subject without the trouble clears it.
    re.Call("Execute", {std::u16string(u"<div>nothing to see</div>")});
    EXPECT_FALSE(re.Get("LimitHit").AsBool());

    // Replace stops at the limit too, leaving the rest of the subject as it was.
    const std::u16string line = BacktrackingLine(std::size_t{4} * 1024);
    const std::u16string page = u"<em>a</em>\n" + line + u"\n<em>b</em>";
    AutomationObject limited =
        Engine(kBlockPattern + std::u16string(u"|<em>(.*?)</em>"), true, true, true);
    EXPECT_EQ(limited.Call("Replace", {page, u"X"}).AsWide(), u"X\n" + line + u"\n<em>b</em>");
    EXPECT_TRUE(limited.Get("LimitHit").AsBool());
}

TEST(RegExpEngine, LongLineWithAnUnmatchedBlockStart) {
    // 280 KB on one line after a block start that never closes, then one real block.
    std::u16string page = u"<div class=\"result c-container \">";
    // The unclosed start is followed by 280 KiB of 'x' and then a line feed. The one real block on
    // the next line must still be found.
    page.append(std::size_t{280} * 1024, u'x');
    page +=
        u"\n<div class=\"result c-container \"><h3><a href=\"u\">t</a></h3>"
        u"<div class=\"c-abstract\">a</div>";
    AutomationObject re = Engine(kBlockPattern, true, true, true);
    const AutomationObject matches = re.Call("Execute", {page}).AsObject();
    ASSERT_EQ(matches.Get("Count").AsInteger(), 1);
    const AutomationObject groups =
        matches.Get("Item", {0}).AsObject().Get("SubMatches").AsObject();
    // Group 0 is the href and group 2 is the abstract.
    EXPECT_EQ(groups.Get("Item", {0}).AsWide(), u"u");
    EXPECT_EQ(groups.Get("Item", {2}).AsWide(), u"a");
}

TEST(RegExpEngine, ObjectsOnSeveralThreads) {
    std::vector<std::thread> threads;
    threads.reserve(4);
    // The counts start at -1, so a thread that never stored its total shows up. Each thread writes
    // only its own element.
    std::vector<std::int64_t> counts(4, -1);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &counts] {
            AutomationObject re = Engine(u"(\\d)");
            std::int64_t total = 0;
            for (int i = 0; i < 200; ++i)
                total += re.Call("Execute", {u"1 2 3"}).AsObject().Get("Count").AsInteger();
            counts[t] = total;
        });
    }
    for (auto& thread : threads) thread.join();
    // Each thread makes 200 calls with 3 digit matches each, so 600 is expected.
    for (auto count : counts) EXPECT_EQ(count, 600);
}

}  // namespace
}  // namespace tallowin::platform
