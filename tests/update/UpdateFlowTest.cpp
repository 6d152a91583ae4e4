// SPDX-License-Identifier: GPL-3.0-or-later
// The update check end to end: a real HTTP server on 127.0.0.1 serves the
// manifest and the new version; message boxes, the file manager and the end
// of the process go through the platform seams.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/TextOps.h"
#include "platform/Crypto.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "platform/Shell.h"
#include "support/CodePages.h"
#include "testing/ServerProcess.h"
#include "update/Manifest.h"
#include "update/UpdateCheck.h"
#include "update/UpdateDownload.h"

namespace tallowin::update {
namespace {

namespace fs = std::filesystem;
using platform::AnswerNextMessageBoxes;
using platform::TakeShownMessageBoxes;

// Every manifest here is built with this key: Publish joins the fields with it, EncodeManifest is
// given it, and Check passes it to CheckForUpdate, so all three must use the same value.
const Text kKey = "TESTKEY0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJKLM,aB3$dE6&gH9(";

// The process-end handler installed in SetUp throws this, so a check or download that would end
// the process unwinds back into the test and hands over its exit code.
struct ProcessEnded {
    int code;
};

// Suite-wide state (temporary tree, key pairs, HTTP server) is built once in SetUpTestSuite;
// per-test state is reset in SetUp, which the table-driven tests also call once per case.
class UpdateFlow : public ::testing::Test {
protected:
    // One temporary tree serves the whole suite: www is the server's root, Desktop receives
    // downloads, and update-sequence is the client's sequence file.
    static void SetUpTestSuite() {
        root_ = new QTemporaryDir();
        served_ = fs::path(root_->path().toStdString()) / "www";
        desktop_ = fs::path(root_->path().toStdString()) / "Desktop";
        sequenceFile_ = fs::path(root_->path().toStdString()) / "update-sequence";
        fs::create_directories(served_ / "files");
        fs::create_directories(desktop_);
        fs::create_directories(fs::path(root_->path().toStdString()) / "config");
        // The user-dirs file under XDG_CONFIG_HOME names desktop_ as the desktop, which is where
        // the tests then expect every download to land.
        std::ofstream(fs::path(root_->path().toStdString()) / "config/user-dirs.dirs")
            << "XDG_DESKTOP_DIR=\"" << desktop_.string() << "\"\n";
        setenv("XDG_CONFIG_HOME", (root_->path() + "/config").toLocal8Bit().constData(), 1);

        // The publisher's key pair; the application is built with its public half.
        keys_ = platform::GenerateEd25519KeyPair().value();
        // A second pair, used only to sign manifests that must be refused because the channel
        // carries keys_'s public half.
        otherKeys_ = platform::GenerateEd25519KeyPair().value();
        server_ = new test_servers::ServerProcess(
            {"python3", TALLOWIN_SOURCE_DIR "/tests/update/serve.py", served_.string()}, true);
        // An ASSERT in a static function only returns from it, so the message is the visible sign
        // that the server did not start.
        ASSERT_GT(server_->Port(), 0) << "the server did not start";
        host_ = Text("127.0.0.1:" + std::to_string(server_->Port()));
    }
    static void TearDownTestSuite() {
        delete server_;
        delete root_;
    }

    // SetUp must be repeatable: it zeroes the teardown count, reinstalls the handlers, drains
    // recorded boxes, empties the desktop, and removes the served manifest, seal, old-form
    // signature and sequence file.
    void SetUp() override {
        teardowns_ = 0;
        // Tests expect 1 after every path that ends the process and 0 when the check returns, so
        // this counts whether teardowns ran before the end.
        platform::RegisterTeardown([this] { ++teardowns_; });
        platform::SetProcessEndHandlerForTests([](int code) { throw ProcessEnded{code}; });
        // Records each path handed to the file manager and reports success, so tests can check
        // what would have been shown.
        platform::SetShowInFileManagerHandlerForTests([this](const Text& path) {
            shown_.push_back(path);
            return true;
        });
        // Discards boxes left over from an earlier case so each case sees only its own.
        TakeShownMessageBoxes();
        for (const auto& entry : fs::directory_iterator(desktop_)) fs::remove_all(entry);
        fs::remove(served_ / "update.version");
        fs::remove(served_ / "update.version.seal");
        fs::remove(served_ / "update.version.sig");
        fs::remove(sequenceFile_);  // a client that has seen no manifest yet
    }
    // Empty answers and empty handlers put the seams back to their defaults for the next test.
    void TearDown() override {
        AnswerNextMessageBoxes({});
        platform::SetProcessEndHandlerForTests({});
        platform::SetShowInFileManagerHandlerForTests({});
    }

