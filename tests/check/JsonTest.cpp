// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "check/Json.h"

namespace tallowin::check {
namespace {

TEST(Json, TextsAreWrittenAsUtf8WithEscapes) {
    struct Case {
        Text gbk;
        const char* json;
    };
    const Case cases[] = {
        {"红烧肉", "\"\xE7\xBA\xA2\xE7\x83\xA7\xE8\x82\x89\""},
        {"a\"b\\c/d", "\"a\\\"b\\\\c/d\""},
        {"\x01\t\r\n", "\"\\u0001\\t\\r\\n\""},
        {"<em>&amp;</em>", "\"<em>&amp;</em>\""},
        {"\x81", "\"\xEF\xBF\xBD\""},  // a lone lead byte: the replacement character
        {"", "\"\""},
    };
    // An invalid lone lead byte becomes the replacement character, so the output stays valid UTF-8
    // whatever bytes come in.
    for (const Case& c : cases) {
        EXPECT_EQ(WriteJson(JsonText(c.gbk)), c.json) << c.gbk;
    }
}

// Top-level keys come in a fixed order: kind, similar, reading, limit-hit, results. Each result
// writes address, url, title, similar, red and rest in that order.
TEST(Json, PageReadingKeepsItsKeysInOrder) {
    PageReading reading;
    reading.kind = PageKind::Results;
    reading.domReading = true;
    reading.similarCount = 1;
    reading.results.push_back({{"http://r/1", "https://a.example/", "标题", true}, 6, 2});
    // A kind only where the engine's reader tells one.
    reading.results.push_back({{"http://r/2", "", "b", false}, 0, 1, "template"});
    // The kind key appears only on the result that sets one. reading is "dom" because domReading
    // is set.
    EXPECT_EQ(WriteJson(ToJson(reading)),
              "{\"kind\":\"results\",\"similar\":1,\"reading\":\"dom\",\"limit-hit\":false,"
              "\"results\":[{\"address\":\"http://r/1\",\"url\":\"https://a.example/\","
              "\"title\":\"\xE6\xA0\x87\xE9\xA2\x98\",\"similar\":true,\"red\":6,\"rest\":2},"
              "{\"address\":\"http://r/2\",\"url\":\"\",\"title\":\"b\",\"similar\":false,"
              "\"red\":0,\"rest\":1,\"kind\":\"template\"}]}");

    // A default reading still writes every top-level key, with reading "block-pattern" and an
    // empty results array.
    PageReading robot;
    robot.kind = PageKind::RobotCheck;
    // The kind is written in lower case with a hyphen, like the other multi-word keys.
    EXPECT_EQ(WriteJson(ToJson(robot)),
              "{\"kind\":\"robot-check\",\"similar\":0,\"reading\":\"block-pattern\","
              "\"limit-hit\":false,\"results\":[]}");
}

}  // namespace
}  // namespace tallowin::check
