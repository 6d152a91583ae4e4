// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/Crypto.h"
#include "platform/Files.h"
#include "testing/TempDir.h"

namespace tallowin::platform {
namespace {

namespace fs = std::filesystem;
using test_servers::TempDir;

// The file functions take common::Text paths, and the test looks for the written bytes under the
// escaped byte name, the on-disk spelling it expects for that path.
TEST(Files, GbkPathsAreUtf8OnDisk) {
    const TempDir temp;
    const fs::path& folder = temp.Path();
    ASSERT_FALSE(folder.empty());
    // The trailing slash lets every later name be formed by plain Text concatenation, as in
    // gbkFolder + "missing".
    const common::Text gbkFolder(folder.string() + "/");
    const common::Text path = gbkFolder + "新版.exe";
    // The zero byte in the middle would show up as a short file if any write or read stopped at a
    // NUL.
    const common::Bytes content = {'a', 0, 'b'};

    // An older 24-byte file already holds the target name, so the later size check can tell
    // whether the atomic write replaced it or only overwrote its first bytes.
    std::ofstream(folder / "\xE6\x96\xB0\xE7\x89\x88.exe") << "an older and longer file";
    ASSERT_TRUE(WriteFileAtomically(path, content));
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(ReadWholeFile(path), content);
    // The expected size is three bytes ('a', 0, 'b'). A tail of the older 24-byte file would make
    // it larger.
    EXPECT_EQ(fs::file_size(folder / "\xE6\x96\xB0\xE7\x89\x88.exe"), 3u);
    // Nothing of the temporary name is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    // The parent folder is missing, so both writers must report failure rather than create the
    // folder.
    EXPECT_FALSE(WriteFileAtomically(gbkFolder + "no-such-folder/x", content));
    EXPECT_FALSE(WriteWholeFile(gbkFolder + "no-such-folder/x", content));
    EXPECT_FALSE(ReadWholeFile(gbkFolder + "missing").has_value());
    EXPECT_FALSE(FileExists(gbkFolder + "missing"));
    // An empty path is reported as absent.
    EXPECT_FALSE(FileExists(""));
}

// Restores an environment variable when the test ends.
class ScopedEnv {
public:
    // Whether the variable existed is kept apart from its value, because an unset variable and one
    // set to an empty string are restored differently.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        had_ = std::getenv(name) != nullptr;
        // The last argument, 1, replaces any value already there.
        setenv(name, value.c_str(), 1);
    }
    // Puts back the saved value, or removes the variable if it was unset before, so later tests
    // see the environment they started with.
    ~ScopedEnv() {
        if (had_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    // The pointer is kept rather than copied. The literals passed in this file outlive the object.
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// UserStateFolder is expected to prefer XDG_RUNTIME_DIR and create a 0700 "tallowin" folder there.
// It falls back to XDG_CACHE_HOME when the runtime folder is open to others, and it returns empty
// Text when the subfolder is a symlink.
TEST(Files, UserStateFolderIsTheUsersOwn) {
    const TempDir temp;
    const fs::path& root = temp.Path();
    // Only the runtime folder's mode decides the choice. The cache folder is deliberately left
    // readable by others, and it is still accepted.
    fs::create_directory(root / "runtime");
    fs::create_directory(root / "cache");
    ::chmod((root / "runtime").c_str(), 0700);
    ::chmod((root / "cache").c_str(), 0755);
    // The two ScopedEnv objects restore the variables when the test ends, in reverse order.
    const ScopedEnv runtime("XDG_RUNTIME_DIR", (root / "runtime").string());
    const ScopedEnv cache("XDG_CACHE_HOME", (root / "cache").string());

    EXPECT_EQ(UserStateFolder(), common::Text((root / "runtime/tallowin/").string()));
    struct stat info {};
    ASSERT_EQ(::stat((root / "runtime/tallowin").c_str(), &info), 0);
    // The mask drops the file-type bits so that only the permission bits are compared.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A runtime folder others may enter is not used; the cache folder is.
    ::chmod((root / "runtime").c_str(), 0755);
    // This call also creates cache/tallowin, which the next step removes so a link can take its
    // place.
    EXPECT_EQ(UserStateFolder(), common::Text((root / "cache/tallowin/").string()));

    // A link planted where the folder belongs is not followed.
    fs::remove(root / "cache/tallowin");
    // The link leads to a folder that does contain a tallowin subfolder, so an empty result shows
    // that the link was not used.
    fs::create_directory_symlink(root / "runtime", root / "cache/tallowin");
    EXPECT_EQ(UserStateFolder(), common::Text());
}

TEST(Files, PrivateFileReplacesALinkInsteadOfWritingThroughIt) {
    const TempDir temp;
    const std::string victim = temp / "victim";
    const std::string path = temp / "state";
    // The victim's contents must survive even though the state path leads to it.
    std::ofstream(victim) << "precious";
    fs::create_symlink(victim, path);

    // No value comes back even though the file at the end of the link is readable.
    EXPECT_FALSE(ReadPrivateFile(common::Text(path)).has_value());  // not through a link
    // The write is expected to put a regular file where the link was, not to write into victim.
    ASSERT_TRUE(WritePrivateFile(common::Text(path), {'1', '-', '2'}));
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_EQ(ReadPrivateFile(common::Text(path)), (common::Bytes{'1', '-', '2'}));
    std::ifstream kept(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "precious");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Only victim and state remain, so no temporary file is left beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.Path()), fs::directory_iterator()), 2);

