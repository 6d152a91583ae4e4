#pragma once
// A small JSON writer for reports and tool output: UTF-8 in, UTF-8 out, with
// commas and nesting kept by the writer so callers cannot get them wrong.

#include <string>
#include <string_view>
#include <vector>

namespace tallowin::report {

class JsonWriter {
public:
    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    // The name of the next member of the object being written.
    JsonWriter& Key(std::string_view name);
    // UTF-8; bytes that are not valid UTF-8 become U+FFFD.
    JsonWriter& String(std::string_view utf8);
    JsonWriter& Number(long long value);
    JsonWriter& Bool(bool value);
    JsonWriter& Null();

    // The document written so far, with a final line break once complete.
    std::string Result() const;

private:
    void BeforeValue();

    std::string out_;
    std::vector<bool> hasMembers_;  // per open object or array
    bool afterKey_ = false;
};

// `utf8` as a JSON string literal, quotes included.
std::string JsonQuote(std::string_view utf8);

}  // namespace tallowin::report
