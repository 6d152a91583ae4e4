// SPDX-License-Identifier: GPL-3.0-or-later
// What any store of the history must do, run over the SQLite file and over a
// real PostgreSQL server; then what only the SQLite file does.
#include "history/SqliteStore.h"

#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <tuple>

#include "check/Segmentation.h"
#include "common/U8.h"
#include "history/PgStore.h"
#include "history/Schema.h"
#include "sources/Normalise.h"
#include "sources/Verdict.h"
#include "support/CodePages.h"
#include "testing/Postgres.h"
#include "testing/TempDir.h"

namespace tallowin::history {
namespace {

using check::FailReason;
using check::FoundPage;
using check::SegmentFinding;
using check::SegmentState;
using common::Text;
using common::U8;
using test_servers::Postgres;
using test_servers::TempDir;

// The bytes of a narrow literal (GBK) as SQL's hexadecimal blob digits.
std::string Hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char b : bytes) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

constexpr std::int64_t kDay = 24LL * 60 * 60 * 1000;
constexpr std::int64_t kT0 = 1'800'000'000'000;  // a fixed "now"

SegmentFinding Unchecked(int number, const Text& text) {
    SegmentFinding finding;
    finding.number = number;
    finding.text = text;
    return finding;
}

// A finding of one engine's search at `host`, as the run makes it.
SegmentFinding Read(int number, const Text& text, int pages, std::int64_t at, const std::string& engine = "baidu",
                    const std::string& host = "h") {
    SegmentFinding finding = Unchecked(number, text);
    finding.searchedAt = at;
    finding.pageAddress = "https://www.baidu.com/s?wd=" + text;
    finding.state = pages > 0 ? SegmentState::Similar : SegmentState::Original;
    for (int i = 0; i < pages; ++i) {
        const Text n(engine + std::to_string(i));
        finding.similarPages.push_back(FoundPage{"http://www.baidu.com/link?url=" + n, "https://站点.example/" + n,
                                                 "相似的标题" + n, true, i == 1, engine});
    }
    finding.searches.push_back({engine, host, finding.state, FailReason::None, finding.pageAddress, at, false});
    check::CombineSearches(finding);
    return finding;
}

// The finding's search by `engine` and that engine's pages put into `finding`.
SegmentFinding With(SegmentFinding finding, const SegmentFinding& search) {
    check::AddSearch(finding, search);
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
        EXPECT_EQ(got.similarPages[i].engine, want.similarPages[i].engine);
    }
    ASSERT_EQ(got.searches.size(), want.searches.size());
    for (std::size_t i = 0; i < got.searches.size(); ++i) {
        const check::EngineSearch& a = got.searches[i];
        const check::EngineSearch& b = want.searches[i];
        EXPECT_EQ(a.engine, b.engine);
        EXPECT_EQ(a.host, EngineOf(b.host));  // kept as a check's engine: no port
        EXPECT_EQ(a.state, b.state);
        EXPECT_EQ(a.reason, b.reason);
        EXPECT_EQ(a.pageAddress, b.pageAddress);
        EXPECT_EQ(a.searchedAt, b.searchedAt);
        EXPECT_EQ(a.reused, b.reused);
    }
}

// One store's place per test: a file in a folder of its own.
class SqlitePlace {
public:
    std::unique_ptr<Store> Open() {
        SqliteStore::Opened opened = SqliteStore::Open(dir_ / "data/tallowin/history.sqlite3");
        EXPECT_FALSE(opened.notice) << opened.notice.detail;
        return std::move(opened.store);
    }

private:
    TempDir dir_;
};

// A database of its own on the binary's server.
class PgPlace {
public:
    std::unique_ptr<Store> Open() {
        PgStore::Opened opened = PgStore::Open(Postgres::Shared().Url(database_), {});
        EXPECT_FALSE(opened.notice) << opened.notice.detail;
        return std::move(opened.store);
    }

private:
    std::string database_ = Postgres::Shared().NewDatabase();
};

