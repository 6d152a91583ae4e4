// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/CodePage.h"

namespace tallowin::platform {
namespace {

std::string TooLarge(std::size_t maxBytes) {
    constexpr std::size_t kMegabyte = std::size_t{1024} * 1024;
    return "larger than " + std::to_string(maxBytes / kMegabyte) + " MB";
}

bool WriteAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string_view View(const common::Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A new file beside `target` holding `content` with `mode`, synced to disk, its
// name in `temp`; mkostemp makes it anew (O_EXCL), so it never opens through a
// link. 0 when written; else the errno of what failed, and it is gone.
int WriteTemporary(const std::string& target, std::string_view content, mode_t mode, std::string& temp) {
    temp = target + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    int failure = 0;
    if (::fchmod(fd, mode) != 0 || !WriteAll(fd, content) || ::fsync(fd) != 0) failure = errno;
    if (::close(fd) != 0 && failure == 0) failure = errno;
    if (failure != 0) ::unlink(temp.c_str());
    return failure;
}

// The temporary file renamed over the target; rename replaces a link at the
// target itself, not the file it points to. 0, or the errno.
int ReplaceWith(const std::string& temp, const std::string& target) {
    if (std::rename(temp.c_str(), target.c_str()) == 0) return 0;
    const int failure = errno;
    ::unlink(temp.c_str());
    return failure;
}

// A folder only this user can enter and write: ours, and closed to group and others.
bool IsPrivateFolder(const struct stat& info) {
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// "<base>/tallowin/", made private when missing; "" when base or the folder is not ours.
std::string OwnFolderIn(const std::string& base, bool baseMustBePrivate) {
    if (base.empty() || base.front() != '/') return {};
    struct stat info {};
    if (::stat(base.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 022) != 0)
        return {};
    if (baseMustBePrivate && !IsPrivateFolder(info)) return {};
    const std::string folder = base + "/tallowin";
    ::mkdir(folder.c_str(), 0700);
    // lstat: a link planted in place of the folder is not ours.
    if (::lstat(folder.c_str(), &info) != 0 || !IsPrivateFolder(info)) return {};
    return folder + "/";
}

std::string CacheBase() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/') return cache;
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return {};
    std::string base = std::string(home) + "/.cache";
    ::mkdir(base.c_str(), 0700);
    return base;
}

}  // namespace

common::Text UserStateFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string folder = OwnFolderIn(runtime ? runtime : "", true);
    if (folder.empty()) folder = OwnFolderIn(CacheBase(), false);
    if (folder.empty()) return {};
    return common::Text(WideToMultiByte(MultiByteToWide(folder, kCodePageUtf8), kCodePageGbk));
}

bool WritePrivateFile(const common::Text& path, const common::Bytes& bytes) {
    const std::string target = ToFileSystemPath(path);
    if (target.empty() || target.front() != '/') return false;
    std::string temp;
    return WriteTemporary(target, View(bytes), 0600, temp) == 0 && ReplaceWith(temp, target) == 0;
}

std::optional<common::Bytes> ReadPrivateFile(const common::Text& path) {
    const int fd =
        ::open(ToFileSystemPath(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<common::Bytes> bytes;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        bytes.emplace();
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
            bytes->insert(bytes->end(), buffer, buffer + n);
        if (n < 0) bytes.reset();
    }
    ::close(fd);
    return bytes;
}

std::string ToFileSystemPath(const common::Text& path) {
    return WideToMultiByte(MultiByteToWide(path.View(), kCodePageGbk), kCodePageUtf8);
}

std::optional<common::Bytes> ReadWholeFile(const common::Text& path) {
    std::ifstream in(ToFileSystemPath(path), std::ios::binary);
    if (!in) return std::nullopt;
    common::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

bool WriteWholeFile(const common::Text& path, const common::Bytes& bytes) {
    const int fd =
        ::open(ToFileSystemPath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool ok = WriteAll(fd, View(bytes));
    return (::close(fd) == 0) && ok;
}

bool WriteFileAtomically(const common::Text& path, const common::Bytes& bytes) {
    const std::string target = ToFileSystemPath(path);
    std::string temp;
    return WriteTemporary(target, View(bytes), 0644, temp) == 0 && ReplaceWith(temp, target) == 0;
}

std::optional<std::string> ReadNativeFile(const std::string& path, std::string& error,
                                          std::optional<std::size_t> maxBytes) {
    // O_NONBLOCK: a pipe with no writer must not hang the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (maxBytes ? O_NONBLOCK : 0));
    if (fd < 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    struct stat info {};
    const bool stated = ::fstat(fd, &info) == 0;
    if (maxBytes) {
        if (!stated || !S_ISREG(info.st_mode)) {
            error = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file";
            ::close(fd);
            return std::nullopt;
        }
        if (static_cast<std::uint64_t>(info.st_size) > *maxBytes) {
            error = TooLarge(*maxBytes);
            ::close(fd);
            return std::nullopt;
        }
    }
    std::string content;
    // Room for the whole file at once: a page of megabytes is not copied as it grows.
    if (stated && S_ISREG(info.st_mode) && info.st_size > 0) content.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[1 << 16];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // A directory opens but does not read (EISDIR).
            error = std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        content.append(buffer, static_cast<std::size_t>(n));
        // A file that grows while it is read is held to the limit too.
        if (maxBytes && content.size() > *maxBytes) {
            error = TooLarge(*maxBytes);
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return content;
}

bool WritesThrough(const std::string& path, std::string& error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return false;
    if (S_ISDIR(info.st_mode)) {
        error = std::strerror(EISDIR);
    } else if (!S_ISFIFO(info.st_mode) && !S_ISCHR(info.st_mode)) {
        error = "not a regular file, a pipe or a character device";
    } else if (::access(path.c_str(), W_OK) != 0) {
        error = std::strerror(errno);
    }
    return true;
}

bool WriteNativeFile(const std::string& path, std::string_view content, std::string& error) {
    error.clear();
    if (WritesThrough(path, error)) {
        if (!error.empty()) return false;
        // A pipe's reader or a device takes the bytes as they come; renaming a
        // file over it would leave the reader waiting and the device gone.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        const bool written = fd >= 0 && WriteAll(fd, content);
        const int failure = errno;
        if ((fd >= 0 && ::close(fd) != 0) || !written) {
            error = std::strerror(written ? errno : failure);
            return false;
        }
        return true;
    }
    // The mode a new file would get; an existing file keeps its own.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat existing {};
    const mode_t mode = ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777)
                                                             : (0666 & ~mask);
    std::string temp;
    int failure = WriteTemporary(path, content, mode, temp);
    if (failure == 0) failure = ReplaceWith(temp, path);
    if (failure != 0) error = std::strerror(failure);
    return failure == 0;
}

bool CreateFileAtomically(const common::Text& path, const common::Bytes& bytes) {
    const std::string target = ToFileSystemPath(path);
    std::string temp;
    if (WriteTemporary(target, View(bytes), 0644, temp) != 0) return false;
    // link fails when the name exists, where rename would replace what is there.
    const bool ok = ::link(temp.c_str(), target.c_str()) == 0;
    ::unlink(temp.c_str());
    return ok;
}

bool FileExists(const common::Text& path) {
    struct stat info {};
    return !path.IsEmpty() && ::stat(ToFileSystemPath(path).c_str(), &info) == 0;
}

}  // namespace tallowin::platform
