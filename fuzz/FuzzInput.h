// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every fuzz target shares: the input cut into fields, and a check that
// stops the run with the broken property.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "common/Text.h"
#include "support/CodePages.h"

namespace tallowin::fuzz {

// The first byte holds option bits; the rest is fields separated by zero bytes,
// which no Text can hold anyway. Missing fields are empty.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size, std::size_t fieldCount) {
        if (size > 0) {
            flags_ = data[0];
            ++data;
            --size;
        }
        const std::string_view rest(reinterpret_cast<const char*>(data), size);
        std::size_t start = 0;
        while (fields_.size() + 1 < fieldCount) {
            const std::size_t zero = rest.find('\0', start);
            if (zero == std::string_view::npos) break;
            fields_.emplace_back(rest.substr(start, zero - start));
            start = zero + 1;
        }
        if (start <= rest.size()) fields_.emplace_back(rest.substr(start));
        fields_.resize(fieldCount);
    }
    bool Flag(int bit) const { return (flags_ >> bit) & 1; }
    std::uint8_t Flags() const { return flags_; }
    const common::Text& operator[](std::size_t i) const { return fields_[i]; }

private:
    std::uint8_t flags_ = 0;
    std::vector<common::Text> fields_;
};

// Text that converts without a replacement character: what pages are once the
// browser's text has been converted ("?" standing in for what GBK lacks).
inline bool IsValidGbk(const common::Text& text) {
    return support::GbkToUtf8(text).Bytes().find("\xEF\xBF\xBD") == std::string::npos;
}

}  // namespace tallowin::fuzz

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "property broken: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)
