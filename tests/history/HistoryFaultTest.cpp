// SPDX-License-Identifier: GPL-3.0-or-later
// What the store survives, each on a real file: damage, a newer version, a
// full disk, two writers at once and a kill in the middle of a run.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "history/SqliteStore.h"
#include "history/Schema.h"
#include "SimilarFinding.h"
#include "testing/TempDir.h"

namespace tallowin::history {
namespace {

using check::FoundPage;
using check::SegmentFinding;
using check::SegmentState;
using common::Text;
using test_servers::TempDir;
namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The files of the folder whose names start with `prefix`.
std::vector<std::string> FilesStartingWith(const fs::path& folder, const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix)) names.push_back(entry.path().string());
    }
    return names;
}

using samples::Similar;

// A store file holding one finished check of `segments` segments, closed.
std::int64_t MakeStore(const std::string& path, int segments) {
    std::unique_ptr<SqliteStore> store = SqliteStore::Open(path).store;
    if (!store) return 0;
    std::vector<SegmentFinding> findings;
    for (int i = 1; i <= segments; ++i) findings.push_back(Similar(i, "第" + std::to_string(i) + "段" + std::string(60, 'x')));
    const Result<CheckId> id = store->BeginCheck({"article", "h", "", 1}, findings);
    if (!id || !store->FinishCheck(*id, CheckState::Finished, 2)) return 0;
    return *id;
}

// The store answers and keeps a new check.
void ExpectWorks(SqliteStore& store) {
    const Result<CheckId> id = store.BeginCheck({"new", "h", "", 3}, {Similar(1, "新")});
    ASSERT_TRUE(id) << id.Error().detail;
    const Result<StoredCheck> stored = store.LoadCheck(*id);
    ASSERT_TRUE(stored) << stored.Error().detail;
    EXPECT_EQ(stored->findings.size(), 1U);
}