    static void Serve(const fs::path& relative, const std::string& content) {
        // Binary mode keeps bytes such as an appended CR LF exactly as given; an existing file is
        // overwritten.
        std::ofstream(served_ / relative, std::ios::binary) << content;
    }
    // The seal of a publication: the manifest's bytes, the new version's file, its sequence.
    static ManifestSeal SealOf(const std::string& manifest, const std::string& file, std::uint64_t sequence = 1) {
        // The fields are the manifest hash, the file hash, the file size and the sequence;
        // SealOf("", "x") seals a 1-byte file at sequence 1, which the direct DownloadUpdate tests
        // use without any manifest.
        return {Sha256Hex(manifest), Sha256Hex(file), file.size(), sequence};
    }
    // Serves the manifest's bytes with their seal.
    static void ServeSigned(const std::string& manifest, const platform::Ed25519KeyPair& keys = keys_,
                            const std::string& file = "new build", std::uint64_t sequence = 1) {
        // The seal file carries the seal and an Ed25519 signature of its statement; signing with
        // otherKeys_ yields a seal the channel's public key must reject.
        const ManifestSeal seal = SealOf(manifest, file, sequence);
        Serve("update.version", manifest);
        Serve("update.version.seal",
              SealFile(seal, platform::SignEd25519(SealStatement(seal), keys.privateKeyPem).value()));
    }
    // Publishes a manifest of the four fields (or any other count) for the file's content.
    static void Publish(const common::TextArray& fields, const std::string& file = "new build",
                        std::uint64_t sequence = 1) {
        // The fields are joined with kKey and then encoded, so Publish({"a", "v2", "n"}) yields a
        // correctly signed manifest with three fields.
        ServeSigned(EncodeManifest(common::Join(fields, kKey), kKey).Bytes(), keys_, file, sequence);
    }
    Text FileAddress(const char* name) const { return Text("http://") + host_ + "/files/" + name; }

    static UpdateChannel Channel(const Text& host = host_) {
        UpdateChannel channel;
        channel.host = host;
        channel.publicKeyHex = keys_.publicKeyHex;
        channel.sequenceFile = Text(sequenceFile_.string());
        return channel;
    }
    // Runs the check; the exit code when it ended the process, -1 when it returned.
    int Check(std::vector<int> answers, const UpdateChannel& channel = Channel()) {
        // Each box the check shows takes the next answer in order; an empty list is used where no
        // box should appear.
        AnswerNextMessageBoxes(std::move(answers));
        try {
            // "v1.0.0" is the running version that the manifest's version is compared with.
            CheckForUpdate("v1.0.0", kKey, channel);
        } catch (const ProcessEnded& ended) {
            return ended.code;
        }
        // A normal return means the check let the start go on.
        return -1;
    }

