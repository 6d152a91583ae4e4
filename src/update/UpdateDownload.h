// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Downloading the new version to the desktop and handing it to the user.

#include "common/Text.h"
#include "update/Manifest.h"

namespace tallowin::update {

using common::Text;

// Downloads the file, stores it on the desktop under a name no file there has
// yet ("name (1).ext" when "name.ext" is taken), tells the user and shows it in
// the file manager; ends the process (exit code 0) in every case. Only the
// file the seal names is stored: another (a swapped or a cut one) is dropped
// before it gets a name, and the user told. A desktop folder that is the home
// folder itself takes nothing.
[[noreturn]] void DownloadUpdate(const Text& address, const ManifestSeal& seal);

// The decoded last segment of the address, converted from UTF-8 to GBK.
Text UpdateFileName(const Text& address);
// The part after the last "/" (a trailing "/" is ignored); "" for "".
Text LastUrlSegment(const Text& address);
// Decodes %XX escapes (either case); a "%" without two hexadecimal digits is
// kept as it stands, an escape giving a zero byte is dropped. "+" stays.
Text PercentDecode(const Text& text, bool fromUtf8);
// A name that stays inside its folder and in sight: "/" becomes "_", and ""
// and every leading "." become underscores (".bashrc" is "_bashrc").
Text SafeFileName(const Text& name);
// "name.ext" with " (n)" before its extension: "name (n).ext"; n = 0 gives the name.
Text NumberedFileName(const Text& name, int n);
// Shows the file selected in the file manager; false when it does not exist
// or nobody showed it. There is no rename mode on this platform.
bool SelectInExplorer(const Text& path, bool rename = false);
bool FileExists(const Text& path);

}  // namespace tallowin::update