TEST(HistoryFaults, ADamagedFileIsSetAsideAndANewOneStarted) {
    struct Case {
        const char* name;
        std::size_t from;  // bytes of a sound store overwritten from here; 0: the file is text
        std::size_t count;
        const char* sql = nullptr;  // run on a sound store instead
    };
    const Case cases[] = {
        {"not a database", 0, 0},
        {"schema page overwritten", 100, 3000},  // the header's magic stays, page 1's tree goes
        {"a negative schema version", 0, 0, "PRAGMA user_version=-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string db = dir / "history.sqlite3";
        std::string bytes;
        if (c.sql != nullptr) {
            ASSERT_NE(MakeStore(db, 3), 0);
            sqlite3* raw = nullptr;
            ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(raw, c.sql, nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(raw);
            bytes = ReadAll(db);
        } else if (c.from == 0) {
            for (int i = 0; i < 200; ++i) bytes += "这不是数据库，只是一个文本文件。\n";
        } else {
            ASSERT_NE(MakeStore(db, 3), 0);
            bytes = ReadAll(db);
            ASSERT_GT(bytes.size(), c.from + c.count);
            for (std::size_t i = c.from; i < c.from + c.count; ++i) bytes[i] = static_cast<char>(0xA5);
        }
        WriteAll(db, bytes);

        auto [store, error] = SqliteStore::Open(db);
        ASSERT_TRUE(store) << error.detail;
        EXPECT_EQ(error.kind, ErrorKind::Damaged);
        EXPECT_FALSE(error.message.empty());
        const std::vector<std::string> aside = FilesStartingWith(dir.Path(), "history.sqlite3.damaged-");
        ASSERT_EQ(aside.size(), 1U);
        EXPECT_NE(error.detail.find(aside[0]), std::string::npos) << error.detail;
        EXPECT_EQ(ReadAll(aside[0]), bytes);  // kept as it was
        EXPECT_TRUE(store->ListChecks()->empty());
        ExpectWorks(*store);
    }
}

TEST(HistoryFaults, TheFilesAreTheUsersAloneWhateverTheUmask) {
    TempDir dir;
    const std::string db = dir / "history.sqlite3";
    const mode_t old = ::umask(022);
    const std::int64_t id = MakeStore(db, 1);
    ::umask(old);
    ASSERT_NE(id, 0);
    const SqliteStore::Opened opened = SqliteStore::Open(db);  // holds the -wal and -shm open
    ASSERT_TRUE(opened.store);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        struct stat info {};
        ASSERT_EQ(::stat((db + suffix).c_str(), &info), 0) << suffix;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << suffix;
    }
}

TEST(HistoryFaults, DamageFoundWhileWorkingIsSetAsideAtTheNextOpen) {
    TempDir dir;
    const std::string db = dir / "history.sqlite3";
    const std::int64_t id = MakeStore(db, 400);
    ASSERT_NE(id, 0);
    std::string bytes = ReadAll(db);
    const std::size_t page = 4096;
    ASSERT_GT(bytes.size(), 6 * page);
    // Pages in the second half of the file: the findings' and pages' trees,
    // past the schema, which spans several pages near the start.
    for (std::size_t i = bytes.size() / 2 / page * page; i < bytes.size() - page; ++i)
        bytes[i] = static_cast<char>(i * 7);
    WriteAll(db, bytes);

    {
        auto [store, error] = SqliteStore::Open(db);
        ASSERT_TRUE(store);  // the header and the schema are sound
        EXPECT_FALSE(error);
        const Result<StoredCheck> loaded = store->LoadCheck(id);
        EXPECT_FALSE(loaded);
        EXPECT_FALSE(loaded.Error().message.empty());
    }
    auto [store, error] = SqliteStore::Open(db);
    ASSERT_TRUE(store);
    EXPECT_EQ(error.kind, ErrorKind::Damaged);
    EXPECT_EQ(FilesStartingWith(dir.Path(), "history.sqlite3.damaged-").size(), 1U);
    ExpectWorks(*store);
    // Reopened once more: sound, nothing set aside again.
    store.reset();
    SqliteStore::Opened again = SqliteStore::Open(db);
    ASSERT_TRUE(again.store);
    EXPECT_FALSE(again.notice) << again.notice.detail;
}

TEST(HistoryFaults, ANewerVersionsFileIsRefusedAndNeverWritten) {
    TempDir dir;
    const std::string db = dir / "history.sqlite3";
    ASSERT_NE(MakeStore(db, 2), 0);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
    const std::string bump = "PRAGMA user_version=" + std::to_string(kSchemaVersion + 1);
    ASSERT_EQ(sqlite3_exec(raw, bump.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    const std::string before = ReadAll(db);

    for (int attempt = 0; attempt < 2; ++attempt) {
        const SqliteStore::Opened opened = SqliteStore::Open(db);
        EXPECT_FALSE(opened.store);
        EXPECT_EQ(opened.notice.kind, ErrorKind::NewerVersion);
        EXPECT_FALSE(opened.notice.message.empty());
    }
    EXPECT_EQ(ReadAll(db), before);
    EXPECT_TRUE(FilesStartingWith(dir.Path(), "history.sqlite3.damaged").empty());
}

TEST(HistoryFaults, AFolderThatCannotHoldTheFileIsReported) {
    TempDir dir;
    WriteAll(dir / "file", "x");
    const SqliteStore::Opened opened = SqliteStore::Open(dir / "file/history.sqlite3");
    EXPECT_FALSE(opened.store);
    EXPECT_EQ(opened.notice.kind, ErrorKind::Unavailable);
    EXPECT_FALSE(opened.notice.message.empty());
}

// In a child process, makes `folder` a real small file system: a 1 MB tmpfs
// in a mount namespace of its own, or, where namespaces are not allowed, a
// 1 MB limit on the size of any file the process writes. Either way the
// kernel fails the writes. The name of the mechanism, or empty.
std::string ShrinkDisk(const std::string& folder) {
    constexpr rlim_t kSize = rlim_t{1024} * 1024;
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
        const auto write = [](const char* file, const std::string& text) {
            std::ofstream out(file);
            out << text;
            return static_cast<bool>(out.flush());
        };
        if (write("/proc/self/setgroups", "deny") && write("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
            write("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1") &&
            mount("none", folder.c_str(), "tmpfs", 0, "size=1m") == 0) {
            return "tmpfs";
        }
    }
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
    const rlimit limit{kSize, kSize};
    return setrlimit(RLIMIT_FSIZE, &limit) == 0 ? "file size limit" : "";
}

TEST(HistoryFaults, AFullDiskFailsTheWritesWhileTheRunGoesOn) {
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        std::ostringstream out;
        const std::string mechanism = ShrinkDisk(dir.Path().string());
        auto [store, error] = SqliteStore::Open(dir / "history.sqlite3");
        int saved = 0;
        int failed = 0;
        ErrorKind kind = ErrorKind::None;
        bool messaged = false;
        if (store) {
            std::vector<SegmentFinding> segments(5000);
            for (int i = 0; i < 5000; ++i) segments[static_cast<std::size_t>(i)] = Similar(i + 1, "s" + std::to_string(i));
            const Result<CheckId> id = store->BeginCheck({"article", "h", "", 1}, {});
            // The run goes on past the first failure, as a check run would.
            for (int i = 0; id && i < 5000 && failed < 20; ++i) {
                const Result<void> done = store->SaveFinding(*id, segments[static_cast<std::size_t>(i)]);
                if (done) {
                    if (failed == 0) ++saved;
                } else {
                    ++failed;
                    kind = done.Error().kind;
                    messaged = !done.Error().message.empty();
                }
            }
            int kept = -1;
            if (id) {
                if (const Result<StoredCheck> stored = store->LoadCheck(*id)) kept = static_cast<int>(stored->findings.size());
            }
            out << mechanism << "|" << saved << " " << failed << " " << static_cast<int>(kind) << " " << messaged
                << " " << kept;
        } else {
            out << mechanism << "|open failed: " << error.detail;
        }
        const std::string text = out.str();
        const ssize_t written = write(report[1], text.data(), text.size());
        _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    close(report[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n = 0; (n = read(report[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    close(report[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    const std::size_t bar = text.find('|');
    ASSERT_NE(bar, std::string::npos) << text;
    ASSERT_FALSE(text.substr(0, bar).empty()) << "no way to shrink the disk here";
    RecordProperty("mechanism", text.substr(0, bar));
    std::istringstream figures(text.substr(bar + 1));
    int saved = 0, failed = 0, kind = 0, messaged = 0, kept = 0;
    ASSERT_TRUE(figures >> saved >> failed >> kind >> messaged >> kept) << text;
    EXPECT_GT(saved, 10) << text;       // it held findings until the disk was full
    EXPECT_EQ(failed, 20) << text;      // then every write failed, none crashed
    EXPECT_EQ(kind, static_cast<int>(ErrorKind::NotSaved)) << text;
    EXPECT_EQ(messaged, 1) << text;
    EXPECT_GE(kept, saved) << text;     // and what was committed is still there
}

// A writer process with its standard output in a pipe.
struct Writer {
    pid_t pid = -1;
    FILE* out = nullptr;
};

Writer StartWriter(const std::string& db, const std::string& tag, int count) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        const std::string n = std::to_string(count);
        execl(HISTORY_WRITER, HISTORY_WRITER, db.c_str(), tag.c_str(), n.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    return {pid, fdopen(fds[0], "r")};
}

// Reads "saved N" lines until `until` (or the end); the last N read.
int ReadSaved(FILE* out, int until, std::int64_t* checkId = nullptr) {
    int last = 0;
    char line[64];
    while (last < until && std::fgets(line, sizeof line, out) != nullptr) {
        long long value = 0;
        if (std::sscanf(line, "saved %lld", &value) == 1) last = static_cast<int>(value);
        else if (checkId != nullptr && std::sscanf(line, "check %lld", &value) == 1) *checkId = value;
    }
    return last;
}

TEST(HistoryFaults, TwoInstancesWritingAtOnceKeepBothChecks) {
    TempDir dir;
    const std::string db = dir / "history.sqlite3";
    constexpr int kCount = 300;
    Writer a = StartWriter(db, "甲", kCount);
    Writer b = StartWriter(db, "乙", kCount);
    ASSERT_TRUE(a.out && b.out);
    EXPECT_EQ(ReadSaved(a.out, kCount), kCount);
    EXPECT_EQ(ReadSaved(b.out, kCount), kCount);
    for (Writer* w : {&a, &b}) {
        int status = 0;
        waitpid(w->pid, &status, 0);
        std::fclose(w->out);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::unique_ptr<SqliteStore> store = SqliteStore::Open(db).store;
    ASSERT_TRUE(store);
    const std::vector<CheckInfo> checks = *store->ListChecks();
    ASSERT_EQ(checks.size(), 2U);
    for (const CheckInfo& info : checks) {
        EXPECT_EQ(info.state, CheckState::Finished);
        EXPECT_EQ(info.figures.read, kCount);
        EXPECT_EQ(info.figures.flagged, kCount / 2);
    }
}

// Two windows started together on a machine with no history yet: both
// open the new file, whichever switches it to WAL first.
TEST(HistoryFaults, TwoInstancesCreatingTheFileAtOnceBothOpenIt) {
    constexpr int kRounds = 30;
    for (int round = 0; round < kRounds; ++round) {
        TempDir dir;
        const std::string db = dir / "history.sqlite3";
        Writer a = StartWriter(db, "甲", 2);
        Writer b = StartWriter(db, "乙", 2);
        ASSERT_TRUE(a.out && b.out);
        for (Writer* w : {&a, &b}) {
            const int saved = ReadSaved(w->out, 2);
            int status = 0;
            waitpid(w->pid, &status, 0);
            std::fclose(w->out);
            ASSERT_EQ(saved, 2) << "round " << round;
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }
    }
}

TEST(HistoryFaults, AKilledRunKeepsEveryCommittedFinding) {
    TempDir dir;
    const std::string db = dir / "history.sqlite3";
    Writer w = StartWriter(db, "段", 20'000);  // killed long before it ends
    ASSERT_TRUE(w.out);
    std::int64_t id = 0;
    ReadSaved(w.out, 150, &id);
    {
        // While it runs, its check is no unfinished one to offer.
        std::unique_ptr<SqliteStore> watcher = SqliteStore::Open(db).store;
        ASSERT_TRUE(watcher);
        EXPECT_EQ(*watcher->FindUnfinished(), std::nullopt);
    }
    ASSERT_EQ(kill(w.pid, SIGKILL), 0);
    // Whatever it printed before it died was committed before it printed.
    const int last = std::max(150, ReadSaved(w.out, 20'000));
    std::fclose(w.out);
    int status = 0;
    waitpid(w.pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    auto [store, error] = SqliteStore::Open(db);
    ASSERT_TRUE(store) << error.detail;
    EXPECT_FALSE(error);
    ASSERT_NE(id, 0);
    EXPECT_EQ(*store->FindUnfinished(), id);
    const Result<StoredCheck> stored = store->LoadCheck(id);
    ASSERT_TRUE(stored);
    ASSERT_GE(stored->findings.size(), static_cast<std::size_t>(last));
    for (int n = 1; n <= last; ++n) {
        const SegmentFinding& f = stored->findings[static_cast<std::size_t>(n - 1)];
        ASSERT_EQ(f.number, n);
        ASSERT_NE(f.state, SegmentState::Unchecked) << "finding " << n << " of " << last << " lost";
        ASSERT_EQ(f.similarPages.size(), n % 2 == 0 ? 1U : 0U) << "finding " << n;
    }
    EXPECT_GE(stored->info.figures.read, last);
}

}  // namespace
}  // namespace tallowin::history