    static QTemporaryDir* root_;
    static platform::Ed25519KeyPair keys_;
    static platform::Ed25519KeyPair otherKeys_;
    static fs::path served_;
    static fs::path desktop_;
    static fs::path sequenceFile_;
    static test_servers::ServerProcess* server_;
    static Text host_;
    int teardowns_ = 0;
    // SetUp does not clear this, so within one test it accumulates across cases; each test starts
    // with a fresh fixture and an empty list.
    std::vector<Text> shown_;
};

// Namespace-scope definitions of the static members, filled by SetUpTestSuite.
QTemporaryDir* UpdateFlow::root_ = nullptr;
platform::Ed25519KeyPair UpdateFlow::keys_;
platform::Ed25519KeyPair UpdateFlow::otherKeys_;
fs::path UpdateFlow::served_;
fs::path UpdateFlow::desktop_;
fs::path UpdateFlow::sequenceFile_;
test_servers::ServerProcess* UpdateFlow::server_ = nullptr;
Text UpdateFlow::host_;

TEST_F(UpdateFlow, UnusableManifestEndsTheProcessAfterTheNetworkMessage) {
    const struct {
        const char* name;
        std::function<void()> publish;
    } cases[] = {
        {"no manifest (404 page)", [] {}},
        {"five fields",
         [] {
             // One field too many; the three-field case below has one too few.
             Publish({"a", "v2", "n", "真", "extra"});
         }},
        {"three fields",
         [] {
             Publish({"a", "v2", "n"});
         }},
        {"lower-case tag letter",
         [] {
             // Lowers the last nine characters of the encoded text and then signs the result, so
             // the signature still matches and the refusal can only come from decoding.
             const Text m =
                 EncodeManifest(Text("a") + kKey + "v2" + kKey + "n" + kKey + "真", kKey);
             ServeSigned(common::Left(m, m.Length() - 9).Bytes() +
                         common::ToLower(common::Right(m, 9)).Bytes());
         }},
        {"trailing CR LF",
         [] {
             // CR LF is appended before signing, so again only the manifest's format is refused.
             ServeSigned(
                 EncodeManifest(Text("a") + kKey + "v2" + kKey + "n" + kKey + "真", kKey).Bytes() +
                 "\r\n");
         }},
    };
    for (const auto& c : cases) {
        // A fresh SetUp per case removes the manifest and seal the previous case served.
        SetUp();
        c.publish();
        // One OK answer closes the error box, after which the process ends with 0.
        EXPECT_EQ(Check({platform::kIdOk}), 0) << c.name;
        EXPECT_EQ(teardowns_, 1) << c.name;
        const auto boxes = TakeShownMessageBoxes();
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        // Every case shows the same text, so the user is not told which way the manifest was
        // unusable.
        EXPECT_EQ(boxes[0].text, Text("网络不稳定，请稍后再试！"));
        EXPECT_EQ(boxes[0].title, Text("错误"));
        EXPECT_EQ(boxes[0].flags, platform::kMbIconError);
    }
}

TEST_F(UpdateFlow, NoServerEndsTheProcessToo) {
    // Port 1 on loopback is expected to have no listener, so the connection itself fails.
    EXPECT_EQ(Check({platform::kIdOk}, Channel("127.0.0.1:1")), 0);
    EXPECT_EQ(teardowns_, 1);
    EXPECT_EQ(TakeShownMessageBoxes().size(), 1u);
}

TEST_F(UpdateFlow, SameVersionContinuesWithoutPrompt) {
    // The version equals the running "v1.0.0", so the check returns without a box whatever the
    // fourth field says.
    for (const char* flag : {"真", "假"}) {
        Publish({FileAddress("a.exe"), "v1.0.0", "n", flag});
        EXPECT_EQ(Check({}), -1);
        EXPECT_TRUE(TakeShownMessageBoxes().empty());
    }
    // A trailing key after field 4 leaves four fields.
    ServeSigned(
        EncodeManifest(FileAddress("a.exe") + kKey + "v1.0.0" + kKey + "n" + kKey + "真" + kKey, kKey)
            .Bytes());
    EXPECT_EQ(Check({}), -1);
    EXPECT_TRUE(TakeShownMessageBoxes().empty());
    // Across all three runs the check never ended the process.
    EXPECT_EQ(teardowns_, 0);
}

TEST_F(UpdateFlow, OptionalUpdateAnsweredNoContinues) {
    // The flag with a trailing space and the other words all get the yes/no prompt, and "V1.0.0"
    // with a capital V counts as a different version; with empty notes the text ends in three CR
    // LF.
    for (const char* flag : {"真 ", "是", "假"}) {
        Publish({FileAddress("a.exe"), "V1.0.0", "", flag});
        EXPECT_EQ(Check({platform::kIdNo}), -1) << flag;
        const auto boxes = TakeShownMessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, Text("发现新版！V1.0.0 是否更新？\r\n\r\n\r\n"));
        EXPECT_EQ(boxes[0].title, Text("发现新版本"));
        EXPECT_EQ(boxes[0].flags, platform::kMbYesNoInformation);
    }
    // Answering no downloads nothing.
    EXPECT_TRUE(fs::is_empty(desktop_));
}

// The manifest's tag depends on the key alone, and the key stands in every
// manifest: anyone who read one could write another. Only the signature counts.
TEST_F(UpdateFlow, ManifestsWithoutTheirPublishersSignatureAreRefused) {
    Serve(fs::path("files") / "forged.exe", "forged build");
    const std::string forged =
        EncodeManifest(FileAddress("forged.exe") + kKey + "v9.0.0" + kKey + "n" + kKey + "真", kKey)
            .Bytes();
    const std::string genuine =
        EncodeManifest(FileAddress("forged.exe") + kKey + "v1.0.0" + kKey + "n" + kKey + "真", kKey)
            .Bytes();
    const struct {
        const char* name;
        std::function<void()> publish;
    } cases[] = {
        {"no signature", [&] { Serve("update.version", forged); }},
        {"signed by another key", [&] { ServeSigned(forged, otherKeys_); }},
        {"the signature of another manifest",
         [&] {
             // The seal names the genuine manifest's hash, and the bytes served beside it are the
             // forged ones.
             ServeSigned(genuine);
             Serve("update.version", forged);
         }},
        {"a cut seal",
         [&] {
             ServeSigned(forged);
             // Drops the seal's last three characters and re-terminates it with a newline, so the
             // seal is cut short.
             std::ifstream sealed(served_ / "update.version.seal");
             const std::string seal(std::istreambuf_iterator<char>(sealed), {});
             Serve("update.version.seal", seal.substr(0, seal.size() - 3) + "\n");
         }},
        // What installations of v1.0.0 read, the manifest's signature alone, binds nothing.
        {"only the signature of the old form",
         [&] {
             // The old form signs the manifest bytes only; no seal is served at all.
             Serve("update.version", forged);
             Serve("update.version.sig", platform::SignEd25519(forged, keys_.privateKeyPem).value());
         }},
        {"the signature of the old form in the seal's place",
         [&] {
             Serve("update.version", forged);
             Serve("update.version.seal", platform::SignEd25519(forged, keys_.privateKeyPem).value());
         }},
    };
    for (const auto& c : cases) {
        SetUp();
        c.publish();
        // Two OK answers are given so that a wrongly accepted forced update could still run
        // through to the download; the empty desktop then shows it did not.
        EXPECT_EQ(Check({platform::kIdOk, platform::kIdOk}), 0) << c.name;
        const auto boxes = TakeShownMessageBoxes();
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        EXPECT_EQ(boxes[0].text, Text("网络不稳定，请稍后再试！")) << c.name;
        EXPECT_TRUE(fs::is_empty(desktop_)) << c.name;
    }
    // Without a key built in, nothing verifies.
    ServeSigned(genuine);
    UpdateChannel keyless = Channel();
    // With no public key even the genuine, correctly sealed manifest ends the process.
    keyless.publicKeyHex.clear();
    EXPECT_EQ(Check({platform::kIdOk}, keyless), 0);
    EXPECT_EQ(TakeShownMessageBoxes().size(), 1u);
}

// Whatever the manifest names, the download adds a file the user can see to
// the desktop: never a hidden one, never over an existing file, never in home.
TEST_F(UpdateFlow, TheDownloadNeverReplacesAFile) {
    Serve(fs::path("files") / ".bashrc", "rm -rf ~");
    Serve(fs::path("files") / "tallowin.exe", "new build");
    // These two files take the plain name and " (1)", so the third case must count up to " (2)".
    std::ofstream(desktop_ / "tallowin.exe") << "the user's own file";
    std::ofstream(desktop_ / "tallowin (1).exe") << "another";
    const struct {
        Text address;
        std::string content;
        const char* savedAs;
    } cases[] = {
        {FileAddress("%2Ebashrc"), "rm -rf ~", "_bashrc"},
        {FileAddress(".bashrc"), "rm -rf ~", "_bashrc (1)"},
        {FileAddress("tallowin.exe"), "new build", "tallowin (2).exe"},
    };
    // The desktop is not emptied between cases, so names build up: "%2E" decodes to a leading dot
    // that becomes "_bashrc", and the literal dot then needs "_bashrc (1)".
    for (const auto& c : cases) {
        AnswerNextMessageBoxes({platform::kIdOk});
        // DownloadUpdate ends the process after the completion box too; the seal matches the
        // served content, so the file's check passes.
        EXPECT_THROW(DownloadUpdate(c.address, SealOf("", c.content)), ProcessEnded);
        EXPECT_EQ(TakeShownMessageBoxes().at(0).text, Text("更新完成！")) << c.savedAs;
        EXPECT_TRUE(fs::exists(desktop_ / c.savedAs)) << c.savedAs;
    }
    std::ifstream kept(desktop_ / "tallowin.exe");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the user's own file");
    for (const auto& entry : fs::directory_iterator(desktop_)) {
        // No saved name starts with a dot.
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }

    // A desktop folder that is the home folder takes nothing.
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    // HOME is set to the desktop itself so the download must refuse it, then restored right after
    // the call.
    setenv("HOME", desktop_.c_str(), 1);
    AnswerNextMessageBoxes({platform::kIdOk});
    EXPECT_THROW(DownloadUpdate(FileAddress("tallowin.exe"), SealOf("", "new build")), ProcessEnded);
    setenv("HOME", home.c_str(), 1);
    EXPECT_EQ(TakeShownMessageBoxes().at(0).text, Text("更新失败，请稍后再试！"));
    // The refusal writes no further copy.
    EXPECT_FALSE(fs::exists(desktop_ / "tallowin (3).exe"));
}

TEST_F(UpdateFlow, AcceptedUpdateLandsOnTheDesktopUnderItsDecodedName) {
    // The same UTF-8 bytes that the escapes %E7%89%88 in the address decode to.
    Serve(fs::path("files") / "new\xE7\x89\x88.exe", "new build");
    Serve(fs::path("files") / "old.exe", "stale");
    // The file is longer than the new content, so writing over it would leave its tail; the test
    // checks that it is left whole.
    std::ofstream(desktop_ / "new\xE7\x89\x88.exe") << "the old version, longer than the new one";
    // v0.9.0 is below the running version yet is still offered: the prompt depends on the version
    // differing. Notes with CR LF appear verbatim in the box.
    Publish({FileAddress("new%E7%89%88.exe"), "v0.9.0", "修复\r\n问题", "否"}, "new build");
    // Yes accepts the update, OK closes the completion box, and the process then ends with 0.
    EXPECT_EQ(Check({platform::kIdYes, platform::kIdOk}), 0);
    EXPECT_EQ(teardowns_, 1);

    const auto boxes = TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, Text("发现新版！v0.9.0 是否更新？\r\n\r\n修复\r\n问题\r\n"));
    EXPECT_EQ(boxes[1].text, Text("更新完成！"));
    EXPECT_EQ(boxes[1].title, Text("提示"));
    EXPECT_EQ(boxes[1].flags, platform::kMbIconInformation);

