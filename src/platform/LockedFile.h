// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small files the processes of one machine take turns on: a state several
// of them change, and a name one of them holds while it runs.

#include <functional>
#include <optional>
#include <string>

namespace tallowin::platform {

// Reads the file at `path` (as the file system spells it; made, mode 0600,
// when missing) and replaces its content with what `change` makes of it, an
// exclusive lock held across both. False when the file cannot be opened or
// written.
bool UpdateLockedFile(const std::string& path, const std::function<std::string(const std::string&)>& change);

// A lock on a file held for as long as the object lives (or the process:
// the system lets it go when the process ends, however it ends).
class HeldLock {
public:
    // Held when no other process holds it; none otherwise.
    static std::optional<HeldLock> TryHold(const std::string& path);
    ~HeldLock();
    HeldLock(HeldLock&& other) noexcept;
    HeldLock& operator=(HeldLock&& other) noexcept;
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

private:
    explicit HeldLock(int fd) : fd_(fd) {}
    int fd_;
};

// This boot of the machine: the steady clock's times are comparable only within one.
std::string BootId();

}  // namespace tallowin::platform