template <typename Place>
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        store_ = place_.Open();
        ASSERT_TRUE(store_);
    }
    // A check begun on engine `host` at `at`, its id (0 when it failed).
    CheckId Begin(const std::string& article, const std::string& host, const std::string& source,
                  std::int64_t at, const std::vector<SegmentFinding>& findings) {
        const Result<CheckId> id = store_->BeginCheck({article, host, source, at}, findings);
        EXPECT_TRUE(id) << id.Error().detail;
        return id ? *id : 0;
    }
    // Another store on the same place: another instance, or this one after a crash.
    std::unique_ptr<Store> Other() { return place_.Open(); }

    Place place_;
    std::unique_ptr<Store> store_;
};

struct PlaceNames {
    template <typename Place>
    static std::string GetName(int) {
        return std::is_same_v<Place, SqlitePlace> ? "Sqlite" : "Postgres";
    }
};

using Places = ::testing::Types<SqlitePlace, PgPlace>;
TYPED_TEST_SUITE(StoreTest, Places, PlaceNames);

TYPED_TEST(StoreTest, KeepsACheckAsTheRunSavesIt) {
    // Article as written: blanks, line breaks, an ideographic space, a character GBK lacks.
    const std::string article = U8(u8"第一段 文字，\r\n第二段\u3000文字。😀");
    std::vector<SegmentFinding> findings = {Unchecked(1, "第一段文字，"), Unchecked(2, "第二段文字。"),
                                            Unchecked(3, "?")};
    findings[1] = Read(2, "第二段文字。", 0, kT0 - 3 * kDay);
    findings[1].reused = true;
    const CheckId id = this->Begin(article, "www.baidu.com", U8(u8"/home/u/稿件.txt"), kT0, findings);
    ASSERT_NE(id, 0);
    EXPECT_EQ(*this->store_->FindUnfinished(), std::nullopt);  // still running, in this live process

    // Two engines: one page each of its own, and one both found.
    findings[0] = With(Read(1, "第一段文字，", 3, kT0 + 1000), Read(1, "第一段文字，", 1, kT0 + 1500, "weixin", "W:443"));
    findings[0].similarPages.back().url = findings[0].similarPages.front().url + "#top";
    ASSERT_TRUE(this->store_->SaveFinding(id, findings[0]));
    // A second look that failed where the first engine read nothing.
    findings[2] = Read(3, "?", 0, kT0 + 2000);
    check::SegmentFinding robot = Unchecked(3, "?");
    robot.searches.push_back({"weixin", "W", SegmentState::Failed, FailReason::RobotCheck, "https://w/antispider", 0, false});
    findings[2] = With(findings[2], robot);
    ASSERT_EQ(findings[2].state, SegmentState::Original);
    ASSERT_TRUE(this->store_->SaveFinding(id, findings[2]));

    // A second store on the file sees each finding once committed (another
    // instance, or this one after a crash).
    std::unique_ptr<Store> other = this->Other();
    ASSERT_TRUE(other);
    const Result<StoredCheck> stored = other->LoadCheck(id);
    ASSERT_TRUE(stored) << stored.Error().detail;
    EXPECT_EQ(stored->article, article);
    EXPECT_EQ(stored->info.state, CheckState::Running);
    EXPECT_EQ(stored->info.startedAt, kT0);
    EXPECT_EQ(stored->info.engineHost, "www.baidu.com");
    EXPECT_EQ(stored->info.source, U8(u8"/home/u/稿件.txt"));
    ASSERT_EQ(stored->findings.size(), 3U);
    for (std::size_t i = 0; i < 3; ++i) ExpectSame(stored->findings[i], findings[i]);

    ASSERT_TRUE(this->store_->FinishCheck(id, CheckState::Finished, kT0 + 5000));
    EXPECT_EQ(*this->store_->FindUnfinished(), std::nullopt);
    const Result<std::vector<CheckInfo>> list = other->ListChecks();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1U);
    const CheckInfo& info = list->front();
    EXPECT_EQ(info.state, CheckState::Finished);
    EXPECT_EQ(info.endedAt, kT0 + 5000);
    EXPECT_EQ(info.firstWords, U8(u8"第一段文字，第二段文字。😀"));
    // Three read, one of them with similar pages: of four, one on an excluded
    // site and one found by both engines.
    EXPECT_EQ(info.figures.segments, 3);
    EXPECT_EQ(info.figures.read, 3);
    EXPECT_EQ(info.figures.flagged, 1);
    EXPECT_EQ(info.figures.similarPages, 2);
    EXPECT_EQ(info.Originality(), 67);
}

