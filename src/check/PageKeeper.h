// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keeps the HTML of result pages in a folder of their own, so that a page the
// reader could not read (the engine changed its front end again) is there to
// mend the reader with: `tallowin-analyse` reads such a file as the run did.

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/Text.h"

namespace tallowin::check {

using common::Text;

// How a kept page's file name ends: its bytes are the GBK the run read.
inline constexpr std::string_view kKeptPageSuffix = ".gbk.html";

enum class KeepPages {
    Unread,  // pages whose kind is unknown or whose reading hit a limit
    Every,   // every page read
};

class PageKeeper {
public:
    // `folder` is made when missing; `keep` files of the keeper's own naming
    // stay in it, the oldest removed first (0: all of them).
    PageKeeper(Text folder, KeepPages which, int keep = kKeptPages);

    KeepPages Which() const { return which_; }
    const Text& Folder() const { return folder_; }

    // Saves the page as the run held it (GBK bytes), with the address the
    // browser showed for it, as "<yyyyMMdd-HHmmss-mmm>-<segment, 3 digits>.gbk.html"
    // (local time of `msSinceEpoch`). The path of the file, or empty when it
    // could not be written.
    Text Keep(const Text& html, const Text& pageAddress, int segment, std::int64_t msSinceEpoch);

    static constexpr int kKeptPages = 50;

private:
    void Prune() const;

    Text folder_;
    KeepPages which_;
    int keep_;
};

// What a kept file holds: the page and the address the run read it under.
struct KeptPage {
    Text html;
    Text address;
};
// Splits a kept file's bytes into the page and its address; a file that is
// no kept page is all page, with no address.
KeptPage ReadKeptPage(Text bytes);

}  // namespace tallowin::check