    // Beside the old version, which stays as it was.
    std::ifstream file(desktop_ / "new\xE7\x89\x88 (1).exe", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "new build");
    std::ifstream old(desktop_ / "new\xE7\x89\x88.exe", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}),
              "the old version, longer than the new one");
    // The desktop part of the shown path is compared in its GBK form.
    const Text desktopGbk = support::Utf8ToGbk(Text(desktop_.string()));
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0], desktopGbk + "/new版 (1).exe");
    // Exactly the old and the new file: no partial or temporary file is left beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(desktop_), fs::directory_iterator()), 2);
}

TEST_F(UpdateFlow, ForcedUpdateIsAnnouncedAndDownloaded) {
    Serve(fs::path("files") / "forced.exe", "forced build");
    // This flag makes the update forced: the box has no question and no Yes/No.
    Publish({FileAddress("forced.exe"), "v2.0.0", "必须更新", "真"}, "forced build");
    EXPECT_EQ(Check({platform::kIdOk, platform::kIdOk}), 0);
    const auto boxes = TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, Text("发现新版！v2.0.0\r\n\r\n必须更新\r\n"));
    EXPECT_EQ(boxes[0].flags, platform::kMbIconInformation);
    EXPECT_EQ(boxes[1].text, Text("更新完成！"));
    EXPECT_TRUE(fs::exists(desktop_ / "forced.exe"));
}