TYPED_TEST(StoreTest, ListsNewestFirstWithTheirFigures) {
    const CheckId first = this->Begin(U8(u8"旧的文章"), "h", "", kT0, {Unchecked(1, "旧的文章")});
    const CheckId second = this->Begin(std::string(100, 'a'), "h", "", kT0 + 1, {});
    const Result<std::vector<CheckInfo>> list = this->store_->ListChecks();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2U);
    EXPECT_EQ((*list)[0].id, second);
    EXPECT_EQ((*list)[0].firstWords, std::string(kFirstWordsLength, 'a'));
    EXPECT_EQ((*list)[0].Originality(), std::nullopt);  // nothing read
    EXPECT_EQ((*list)[1].id, first);
    EXPECT_EQ((*list)[1].figures.segments, 1);
}

TYPED_TEST(StoreTest, DeletesOneOrAll) {
    const CheckId a = this->Begin(U8(u8"甲"), "h", "", kT0, {Read(1, "甲", 2, kT0)});
    const CheckId b = this->Begin(U8(u8"乙"), "h", "", kT0 + 1, {Read(1, "乙", 1, kT0)});
    ASSERT_TRUE(this->store_->DeleteCheck(a));
    EXPECT_EQ(this->store_->LoadCheck(a).Error().kind, ErrorKind::NotFound);
    EXPECT_EQ(*this->store_->FreshestFinding("甲", 0, "baidu", "h"), std::nullopt);  // its findings and pages went with it
    EXPECT_EQ(this->store_->DeleteCheck(a).Error().kind, ErrorKind::NotFound);
    ASSERT_TRUE(this->store_->LoadCheck(b));
    ASSERT_TRUE(this->store_->DeleteAll());
    EXPECT_TRUE(this->store_->ListChecks()->empty());
}

TYPED_TEST(StoreTest, FindsTheFreshestReadFindingOfTheSameText) {
    const Text text = "同一段文字";
    this->Begin("a", "h", "", kT0 - 10 * kDay, {Read(1, text, 1, kT0 - 10 * kDay)});
    const CheckId b = this->Begin("b", "h", "", kT0 - 2 * kDay, {Read(4, text, 2, kT0 - 2 * kDay)});
    SegmentFinding failed = Unchecked(1, text);
    failed.state = SegmentState::Failed;
    failed.reason = FailReason::Timeout;
    failed.searchedAt = kT0 - kDay;
    this->Begin("c", "h", "", kT0 - kDay, {failed, Unchecked(2, "别的文字")});

    // The same text read at another host, the newest of all; and by the
    // second engine of check b, a day later.
    this->Begin("d", "other.example", "", kT0, {Read(1, text, 5, kT0, "baidu", "other.example")});
    ASSERT_TRUE(this->store_->SaveFinding(b, With(Read(4, text, 2, kT0 - 2 * kDay), Read(4, text, 3, kT0 - kDay, "weixin"))));
    struct Case {
        Text segment;
        std::int64_t notBefore;
        std::string engine;
        std::string host;
        int pages;  // -1: nothing found
        std::int64_t searchedAt;
    };
    const Case cases[] = {
        {text, kT0 - 7 * kDay, "baidu", "h", 2, kT0 - 2 * kDay},      // the newer read one; the failed one never counts
        {text, kT0 - 30 * kDay, "baidu", "h", 2, kT0 - 2 * kDay},     // still the newest
        {text, kT0 - 7 * kDay, "baidu", "h:443", 2, kT0 - 2 * kDay},  // a port is the same host
        {text, kT0 - 7 * kDay, "baidu", "H:443", 2, kT0 - 2 * kDay},  // and so is its name in capitals
        {text, kT0 - 7 * kDay, "weixin", "h", 3, kT0 - kDay},         // each engine its own search and pages
        {text, kT0 - kDay, "baidu", "h", -1, 0},                      // only the failed one is that young
        {text, kT0 - 7 * kDay, "sogou", "h", -1, 0},                  // never asked there
        {"同一段文", 0, "baidu", "h", -1, 0},                         // a prefix is another text
        {"别的文字", 0, "baidu", "h", -1, 0},                         // never read
        {text, kT0 - 30 * kDay, "baidu", "nowhere.example", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine + "@" + c.host + " " + std::to_string(c.notBefore));
        const Result<std::optional<SegmentFinding>> found =
            this->store_->FreshestFinding(c.segment, c.notBefore, c.engine, c.host);
        ASSERT_TRUE(found) << found.Error().detail;
        if (c.pages < 0) {
            EXPECT_FALSE(*found);
        } else {
            ASSERT_TRUE(*found);
            EXPECT_EQ(static_cast<int>((*found)->similarPages.size()), c.pages);
            for (const FoundPage& page : (*found)->similarPages) EXPECT_EQ(page.engine, c.engine);
            ASSERT_EQ((*found)->searches.size(), 1U);
            EXPECT_EQ((*found)->searches[0].engine, c.engine);
            EXPECT_EQ((*found)->number, 4);
            EXPECT_EQ((*found)->searchedAt, c.searchedAt);
        }
    }
}

