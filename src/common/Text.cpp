// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Text.h"

#include <ostream>

namespace tallowin::common {

namespace {
// Copies the bytes before the first NUL, or all of them when there is none: "ab\0cd" gives "ab".
std::string UpToNul(std::string_view bytes) {
    const auto nul = bytes.find('\0');
    return std::string(nul == std::string_view::npos ? bytes : bytes.substr(0, nul));
}
}  // namespace

// A null pointer gives an empty Text.
Text::Text(const char* gbk) : bytes_(gbk == nullptr ? "" : gbk) {}

Text::Text(std::string_view bytes) : bytes_(UpToNul(bytes)) {}

// The moved-in string is cut in place at its first NUL, which keeps the no-NUL rule without
// another copy.
Text::Text(std::string bytes) : bytes_(std::move(bytes)) {
    const auto nul = bytes_.find('\0');
    if (nul != std::string::npos) bytes_.resize(nul);
}

std::ostream& operator<<(std::ostream& out, const Text& text) { return out << text.Bytes(); }

Bytes ToBytes(const Text& text) { return Bytes(text.Bytes().begin(), text.Bytes().end()); }

Text TextFromBytes(const Bytes& bytes) {
    // The string_view constructor stops at the first zero byte.
    return Text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace tallowin::common