    // No folder to put it in: nothing is written beside the working folder.
    EXPECT_FALSE(WritePrivateFile("infowindowp.temp", {'1'}));
    // The name has no folder part, and nothing may appear in the working directory.
    EXPECT_FALSE(fs::exists("infowindowp.temp"));
}

// These functions take std::string paths and report failure by setting error to the system's error
// text.
TEST(Files, NativePathsReadAndWriteWithTheSystemsReason) {
    // The process id in the folder name keeps concurrently running test binaries apart. The folder
    // is not a TempDir, so the test removes it at the end.
    const fs::path folder =
        fs::temp_directory_path() / ("tallowin-native-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string path = (folder / "\xED\x95\x9C.txt").string();  // a name GBK lacks
    std::string error;
    // The explicit length 3 keeps the embedded NUL. The streamed error is printed only on failure.
    ASSERT_TRUE(WriteNativeFile(path, std::string_view("a\0b", 3), error)) << error;
    EXPECT_EQ(ReadNativeFile(path, error), std::string("a\0b", 3));
    // An empty write must truncate the file. Reading it back then gives an empty string rather
    // than no value.
    ASSERT_TRUE(WriteNativeFile(path, "", error));
    EXPECT_EQ(ReadNativeFile(path, error), std::string());

    const struct {
        std::string path;
        const char* reason;
    } unreadable[] = {{(folder / "missing").string(), "No such file or directory"},
                      {folder.string(), "Is a directory"}};
    for (const auto& row : unreadable) {
        // Clearing first means a message left over from an earlier call cannot satisfy the check.
        error.clear();
        EXPECT_FALSE(ReadNativeFile(row.path, error).has_value()) << row.path;
        EXPECT_EQ(error, row.reason);
    }
    // error still holds "Is a directory" from the loop, so the next check proves the message is
    // overwritten.
    EXPECT_FALSE(WriteNativeFile((folder / "no-such-folder" / "x").string(), "x", error));
    EXPECT_EQ(error, "No such file or directory");
    fs::remove_all(folder);
}

// A report named a pipe is written into the pipe, as a shell's ">" would; a
// socket is refused with a reason. Neither is replaced by a file.
TEST(Files, WhatIsNotARegularFileIsWrittenThroughOrRefused) {
    TempDir temp;
    const std::string fifo = (fs::path(temp.Path()) / "report.fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The read end is opened non-blocking first, so that opening the FIFO for writing finds a
    // reader already there.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // the other end, open first
    ASSERT_GE(reader, 0);
    std::string error;
    EXPECT_TRUE(WriteNativeFile(fifo, "the report", error)) << error;
    char buffer[64] = {};
    // The buffer holds 64 bytes and the report is 10, so a single read gets all of it.
    const ssize_t n = ::read(reader, buffer, sizeof buffer);
    ::close(reader);
    // n is -1 when nothing was written. The conditional turns that into an empty string instead of
    // a bad length.
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "the report");

    const std::string socketPath = (fs::path(temp.Path()) / "report.socket").string();
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // At most size-1 bytes are copied into the zeroed address, so sun_path stays NUL-terminated.
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    // bind creates the socket's file on disk, so WriteNativeFile meets it as an existing path.
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_FALSE(WriteNativeFile(socketPath, "the report", error));
    // This message is the function's own text, not a system error string.
    EXPECT_EQ(error, "not a regular file, a pipe or a character device");
    ::close(listening);

    for (const std::string& path : {fifo, socketPath}) {
        struct stat info {};
        // lstat does not follow links, so this checks that the names themselves are still a FIFO
        // and a socket.
        ASSERT_EQ(::lstat(path.c_str(), &info), 0);
        EXPECT_FALSE(S_ISREG(info.st_mode)) << path;
    }
    // Only the FIFO and the socket are present, so no regular file was created beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.Path()), fs::directory_iterator()), 2);
}

// A write that runs out of room (here the file size limit, as a full disk would)
// leaves the old file whole and no cut or temporary file beside it.
TEST(Files, AFailedNativeWriteKeepsTheOldFile) {
    TempDir temp;
    const std::string path = (fs::path(temp.Path()) / "report.json").string();
    std::string error;
    // The first write must succeed under normal limits so that there is an old file to protect.
    ASSERT_TRUE(WriteNativeFile(path, "the old report", error)) << error;

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Ignoring SIGXFSZ makes a write past RLIMIT_FSIZE fail with EFBIG instead of killing the test
    // process.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // A 4096-byte limit against a 100000-byte write forces the write to fail partway.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = WriteNativeFile(path, std::string(100000, 'x'), error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(written);
    // This is the system text for EFBIG, passed through as the reason.
    EXPECT_EQ(error, "File too large");
    EXPECT_EQ(ReadNativeFile(path, error), std::string("the old report"));
    // The single entry is the original file, so no truncated or temporary copy remains.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.Path()), fs::directory_iterator()), 1);
}

// The first test vector of RFC 8032 (an empty message), then our own pairs.
TEST(Ed25519, VerifiesOnlyTheSignersSignatureOfTheSameBytes) {
    // The public key is hex text. The signature is converted to raw bytes below.
    const std::string publicKey = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
    std::string signature;
    // Each pass turns two hex digits into one byte. The loop relies on the literal having an even
    // number of digits so that it stops exactly at the terminator.
    for (const char* hex = "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8"
                           "821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b";
         hex[0] != '\0'; hex += 2) {
        signature += static_cast<char>(std::stoi(std::string(hex, 2), nullptr, 16));
    }
    EXPECT_TRUE(VerifyEd25519("", signature, publicKey));
    EXPECT_FALSE(VerifyEd25519("x", signature, publicKey));
    // A signature one byte short must be refused.
    EXPECT_FALSE(VerifyEd25519("", signature.substr(1), publicKey));
    // The bad keys are empty, two hex digits short, and the right length but not hex.
    for (const std::string& key : {std::string(), publicKey.substr(2), std::string(64, 'z')}) {
        EXPECT_FALSE(VerifyEd25519("", signature, key)) << key;
    }

    const auto pair = GenerateEd25519KeyPair();
    const auto other = GenerateEd25519KeyPair();
    ASSERT_TRUE(pair && other);
    // The key derived from the PEM must equal the one returned with it.
    EXPECT_EQ(Ed25519PublicKeyHex(pair->privateKeyPem), pair->publicKeyHex);
    const auto signed_ = SignEd25519("manifest", pair->privateKeyPem);
    ASSERT_TRUE(signed_);
    EXPECT_TRUE(VerifyEd25519("manifest", *signed_, pair->publicKeyHex));
    EXPECT_FALSE(VerifyEd25519("manifest", *signed_, other->publicKeyHex));
    EXPECT_FALSE(VerifyEd25519("Manifest", *signed_, pair->publicKeyHex));
    // Text that is not a PEM key gives no signature rather than a failure of some other kind.
    EXPECT_FALSE(SignEd25519("manifest", "not a key").has_value());
}

}  // namespace
}  // namespace tallowin::platform
