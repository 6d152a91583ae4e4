// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/HistoryStore.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "testing/TempDir.h"

namespace tallowin::history {
namespace {

using check::FailReason;
using check::FoundPage;
using check::SegmentFinding;
using check::SegmentState;
using test_servers::TempDir;

constexpr std::int64_t kDay = 24LL * 60 * 60 * 1000;
constexpr std::int64_t kT0 = 1'800'000'000'000;  // a fixed "now"

SegmentFinding Unchecked(int number, const Text& text) {
    SegmentFinding finding;
    finding.number = number;
    finding.text = text;
    return finding;
}

SegmentFinding Read(int number, const Text& text, int pages, std::int64_t at) {
    SegmentFinding finding = Unchecked(number, text);
    finding.searchedAt = at;
    finding.pageAddress = "https://www.baidu.com/s?wd=" + text;
    finding.state = pages > 0 ? SegmentState::Similar : SegmentState::Original;
    for (int i = 0; i < pages; ++i) {
        const Text n(std::to_string(i));
        finding.similarPages.push_back(
            FoundPage{"http://www.baidu.com/link?url=" + n, "https://站点.example/" + n, "相似的标题" + n, true, i == 1});
    }
    return finding;
}

void ExpectSame(const SegmentFinding& got, const SegmentFinding& want) {
    SCOPED_TRACE(want.number);
    EXPECT_EQ(got.number, want.number);
    EXPECT_EQ(got.text, want.text);
    EXPECT_EQ(got.state, want.state);
    EXPECT_EQ(got.reason, want.reason);
    EXPECT_EQ(got.searchedAt, want.searchedAt);
    EXPECT_EQ(got.reused, want.reused);
    EXPECT_EQ(got.pageAddress, want.pageAddress);
    ASSERT_EQ(got.similarPages.size(), want.similarPages.size());
    for (std::size_t i = 0; i < got.similarPages.size(); ++i) {
        EXPECT_EQ(got.similarPages[i].address, want.similarPages[i].address);
        EXPECT_EQ(got.similarPages[i].url, want.similarPages[i].url);
        EXPECT_EQ(got.similarPages[i].title, want.similarPages[i].title);
        EXPECT_EQ(got.similarPages[i].similar, want.similarPages[i].similar);
        EXPECT_EQ(got.similarPages[i].excluded, want.similarPages[i].excluded);
    }
}

class HistoryStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.Path().empty());
        store_ = HistoryStore::Open(Db(), error_);
        ASSERT_TRUE(store_) << error_.detail;
        ASSERT_FALSE(error_);
    }
    std::string Db() const { return dir_ / "data/tallowin/history.sqlite3"; }

    TempDir dir_;
    StoreError error_;
    std::unique_ptr<HistoryStore> store_;
};

TEST_F(HistoryStoreTest, KeepsACheckAsTheRunSavesIt) {
    // Article as written: blanks, line breaks, a byte that is no GBK character.
    const Text article = "第一段 文字，\r\n第二段\xA1\xA1文字。\x80";
    std::vector<SegmentFinding> findings = {Unchecked(1, "第一段文字，"), Unchecked(2, "第二段文字。"),
                                            Unchecked(3, "\x80")};
    findings[1] = Read(2, "第二段文字。", 0, kT0 - 3 * kDay);
    findings[1].reused = true;
    const auto id = store_->BeginCheck(article, "www.baidu.com", "/home/u/稿件.txt", kT0, findings);
    ASSERT_TRUE(id) << store_->LastError().detail;
    EXPECT_EQ(store_->FindUnfinished(), std::nullopt);  // still running, in this live process

    findings[0] = Read(1, "第一段文字，", 3, kT0 + 1000);
    ASSERT_TRUE(store_->SaveFinding(*id, findings[0]));
    findings[2].state = SegmentState::Failed;
    findings[2].reason = FailReason::RobotCheck;
    ASSERT_TRUE(store_->SaveFinding(*id, findings[2]));

    // A second store on the file sees each finding once committed (another
    // instance, or this one after a crash).
    StoreError error;
    auto other = HistoryStore::Open(Db(), error);
    ASSERT_TRUE(other);
    std::optional<StoredCheck> stored = other->LoadCheck(*id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->article, article);
    EXPECT_EQ(stored->info.state, CheckState::Running);
    EXPECT_EQ(stored->info.startedAt, kT0);
    EXPECT_EQ(stored->info.engineHost, Text("www.baidu.com"));
    EXPECT_EQ(stored->info.source, Text("/home/u/稿件.txt"));
    ASSERT_EQ(stored->findings.size(), 3U);
    for (std::size_t i = 0; i < 3; ++i) ExpectSame(stored->findings[i], findings[i]);

    ASSERT_TRUE(store_->FinishCheck(*id, CheckState::Finished, kT0 + 5000));
    EXPECT_EQ(store_->FindUnfinished(), std::nullopt);
    const std::vector<CheckInfo> list = other->ListChecks();
    ASSERT_EQ(list.size(), 1U);
    EXPECT_EQ(list[0].state, CheckState::Finished);
    EXPECT_EQ(list[0].endedAt, kT0 + 5000);
    EXPECT_EQ(list[0].firstWords, Text("第一段文字，第二段文字。"));  // a lone lead byte at the end goes, as in cutting
    // Two read, one of them with similar pages (one of three on an excluded site).
    EXPECT_EQ(list[0].figures.segments, 3);
    EXPECT_EQ(list[0].figures.read, 2);
    EXPECT_EQ(list[0].figures.flagged, 1);
    EXPECT_EQ(list[0].figures.similarPages, 2);
    EXPECT_EQ(list[0].Originality(), 50);
}