TYPED_TEST(StoreTest, FindsTheLastCheckOfASource) {
    const std::string a = U8(u8"/稿件/甲.txt");
    this->Begin("1", "h", a, kT0, {});
    const CheckId latest = this->Begin("2", "h", a, kT0 + 1, {});
    this->Begin("3", "h", "b.txt", kT0 + 2, {});
    EXPECT_EQ(*this->store_->LatestCheckOf(a, "h"), latest);
    EXPECT_EQ(*this->store_->LatestCheckOf(a, "h:8443"), latest);
    EXPECT_EQ(*this->store_->LatestCheckOf(a, "other"), std::nullopt);
    EXPECT_EQ(*this->store_->LatestCheckOf("c.txt", "h"), std::nullopt);
}

TYPED_TEST(StoreTest, ASaveForACheckNotInTheStoreIsRefused) {
    EXPECT_EQ(this->store_->SaveFinding(12345, Read(1, "文字", 0, kT0)).Error().kind, ErrorKind::NotFound);
    EXPECT_EQ(this->store_->FinishCheck(12345, CheckState::Stopped, kT0).Error().kind, ErrorKind::NotFound);
    EXPECT_EQ(this->store_->ResumeCheck(12345).Error().kind, ErrorKind::NotFound);
}

// The earlier version of an article is the check sharing the most segments
// with it, wherever its file was and whatever it was called.
TYPED_TEST(StoreTest, FindsTheCheckMostAlike) {
    const CheckId older = this->Begin("a", "h", "/u/a.txt", kT0,
                                      {Read(1, "甲", 0, kT0), Read(2, "乙", 1, kT0), Read(3, "丙", 0, kT0)});
    const CheckId newer =
        this->Begin("b", "h", "/v/b.txt", kT0 + 1, {Read(1, "甲", 0, kT0), Read(2, "乙", 0, kT0), Unchecked(3, "丁")});
    const CheckId elsewhere = this->Begin("c", "other.example", "", kT0 + 2,
                                          {Read(1, "甲", 0, kT0), Read(2, "乙", 0, kT0), Read(3, "丙", 0, kT0)});
    struct Case {
        std::vector<Text> texts;
        std::string host;
        int atLeast;
        CheckId expected;  // 0: none
    };
    const Case cases[] = {
        {{"甲", "乙", "丙", "戊"}, "h", 1, older},      // three shared beat two
        {{"甲", "乙"}, "h:443", 1, newer},              // as many: the newer
        {{"丁"}, "h", 1, newer},                        // a segment not read yet is the article's all the same
        {{"甲", "乙", "丙"}, "h", 4, 0},                // too few in common
        {{"戊", "甲乙"}, "h", 1, 0},                    // nothing in common
        {{}, "h", 1, 0},
        {{"甲", "乙", "丙"}, "other.example", 1, elsewhere},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host + " " + std::to_string(c.texts.size()) + " " + std::to_string(c.atLeast));
        const Result<std::optional<CheckId>> alike = this->store_->CheckMostAlike(c.texts, c.host, c.atLeast);
        ASSERT_TRUE(alike) << alike.Error().detail;
        EXPECT_EQ(alike->value_or(0), c.expected);
    }
}

