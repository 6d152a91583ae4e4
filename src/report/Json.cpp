/*
 * Builds JSON text in one string, appending each token as it is called. JsonQuote turns UTF-8 into
 * a quoted literal. JsonWriter keeps a stack with one flag per open object or array; the flag
 * records whether a comma is due before the next value. Key sets a flag so that the member's value
 * that follows gets no comma of its own. Callers pair each Begin with its End and give a Key
 * before each value inside an object.
 */
#include "report/Json.h"

#include <cstdio>

#include "support/CodePages.h"

namespace tallowin::report {

std::string JsonQuote(std::string_view s) {
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // A length of 0 marks a byte that is not valid UTF-8. It becomes U+FFFD, and the loop
        // moves on by one byte.
        const std::size_t length = support::Utf8SequenceLength(s, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        if (length > 1) {
            // Multi-byte sequences are copied unchanged, since JSON needs no escaping for them.
            out.append(s.substr(i, length));
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
        i += length;
    }
    return out + "\"";
}

void JsonWriter::BeforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    // A top-level value gets no comma. The first value inside a container sets its flag, so every
    // later one is preceded by a comma.
    if (!hasMembers_.empty()) {
        if (hasMembers_.back()) out_ += ',';
        hasMembers_.back() = true;
    }
}

JsonWriter& JsonWriter::BeginObject() {
    BeforeValue();
    out_ += '{';
    hasMembers_.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::EndObject() {
    hasMembers_.pop_back();
    out_ += '}';
    return *this;
}

JsonWriter& JsonWriter::BeginArray() {
    BeforeValue();
    out_ += '[';
    hasMembers_.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::EndArray() {
    hasMembers_.pop_back();
    out_ += ']';
    return *this;
}

JsonWriter& JsonWriter::Key(std::string_view name) {
    BeforeValue();
    out_ += JsonQuote(name);
    out_ += ':';
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view utf8) {
    BeforeValue();
    out_ += JsonQuote(utf8);
    return *this;
}

JsonWriter& JsonWriter::Number(long long value) {
    BeforeValue();
    out_ += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
    BeforeValue();
    out_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::Null() {
    BeforeValue();
    out_ += "null";
    return *this;
}

// The line break is added only when no container is still open. After a BeginObject alone, the
// result is "{".
std::string JsonWriter::Result() const { return hasMembers_.empty() ? out_ + "\n" : out_; }

}  // namespace tallowin::report
