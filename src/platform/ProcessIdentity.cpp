// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ProcessIdentity.h"

#include <pwd.h>
#include <unistd.h>

#include <array>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tallowin::platform {

std::string ProcessTag(long pid) {
    // Linux: /proc/PID/stat, whose 22nd field is the start time in clock ticks after boot.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return {};
    // The command name in parentheses may hold blanks; the fields follow its ')'.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    constexpr int kStartTimeField = 20;  // field 22 of the line, the 20th after the name
    for (int i = 0; i < kStartTimeField; ++i) {
        if (!(fields >> field)) return {};
    }
    return std::to_string(pid) + ":" + field;
}

std::string OwnProcessTag() { return ProcessTag(static_cast<long>(::getpid())); }

bool IsProcessRunning(const std::string& tag) {
    const std::size_t colon = tag.find(':');
    if (colon == std::string::npos) return false;
    return ProcessTag(std::atol(tag.substr(0, colon).c_str())) == tag;
}

Identity OwnIdentity() {
    Identity me;
    std::array<char, 4096> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        me.user = found->pw_name;
    } else {
        me.user = std::to_string(::geteuid());
    }
    std::array<char, 256> host{};
    if (::gethostname(host.data(), host.size() - 1) == 0) me.host = host.data();
    return me;
}

}  // namespace tallowin::platform
