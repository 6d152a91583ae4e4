#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/Crypto.h"
#include "platform/Files.h"

namespace tallowin::platform {
namespace {

namespace fs = std::filesystem;

TEST(Files, GbkPathsAreUtf8OnDisk) {
    const fs::path folder =
        fs::temp_directory_path() / ("tallowin-files-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const common::Text gbkFolder(folder.string() + "/");
    const common::Text path = gbkFolder + "新版.exe";
    const common::Bytes content = {'a', 0, 'b'};

    std::ofstream(folder / "\xE6\x96\xB0\xE7\x89\x88.exe") << "an older and longer file";
    ASSERT_TRUE(WriteFileAtomically(path, content));
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(ReadWholeFile(path), content);
    EXPECT_EQ(fs::file_size(folder / "\xE6\x96\xB0\xE7\x89\x88.exe"), 3u);
    // Nothing of the temporary name is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    EXPECT_FALSE(WriteFileAtomically(gbkFolder + "no-such-folder/x", content));
    EXPECT_FALSE(WriteWholeFile(gbkFolder + "no-such-folder/x", content));
    EXPECT_FALSE(ReadWholeFile(gbkFolder + "missing").has_value());
    EXPECT_FALSE(FileExists(gbkFolder + "missing"));
    EXPECT_FALSE(FileExists(""));
    fs::remove_all(folder);
}

TEST(Files, NativePathsReadAndWriteWithTheSystemsReason) {
    const fs::path folder =
        fs::temp_directory_path() / ("tallowin-native-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string path = (folder / "\xED\x95\x9C.txt").string();  // a name GBK lacks
    std::string error;
    ASSERT_TRUE(WriteNativeFile(path, std::string_view("a\0b", 3), error)) << error;
    EXPECT_EQ(ReadNativeFile(path, error), std::string("a\0b", 3));
    ASSERT_TRUE(WriteNativeFile(path, "", error));
    EXPECT_EQ(ReadNativeFile(path, error), std::string());

    const struct {
        std::string path;
        const char* reason;
    } unreadable[] = {{(folder / "missing").string(), "No such file or directory"},
                      {folder.string(), "Is a directory"}};
    for (const auto& row : unreadable) {
        error.clear();
        EXPECT_FALSE(ReadNativeFile(row.path, error).has_value()) << row.path;
        EXPECT_EQ(error, row.reason);
    }
    EXPECT_FALSE(WriteNativeFile((folder / "no-such-folder" / "x").string(), "x", error));
    EXPECT_EQ(error, "No such file or directory");
    fs::remove_all(folder);
}

}  // namespace
}  // namespace tallowin::platform