TEST_F(HistoryStoreTest, ListsNewestFirstWithTheirFigures) {
    const std::vector<SegmentFinding> none;
    const auto first = store_->BeginCheck("旧的文章", "h", "", kT0, {Unchecked(1, "旧的文章")});
    const auto second = store_->BeginCheck(Text(std::string(100, 'a')), "h", "", kT0 + 1, none);
    ASSERT_TRUE(first && second);
    const std::vector<CheckInfo> list = store_->ListChecks();
    ASSERT_EQ(list.size(), 2U);
    EXPECT_EQ(list[0].id, *second);
    EXPECT_EQ(list[0].firstWords, Text(std::string(kFirstWordsLength, 'a')));
    EXPECT_EQ(list[0].Originality(), std::nullopt);  // nothing read
    EXPECT_EQ(list[1].id, *first);
    EXPECT_EQ(list[1].figures.segments, 1);
}

TEST_F(HistoryStoreTest, DeletesOneOrAll) {
    const auto a = store_->BeginCheck("甲", "h", "", kT0, {Read(1, "甲", 2, kT0)});
    const auto b = store_->BeginCheck("乙", "h", "", kT0 + 1, {Read(1, "乙", 1, kT0)});
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(store_->DeleteCheck(*a));
    EXPECT_FALSE(store_->LoadCheck(*a));
    EXPECT_EQ(store_->LastError().kind, ErrorKind::NotFound);
    EXPECT_FALSE(store_->FreshestFinding("甲", 0, "h"));  // its findings and pages went with it
    EXPECT_FALSE(store_->DeleteCheck(*a));
    EXPECT_EQ(store_->LastError().kind, ErrorKind::NotFound);
    ASSERT_TRUE(store_->LoadCheck(*b));
    ASSERT_TRUE(store_->DeleteAll());
    EXPECT_TRUE(store_->ListChecks().empty());
    EXPECT_FALSE(store_->LastError());
}

TEST_F(HistoryStoreTest, FindsTheFreshestReadFindingOfTheSameText) {
    const Text text = "同一段文字";
    ASSERT_TRUE(store_->BeginCheck("甲", "h", "", kT0 - 10 * kDay, {Read(1, text, 1, kT0 - 10 * kDay)}));
    ASSERT_TRUE(store_->BeginCheck("乙", "h", "", kT0 - 2 * kDay, {Read(4, text, 2, kT0 - 2 * kDay)}));
    SegmentFinding failed = Unchecked(1, text);
    failed.state = SegmentState::Failed;
    failed.reason = FailReason::Timeout;
    failed.searchedAt = kT0 - kDay;
    ASSERT_TRUE(store_->BeginCheck("丙", "h", "", kT0 - kDay, {failed, Unchecked(2, "别的文字")}));

    // The same text read on another engine, the newest of all.
    ASSERT_TRUE(store_->BeginCheck("丁", "other.example", "", kT0, {Read(1, text, 5, kT0)}));
    struct Case {
        Text segment;
        std::int64_t notBefore;
        Text host;
        int pages;  // -1: nothing found
    };
    const Case cases[] = {
        {text, kT0 - 7 * kDay, "h", 2},     // the newer read one; the failed one never counts
        {text, kT0 - 30 * kDay, "h", 2},    // still the newest
        {text, kT0 - 7 * kDay, "h:443", 2}, // a port is the same engine
        {text, kT0 - 7 * kDay, "H:443", 2}, // and so is its host in capitals
        {text, kT0 - kDay, "h", -1},        // only the failed one is that young
        {"同一段文", 0, "h", -1},           // a prefix is another text
        {"别的文字", 0, "h", -1},           // never read
        {text, kT0 - 30 * kDay, "nowhere.example", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segment);
        const std::optional<SegmentFinding> found = store_->FreshestFinding(c.segment, c.notBefore, c.host);
        EXPECT_FALSE(store_->LastError()) << store_->LastError().detail;
        if (c.pages < 0) {
            EXPECT_FALSE(found);
        } else {
            ASSERT_TRUE(found);
            EXPECT_EQ(static_cast<int>(found->similarPages.size()), c.pages);
            EXPECT_EQ(found->number, 4);
            EXPECT_EQ(found->searchedAt, kT0 - 2 * kDay);
        }
    }
}

