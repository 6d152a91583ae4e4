// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/LockedFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <utility>

namespace tallowin::platform {

namespace {

// O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, and a missing
// file is created readable and writable by its owner only; UpdateLockedFile and TryHold both lock
// through this descriptor.
int OpenLockFile(const std::string& path) {
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

}  // namespace

bool UpdateLockedFile(const std::string& path, const std::function<std::string(const std::string&)>& change) {
    const int fd = OpenLockFile(path);
    if (fd < 0) return false;
    bool ok = false;
    // Waits for as long as another descriptor holds the exclusive lock; if flock fails, nothing is
    // read and false is returned.
    if (::flock(fd, LOCK_EX) == 0) {
        std::string content;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0) content.append(buffer, static_cast<std::size_t>(n));
        // Only a read that reached end of file (n == 0) goes on; a read error skips change and
        // returns false.
        if (n == 0) {
            const std::string next = change(content);
            // An unchanged result writes nothing and counts as success; otherwise the file is cut
            // to zero before writing at offset 0, and a short write returns false.
            ok = next == content ||
                 (::ftruncate(fd, 0) == 0 &&
                  ::pwrite(fd, next.data(), next.size(), 0) == static_cast<ssize_t>(next.size()));
        }
    }
    ::close(fd);  // lets the lock go
    return ok;
}

std::optional<HeldLock> HeldLock::TryHold(const std::string& path) {
    const int fd = OpenLockFile(path);
    if (fd < 0) return std::nullopt;
    // LOCK_NB returns at once instead of waiting when another process holds the lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return HeldLock(fd);
}

HeldLock::~HeldLock() {
    if (fd_ >= 0) ::close(fd_);
}

// The source is left with -1, so its destructor closes nothing.
HeldLock::HeldLock(HeldLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

HeldLock& HeldLock::operator=(HeldLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

// An unreadable file yields an empty string.
std::string BootId() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    return id;
}

}  // namespace tallowin::platform
