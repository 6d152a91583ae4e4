// SPDX-License-Identifier: GPL-3.0-or-later
#include "check/MachinePacing.h"

#include <charconv>
#include <sstream>

#include "platform/LockedFile.h"

namespace tallowin::check {

namespace {

// The whole text must be a decimal integer: "", "12x" and " 5" give nullopt, while a leading '-'
// is accepted.
std::optional<std::int64_t> NumberOf(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Reads "key=value" lines, skipping lines without '='. A later duplicate key overrides an earlier
// one, and negative interval or calm values are ignored. The last and next times are kept only
// when the file's boot line matches the current boot, so times from before a reboot are dropped.
PacerState Parse(const std::string& content, const std::string& boot) {
    PacerState state;
    bool sameBoot = false;
    std::istringstream lines(content);
    std::string line;
    std::optional<std::int64_t> last;
    std::optional<std::int64_t> next;
    while (std::getline(lines, line)) {
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        const std::string_view value = std::string_view(line).substr(equals + 1);
        if (key == "boot") sameBoot = value == boot;
        const std::optional<std::int64_t> number = NumberOf(value);
        if (!number) continue;
        if (key == "interval" && *number >= 0) state.intervalMs = *number;
        if (key == "calm" && *number >= 0) state.calmQueries = static_cast<int>(*number);
        if (key == "last") last = number;
        if (key == "next") next = number;
    }
    if (sameBoot) {
        state.lastQueryMs = last;
        if (next) state.nextQueryAtMs = *next;
    }
    return state;
}

// Writes the same keys that Parse reads, with boot first. "last" is omitted when there has been no
// query, so Parse then leaves lastQueryMs unset.
std::string Format(const PacerState& state, const std::string& boot) {
    std::string out = "boot=" + boot + "\ninterval=" + std::to_string(state.intervalMs) +
                      "\ncalm=" + std::to_string(state.calmQueries) + "\n";
    if (state.lastQueryMs) out += "last=" + std::to_string(*state.lastQueryMs) + "\n";
    out += "next=" + std::to_string(state.nextQueryAtMs) + "\n";
    return out;
}

}  // namespace

void MachinePacing::Update(const std::function<void(PacerState&)>& change) {
    // The boot identifier is read once per process and shared by every MachinePacing.
    static const std::string boot = platform::BootId();
    bool changed = false;
    platform::UpdateLockedFile(path_, [&](const std::string& content) {
        PacerState state = Parse(content, boot);
        change(state);
        // This records that UpdateLockedFile ran the callback. When it did not, the change is
        // applied to this object's own state instead.
        changed = true;
        return Format(state, boot);
    });
    // The file cannot be had (a folder not writable): this process paces on its own.
    if (!changed) {
        // The change works on a copy, and own_ is replaced only once change has returned.
        PacerState alone = own_;
        change(alone);
        own_ = alone;
    }
}

}  // namespace tallowin::check
