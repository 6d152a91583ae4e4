// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whole files with GBK Text paths; the paths are converted to the file
// system's UTF-8 here.

#include <optional>
#include <string>
#include <string_view>

#include "common/Text.h"

namespace tallowin::platform {

// The whole content; std::nullopt when the file cannot be read.
std::optional<common::Bytes> ReadWholeFile(const common::Text& path);
// Creates or replaces the file with the bytes; false on any failure.
bool WriteWholeFile(const common::Text& path, const common::Bytes& bytes);
// Like WriteWholeFile, but through a temporary name in the same folder that is
// synced and renamed over the target, so the target is never left half written.
bool WriteFileAtomically(const common::Text& path, const common::Bytes& bytes);
// Like WriteFileAtomically, but never replaces anything: false when the name is taken.
bool CreateFileAtomically(const common::Text& path, const common::Bytes& bytes);
bool FileExists(const common::Text& path);
// The most a tool reads of a file named on its command line: an article or a
// saved page, never a device or a dump.
inline constexpr std::size_t kLargestInputFile = std::size_t{16} * 1024 * 1024;

// A path as the file system spells it (a command line's argument, say): the
// whole content, or std::nullopt with the system's reason in `error`. With a
// limit only a regular file of at most `maxBytes` is read: a device, a pipe or
// a larger file is refused unread.
std::optional<std::string> ReadNativeFile(const std::string& path, std::string& error,
                                          std::optional<std::size_t> maxBytes = std::nullopt);
// Creates or replaces the file whole: the content goes to a new file in the same
// folder, synced and renamed over the target, so a failure (a full disk) leaves
// the old file as it was and no cut one. A pipe or a character device at the
// path is written into, never replaced; anything else that is not a regular
// file is refused. False with the reason in `error`.
bool WriteNativeFile(const std::string& path, std::string_view content, std::string& error);
// Whether WriteNativeFile would write into what is at `path` rather than
// replace it: true for everything there that is not a regular file, with the
// reason in `error` when it would be refused.
bool WritesThrough(const std::string& path, std::string& error);

// The user's own folder for small files kept between runs, ending in "/": "tallowin"
// in the XDG runtime folder when that is usable, else in the user's cache folder;
// made when missing. "" when neither is ours alone (a link, another owner, open to
// others).
common::Text UserStateFolder();
// Replaces the file whole through a new file of mode 0600 renamed over it: a link
// planted at the path is replaced, never written through. False on any failure and
// for a relative path.
bool WritePrivateFile(const common::Text& path, const common::Bytes& bytes);
// The content of a regular file, not through a link; std::nullopt otherwise.
std::optional<common::Bytes> ReadPrivateFile(const common::Text& path);
// The path as the file system spells it (UTF-8).
std::string ToFileSystemPath(const common::Text& path);

}  // namespace tallowin::platform