TEST_F(HistoryStoreTest, FindsTheLastCheckOfASource) {
    ASSERT_TRUE(store_->BeginCheck("一", "h", "a.txt", kT0, {}));
    const auto latest = store_->BeginCheck("二", "h", "a.txt", kT0 + 1, {});
    ASSERT_TRUE(store_->BeginCheck("三", "h", "b.txt", kT0 + 2, {}));
    EXPECT_EQ(store_->LatestCheckOf("a.txt", "h"), latest);
    EXPECT_EQ(store_->LatestCheckOf("a.txt", "h:8443"), latest);
    EXPECT_EQ(store_->LatestCheckOf("a.txt", "other"), std::nullopt);
    EXPECT_EQ(store_->LatestCheckOf("c.txt", "h"), std::nullopt);
}

TEST_F(HistoryStoreTest, ASaveForACheckNotInTheStoreIsRefused) {
    EXPECT_FALSE(store_->SaveFinding(12345, Read(1, "文字", 0, kT0)));
    EXPECT_EQ(store_->LastError().kind, ErrorKind::NotFound);
    EXPECT_FALSE(store_->FinishCheck(12345, CheckState::Stopped, kT0));
    EXPECT_EQ(store_->LastError().kind, ErrorKind::NotFound);
}

// A check a process left running when it ended is offered; once taken over
// by this live process it is not, and it runs again.
TEST_F(HistoryStoreTest, AResumedCheckIsNoLongerUnfinished) {
    // The store of this process has begun a check already: the child's must
    // still be told apart.
    ASSERT_TRUE(store_->BeginCheck("本进程的", "h", "", kT0, {}));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        StoreError error;
        auto store = HistoryStore::Open(Db(), error);
        const auto id = store ? store->BeginCheck("被中断的", "h", "", kT0 + 1, {Unchecked(1, "被中断的")})
                              : std::nullopt;
        _exit(id ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const std::optional<std::int64_t> cut = store_->FindUnfinished();
    ASSERT_TRUE(cut);
    ASSERT_TRUE(store_->FinishCheck(*cut, CheckState::Stopped, kT0 + 2));
    ASSERT_TRUE(store_->ResumeCheck(*cut));
    EXPECT_EQ(store_->FindUnfinished(), std::nullopt);
    const std::optional<StoredCheck> resumed = store_->LoadCheck(*cut);
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->article, Text("被中断的"));
    EXPECT_EQ(resumed->info.state, CheckState::Running);
    EXPECT_EQ(resumed->info.endedAt, 0);

    EXPECT_FALSE(store_->ResumeCheck(*cut + 100));
    EXPECT_EQ(store_->LastError().kind, ErrorKind::NotFound);
}

TEST(HistoryPath, FollowsXdgDataHome) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string keep = saved != nullptr ? saved : "";
    const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    setenv("XDG_DATA_HOME", "/data/u", 1);
    EXPECT_EQ(DefaultHistoryPath(), "/data/u/tallowin/history.sqlite3");
    setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored, as the XDG rules say
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(DefaultHistoryPath(), "/home/u/.local/share/tallowin/history.sqlite3");
    setenv("HOME", home.c_str(), 1);
    if (saved != nullptr) setenv("XDG_DATA_HOME", keep.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace tallowin::history
