// SPDX-License-Identifier: GPL-3.0-or-later
#include "check/PageKeeper.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "common/TextOps.h"
#include "platform/Files.h"

namespace tallowin::check {

namespace {

// The address goes after the page, in a comment no reading looks at:
// the page's own bytes stay as they were read, in front of it.
constexpr const char* kAddressMark = "\n<!-- tallowin kept page; address: ";
constexpr const char* kAddressEnd = " -->\n";

bool IsKeptName(const std::string& name) {
    // yyyyMMdd-HHmmss-mmm-NNN.gbk.html
    constexpr std::size_t kStamp = 19;
    if (name.size() < kStamp + 4 + kKeptPageSuffix.size()) return false;
    if (name.compare(name.size() - kKeptPageSuffix.size(), std::string::npos, kKeptPageSuffix) != 0) {
        return false;
    }
    for (std::size_t i = 0; i < kStamp; ++i) {
        const bool dash = i == 8 || i == 15;
        if (dash ? name[i] != '-' : (name[i] < '0' || name[i] > '9')) return false;
    }
    return name[kStamp] == '-';
}

std::string Stamp(std::int64_t ms) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[96];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d-%03d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(((ms % 1000) + 1000) % 1000));
    return text;
}

}  // namespace

PageKeeper::PageKeeper(Text folder, KeepPages which, int keep)
    : folder_(std::move(folder)), which_(which), keep_(std::max(0, keep)) {
    if (!folder_.IsEmpty() && common::Right(folder_, 1) != "/") folder_ += "/";
}

Text PageKeeper::Keep(const Text& html, const Text& pageAddress, int segment,
                      std::int64_t msSinceEpoch) {
    if (folder_.IsEmpty()) return Text();
    std::error_code error;
    const std::filesystem::path folder(platform::ToFileSystemPath(folder_));
    std::filesystem::create_directories(folder, error);
    if (error) return Text();
    char number[24];
    std::snprintf(number, sizeof number, "-%03d", std::clamp(segment, 0, 999999));
    std::string name = Stamp(msSinceEpoch) + number + std::string(kKeptPageSuffix);
    // Two pages of one segment in one millisecond (a retry): the later gets a letter.
    Text path = folder_ + Text(name);
    for (char extra = 'a'; platform::FileExists(path) && extra <= 'z'; ++extra) {
        name = Stamp(msSinceEpoch) + number + extra + std::string(kKeptPageSuffix);
        path = folder_ + Text(name);
    }
    // An address holds no line break and, escaped by the browser, no "-->".
    const Text address = common::ReplaceAll(
        common::ReplaceAll(common::ReplaceAll(pageAddress, "\r", ""), "\n", ""), "-->", "--&gt;");
    const Text content = html + kAddressMark + address + kAddressEnd;
    if (!platform::WritePrivateFile(path, common::ToBytes(content))) return Text();
    Prune();
    return path;
}

void PageKeeper::Prune() const {
    if (keep_ == 0) return;
    std::error_code error;
    std::vector<std::filesystem::path> kept;
    for (const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(platform::ToFileSystemPath(folder_)), error)) {
        if (entry.is_regular_file(error) && IsKeptName(entry.path().filename().string())) {
            kept.push_back(entry.path());
        }
    }
    if (static_cast<int>(kept.size()) <= keep_) return;
    // The names begin with the time: their order is the order of keeping.
    std::sort(kept.begin(), kept.end());
    for (std::size_t i = 0; i + static_cast<std::size_t>(keep_) < kept.size(); ++i) {
        std::filesystem::remove(kept[i], error);
    }
}

KeptPage ReadKeptPage(Text bytes) {
    KeptPage page;
    const Text end = kAddressEnd;
    // The mark stands at the very end: no search through a page that has none.
    const int mark =
        common::Right(bytes, end.Length()) == end ? common::FindLast(bytes, kAddressMark) : -1;
    if (mark < 1) {
        page.html = std::move(bytes);
        return page;
    }
    const int start = mark + Text(kAddressMark).Length();
    page.html = common::Left(bytes, mark - 1);
    page.address = common::Mid(bytes, start, bytes.Length() - end.Length() - start + 1);
    return page;
}

}  // namespace tallowin::check