// A check a process left running when it ended is offered; once taken over
// by this live process it is not, and it runs again.
TYPED_TEST(StoreTest, AResumedCheckIsNoLongerUnfinished) {
    // The store of this process has begun a check already: the child's must
    // still be told apart.
    this->Begin(U8(u8"本进程的"), "h", "", kT0, {});
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::unique_ptr<Store> store = this->Other();
        const bool begun = store && store->BeginCheck({U8(u8"被中断的"), "h", "", kT0 + 1}, {Unchecked(1, "被中断的")});
        _exit(begun ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const std::optional<CheckId> cut = *this->store_->FindUnfinished();
    ASSERT_TRUE(cut);
    ASSERT_TRUE(this->store_->FinishCheck(*cut, CheckState::Stopped, kT0 + 2));
    ASSERT_TRUE(this->store_->ResumeCheck(*cut));
    EXPECT_EQ(*this->store_->FindUnfinished(), std::nullopt);
    const Result<StoredCheck> resumed = this->store_->LoadCheck(*cut);
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->article, U8(u8"被中断的"));
    EXPECT_EQ(resumed->info.state, CheckState::Running);
    EXPECT_EQ(resumed->info.endedAt, 0);
}

// A file the first version wrote, its texts in GBK: opened, it is brought up
// to date once, its checks read as UTF-8 and found by their source as before.
TEST(SqliteStore, AFileOfTheFirstVersionIsBroughtUpToDate) {
    const TempDir dir;
    const std::string old = dir / "old.sqlite3";
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(old.c_str(), &raw), SQLITE_OK);
        std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
        ASSERT_EQ(sqlite3_exec(raw, kMigrations[0], nullptr, nullptr, nullptr), SQLITE_OK);
        // GBK bytes as the first version stored them (narrow literals are GBK).
        const std::string insert =
            "INSERT INTO checks (id, started_at, state, engine_host, engine, source, first_words, segments) "
            "VALUES (7, 1, 'finished', CAST('WWW.Baidu.com:443' AS BLOB), CAST('www.baidu.com' AS BLOB), "
            "x'" + Hex("/home/u/稿件.txt") + "', x'" + Hex("第一段文字") + "', 1);"
            "INSERT INTO articles VALUES (7, x'" + Hex("第一段\r\n文字") + "');"
            "INSERT INTO findings (check_id, number, text, state, reason, searched_at) "
            "VALUES (7, 1, x'" + Hex("第一段文字") + "', 'similar', '', 5);"
            "INSERT INTO pages VALUES (7, 1, 1, CAST('http://a/1' AS BLOB), x'', x'', 1, 0);"
            "PRAGMA user_version=1;";
        ASSERT_EQ(sqlite3_exec(raw, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
    }
    for (int open = 0; open < 2; ++open) {
        SqliteStore::Opened opened = SqliteStore::Open(old);
        ASSERT_TRUE(opened.store) << opened.notice.detail;
        EXPECT_FALSE(opened.notice);
        const Result<StoredCheck> stored = opened.store->LoadCheck(7);
        ASSERT_TRUE(stored) << stored.Error().detail;
        EXPECT_EQ(stored->article, U8(u8"第一段\r\n文字"));
        EXPECT_EQ(stored->info.source, U8(u8"/home/u/稿件.txt"));
        EXPECT_EQ(stored->info.firstWords, U8(u8"第一段文字"));
        EXPECT_EQ(stored->info.engineHost, "WWW.Baidu.com:443");
        ASSERT_EQ(stored->findings.size(), 1U);
        EXPECT_EQ(stored->findings[0].text, Text("第一段文字"));
        EXPECT_EQ(*opened.store->LatestCheckOf(U8(u8"/home/u/稿件.txt"), "www.baidu.com"), 7);
        // Whatever it kept, Baidu found.
        const std::optional<SegmentFinding> found = *opened.store->FreshestFinding("第一段文字", 0, "baidu", "www.baidu.com");
        ASSERT_TRUE(found);
        EXPECT_EQ(found->number, 1);
        EXPECT_EQ(found->state, SegmentState::Similar);
        ASSERT_EQ(found->similarPages.size(), 1U);
        EXPECT_EQ(found->similarPages[0].engine, "baidu");
        ASSERT_EQ(stored->findings[0].searches.size(), 1U);
        EXPECT_EQ(stored->findings[0].searches[0].searchedAt, 5);
        EXPECT_EQ(stored->findings[0].searches[0].state, SegmentState::Similar);
    }
}