TEST_F(UpdateFlow, UnsafeNameStaysInsideTheDesktop) {
    // The server resolves /files/../../evil to /evil; the decoded name climbs.
    Serve("evil", "x");
    AnswerNextMessageBoxes({platform::kIdOk});
    // "../../evil" becomes "___.._evil": both leading dots and both slashes are replaced by
    // underscores, while the inner dots stay.
    EXPECT_THROW(DownloadUpdate(FileAddress("..%2F..%2Fevil"), SealOf("", "x")), ProcessEnded);
    EXPECT_EQ(TakeShownMessageBoxes().at(0).text, Text("更新完成！"));
    EXPECT_TRUE(fs::exists(desktop_ / "___.._evil"));
    // Nothing is written two levels above the desktop.
    EXPECT_FALSE(fs::exists(desktop_.parent_path().parent_path() / "evil"));
}

TEST_F(UpdateFlow, FailedDownloadWritesNothing) {
    Serve(fs::path("files") / "empty.exe", "");
    Serve(fs::path("files") / "cut.exe", "a whole new build that breaks off half way");
    const struct {
        const char* name;
        Text address;
    } cases[] = {
        {"missing.exe", FileAddress("missing.exe")},
        {"empty.exe", FileAddress("empty.exe")},
        // The connection drops after half of the announced length.
        {"cut.exe", Text("http://") + host_ + "/cut/files/cut.exe"},
    };
    for (const auto& [name, address] : cases) {
        // A file already holding the target name must keep its content after the failed download.
        std::ofstream(desktop_ / name) << "previous";
        AnswerNextMessageBoxes({platform::kIdOk});
        int code = -1;
        try {
            // The seal names the full content, which none of the three addresses delivers: one is
            // missing, one is empty and one breaks off.
            DownloadUpdate(address, SealOf("", "a whole new build that breaks off half way"));
        } catch (const ProcessEnded& ended) {
            code = ended.code;
        }
        EXPECT_EQ(code, 0) << name;
        const auto boxes = TakeShownMessageBoxes();
        ASSERT_EQ(boxes.size(), 1u) << name;
        EXPECT_EQ(boxes[0].text, Text("更新失败，请稍后再试！")) << name;
        EXPECT_EQ(boxes[0].title, Text("错误"));
        EXPECT_EQ(boxes[0].flags, platform::kMbIconError);
        std::ifstream file(desktop_ / name);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "previous") << name;
    }
    // A failure never asks the file manager to show anything.
    EXPECT_TRUE(shown_.empty());
}

