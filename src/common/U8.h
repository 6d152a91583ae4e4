// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// UTF-8 literals for the modules that speak UTF-8. Plain narrow literals are
// GBK (the build's execution character set); u8"" literals are UTF-8 under
// every compiler, and U8 makes them a std::string.

#include <string>
#include <string_view>

namespace tallowin::common {

inline std::string U8(std::u8string_view text) { return std::string(text.begin(), text.end()); }

}  // namespace tallowin::common