// An article of three segments and the pages verified for it: one holds the
// first segment and runs on into the second, one shares nothing, one could not
// be read, one turned out to be on the user's own site.
struct VerifiedArticle {
    std::string article = U8(u8"今天早上我在河边散步，看见一群白鹭飞过水面。它们的翅膀在阳光下闪着银色的光芒，"
                             u8"回家以后我把这段经历写进了日记里留作纪念");
    std::vector<SegmentFinding> findings;
    sources::SourcesReport report;

    VerifiedArticle() {
        common::TextArray cut;
        check::SegmentArticle(support::DecodeArticleFile(article, support::ArticleEncoding::Utf8).text, 20, cut);
        for (std::size_t i = 0; i < cut.size(); ++i) {
            findings.push_back(Read(static_cast<int>(i) + 1, cut[i], i == 0 ? 1 : 0, kT0));
        }
        report.article = article;
        const sources::ArticleIndex index(sources::Normalise(article));
        report.articleChars = index.Article().Size();
        const auto add = [&](const std::string& url, const std::string& text, sources::FetchState state,
                             const std::string& reason = {}, std::vector<std::string> engines = {"baidu"}) {
            sources::SourceResult r;
            r.candidate = {"http://engine.example/link?url=" + url, url, U8(u8"结果页上的标题"), {1},
                           std::move(engines)};
            r.page.finalUrl = url;
            r.page.state = state;
            r.page.reason = reason;
            r.page.status = state == sources::FetchState::Failed ? 404 : 200;
            r.page.title = U8(u8"网页自己的标题");
            r.page.text = text;
            if (state == sources::FetchState::Fetched) r.match = index.Match(sources::Normalise(text));
            report.sources.push_back(std::move(r));
        };
        add("https://a.example/1", U8(u8"转载：今天早上我在河边散步看见一群白鹭飞过水面，它们的翅膀在阳光下闪着。"),
            sources::FetchState::Fetched, {}, {"baidu", "weixin"});
        add("https://b.example/2", U8(u8"这一页讲的是完全不同的事情和上面没有关系"), sources::FetchState::Fetched);
        add("https://c.example/3", "", sources::FetchState::Failed, U8(u8"HTTP 404"), {"weixin"});
        add("https://mine.example/4", "", sources::FetchState::Unverifiable, U8(u8"属于排除的网站"));
        report.sources.back().excludedSite = true;
        report.sources[1].viaBrowser = true;
        std::vector<const sources::PageMatch*> matches{&report.sources[0].match, &report.sources[1].match};
        report.total = sources::CombineMatches(matches);
        report.total.articleChars = report.articleChars;
    }
};