// The manifest binds nothing but its four fields: its seal binds the file and
// its place in time, so neither an older manifest nor another file passes.
TEST_F(UpdateFlow, ReplayedAndSwappedUpdatesAreRefusedAndNothingIsSaved) {
    Serve(fs::path("files") / "old.exe", "old build");
    Serve(fs::path("files") / "new.exe", "swapped build");
    // Sequence 20 is accepted first; the version is the same, so the check returns.
    Publish({FileAddress("a.exe"), "v1.0.0", "当前版本", "假"}, "current build", 20);
    EXPECT_EQ(Check({}), -1);
    const struct {
        const char* name;
        common::TextArray fields;
        const char* signedFile;
        std::uint64_t sequence;
        std::vector<Text> told;
    } cases[] = {
        {"an older manifest, replayed", {FileAddress("old.exe"), "v0.9.0", "n", "真"}, "old build", 19,
         {"网络不稳定，请稍后再试！"}},
        {"another file than the one sealed", {FileAddress("new.exe"), "v2.0.0", "n", "真"}, "new build", 21,
         {"发现新版！v2.0.0\r\n\r\nn\r\n", "下载的文件与发布的新版本不符，已丢弃，请稍后再试！"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The replay carries sequence 19, below the 20 already seen, and is refused before any
        // prompt; the swap is signed for "new build" while new.exe serves other bytes, so it is
        // refused only after download.
        Publish(c.fields, c.signedFile, c.sequence);
        EXPECT_EQ(Check({platform::kIdOk, platform::kIdOk}), 0);
        std::vector<Text> told;
        for (const auto& box : TakeShownMessageBoxes()) told.push_back(box.text);
        EXPECT_EQ(told, c.told);
        EXPECT_TRUE(fs::is_empty(desktop_));
    }
    // The same publication again, at the next start, is as good as the first time.
    Publish({FileAddress("a.exe"), "v1.0.0", "当前版本", "假"}, "current build", 21);
    // Checking twice in a row with sequence 21 returns both times, so a sequence once accepted
    // passes again.
    EXPECT_EQ(Check({}), -1);
    EXPECT_EQ(Check({}), -1);
}

// An update server that trickles or never stops holds up the start no longer,
// and takes no more memory, than the limits give.
TEST_F(UpdateFlow, AManifestThatTricklesOrNeverEndsIsGivenUp) {
    for (const char* path : {"/slow", "/endless"}) {
        SCOPED_TRACE(path);
        UpdateChannel channel = Channel(host_ + path);
        // Limits the 2-second budget for a server that trickles or never ends its reply.
        channel.limits.timeLimit = std::chrono::seconds(2);
        EXPECT_EQ(Check({platform::kIdOk}, channel), 0);
        const auto boxes = TakeShownMessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, Text("网络不稳定，请稍后再试！"));
    }
}

}  // namespace
}  // namespace tallowin::update
