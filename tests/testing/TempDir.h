// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fresh folder of the test's own under $TMPDIR (or /tmp), made by mkdtemp so
// its name cannot be guessed or planted in advance; removed with its content.

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace tallowin::test_servers {

class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && base[0] ? base : "/tmp") + "/tallowin-XXXXXX";
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Empty when the folder could not be made.
    const std::filesystem::path& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace tallowin::test_servers
