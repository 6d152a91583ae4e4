// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Who a process is, beyond its id: "pid:start", the start being when the
// process began, so that a later process given the same id is told apart.
// The history keeps it as the owner of a running check.

#include <string>

namespace tallowin::platform {

// The tag of process `pid`; empty when no such process runs.
std::string ProcessTag(long pid);
// This process's tag, read at each call: a forked child is a process of its own.
std::string OwnProcessTag();
// Whether the process a tag names is still running (the same one, not its id's next holder).
bool IsProcessRunning(const std::string& tag);

// Who runs this process, as colleagues sharing a store see it: the login name
// and the machine's name.
struct Identity {
    std::string user;
    std::string host;
};
Identity OwnIdentity();

}  // namespace tallowin::platform