TYPED_TEST(StoreTest, KeepsTheSourcesVerifiedForACheckUntilItsFindingsChange) {
    const VerifiedArticle a;
    ASSERT_GT(a.report.sources[0].match.matchedChars, 20);
    const Result<CheckId> id = this->store_->BeginCheck({a.article, "h", "", kT0}, a.findings);
    ASSERT_TRUE(id) << id.Error().detail;
    EXPECT_FALSE(this->store_->LoadCheck(*id)->sources);
    const Result<void> saved = this->store_->SaveSources(*id, a.report);
    ASSERT_TRUE(saved) << saved.Error().detail;
    // Kept again, it replaces what was kept.
    ASSERT_TRUE(this->store_->SaveSources(*id, a.report));

    const Result<StoredCheck> stored = this->store_->LoadCheck(*id);
    ASSERT_TRUE(stored) << stored.Error().detail;
    ASSERT_TRUE(stored->sources);
    const sources::SourcesReport& got = *stored->sources;
    EXPECT_EQ(got.article, a.article);
    EXPECT_EQ(got.articleChars, a.report.articleChars);
    EXPECT_EQ(got.minimumRun, a.report.minimumRun);
    ASSERT_EQ(got.sources.size(), a.report.sources.size());
    for (std::size_t i = 0; i < got.sources.size(); ++i) {
        SCOPED_TRACE(i);
        const sources::SourceResult& g = got.sources[i];
        const sources::SourceResult& w = a.report.sources[i];
        EXPECT_EQ(g.candidate.address, w.candidate.address);
        EXPECT_EQ(g.candidate.url, w.candidate.url);
        EXPECT_EQ(g.candidate.title, w.candidate.title);
        EXPECT_EQ(g.candidate.segments, w.candidate.segments);
        EXPECT_EQ(g.candidate.engines, w.candidate.engines);
        EXPECT_EQ(g.Address(), w.Address());
        EXPECT_EQ((std::tuple{g.page.state, g.page.reason, g.page.status, g.page.title}),
                  (std::tuple{w.page.state, w.page.reason, w.page.status, w.page.title}));
        EXPECT_EQ((std::pair{g.viaBrowser, g.excludedSite}), (std::pair{w.viaBrowser, w.excludedSite}));
        EXPECT_EQ(g.match.matchedChars, w.match.matchedChars);
        EXPECT_EQ(g.match.covered, w.match.covered);
        EXPECT_DOUBLE_EQ(g.match.Share(), w.match.Share());
        ASSERT_EQ(g.match.passages.size(), w.match.passages.size());
        for (std::size_t p = 0; p < g.match.passages.size(); ++p) {
            const sources::Passage& gp = g.match.passages[p];
            const sources::Passage& wp = w.match.passages[p];
            EXPECT_EQ((std::array{gp.articleOffset, gp.articleLength, gp.pageOffset, gp.pageLength, gp.chars,
                                  gp.articleIndex, gp.pageIndex}),
                      (std::array{wp.articleOffset, wp.articleLength, wp.pageOffset, wp.pageLength, wp.chars,
                                  wp.articleIndex, wp.pageIndex}));
        }
    }
    // The page that proves a passage keeps its text; one that proves nothing does not.
    EXPECT_EQ(got.sources[0].page.text, a.report.sources[0].page.text);
    EXPECT_EQ(got.sources[1].page.text, "");
    EXPECT_DOUBLE_EQ(got.total.totalShare, a.report.total.totalShare);
    EXPECT_EQ(got.total.largestSource, a.report.total.largestSource);
    // So the check opens with the same answer.
    const sources::ArticleVerdicts before = sources::JudgeArticle(a.findings, a.report);
    const sources::ArticleVerdicts after = sources::JudgeArticle(stored->findings, got);
    ASSERT_TRUE(after.Judged());
    EXPECT_EQ(sources::VerdictHeadline(after), sources::VerdictHeadline(before));
    for (std::size_t i = 0; i < after.segments.size(); ++i) EXPECT_EQ(after.segments[i].chars, before.segments[i].chars);

    // A finding saved since (a recheck) was not verified: the sources go.
    ASSERT_TRUE(this->store_->SaveFinding(*id, a.findings[1]));
    EXPECT_FALSE(this->store_->LoadCheck(*id)->sources);
    EXPECT_EQ(this->store_->SaveSources(*id + 100, a.report).Error().kind, ErrorKind::NotFound);
    ASSERT_TRUE(this->store_->SaveSources(*id, a.report));
    ASSERT_TRUE(this->store_->DeleteCheck(*id));
    EXPECT_EQ(this->store_->LoadCheck(*id).Error().kind, ErrorKind::NotFound);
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
