// SPDX-License-Identifier: GPL-3.0-or-later
// What the store a team shares adds, on a real PostgreSQL server: members,
// the work queue, the searches in flight, and what it survives (no server,
// a refused password, a newer schema, a connection lost mid-run).
#include "history/PgStore.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include "common/U8.h"
#include "history/PgSchema.h"
#include "SimilarFinding.h"
#include "testing/Postgres.h"
#include "testing/ServerProcess.h"

namespace tallowin::history {
namespace {

using check::FoundPage;
using check::SegmentFinding;
using check::SegmentState;
using common::Text;
using common::U8;
using test_servers::Postgres;

constexpr std::int64_t kT0 = samples::kSearchedAt;

using samples::Similar;

class TeamStoreTest : public ::testing::Test {
protected:
    Postgres& server_ = Postgres::Shared();
    std::string database_ = server_.NewDatabase();

    std::unique_ptr<PgStore> Member(const std::string& user, const std::string& host, bool deleteOthers = false) {
        PgStore::Opened opened = PgStore::Open(server_.Url(database_), {{user, host}, deleteOthers});
        EXPECT_TRUE(opened.store) << opened.notice.detail;
        return std::move(opened.store);
    }
};

TEST_F(TeamStoreTest, MembersShareFindingsAndSeeWhoRanEachCheck) {
    ASSERT_TRUE(server_.Started());
    auto alice = Member("alice", "pc-1");
    auto bob = Member("bob", "pc-2");
    const Result<CheckId> hers = alice->BeginCheck({U8(u8"她的文章"), "www.baidu.com", "/home/alice/a.txt", kT0},
                                                   {Similar(1, "第一段")});
    ASSERT_TRUE(hers) << hers.Error().detail;
    ASSERT_TRUE(bob->BeginCheck({U8(u8"他的文章"), "www.baidu.com", "/home/bob/b.txt", kT0 + 1}, {}));

    // Her finding is his to take over.
    const Result<std::optional<SegmentFinding>> found = bob->FreshestFinding("第一段", kT0 - 1, "baidu", "www.baidu.com");
    ASSERT_TRUE(found && *found);
    EXPECT_EQ((*found)->similarPages.size(), 1U);

    const std::vector<CheckInfo> everyone = *bob->ListChecks(Whose::Everyone);
    ASSERT_EQ(everyone.size(), 2U);
    EXPECT_EQ(everyone[0].user, "bob");
    EXPECT_EQ(everyone[0].host, "pc-2");
    EXPECT_TRUE(everyone[0].mine && everyone[0].deletable);
    EXPECT_EQ(everyone[1].user, "alice");
    EXPECT_FALSE(everyone[1].mine || everyone[1].deletable);
    const std::vector<CheckInfo> his = *bob->ListChecks(Whose::Mine);
    ASSERT_EQ(his.size(), 1U);
    EXPECT_EQ(his[0].user, "bob");

    // Only one's own goes, one or all, unless the team lets members delete any.
    EXPECT_EQ(bob->DeleteCheck(*hers).Error().kind, ErrorKind::NotAllowed);
    ASSERT_TRUE(bob->DeleteAll());
    EXPECT_TRUE(alice->LoadCheck(*hers));
    EXPECT_TRUE(alice->ListChecks(Whose::Everyone)->size() == 1);
    auto lead = Member("lead", "pc-3", true);
    EXPECT_TRUE(lead->ListChecks()->front().deletable);
    ASSERT_TRUE(lead->DeleteCheck(*hers));
    EXPECT_TRUE(alice->ListChecks()->empty());
}

TEST_F(TeamStoreTest, ADatabaseOfANewerVersionIsRefusedAndNeverAltered) {
    ASSERT_TRUE(Member("a", "h"));  // made at the current version
    ASSERT_EQ(server_.Run("UPDATE tallowin_schema SET version = " + std::to_string(kPgSchemaVersion + 1), database_), "");
    const std::string layout =
        "SELECT string_agg(table_name || '.' || column_name, ',' ORDER BY table_name, column_name) "
        "FROM information_schema.columns WHERE table_schema = 'public'";
    const std::string before = server_.Value(layout, database_);
    const PgStore::Opened opened = PgStore::Open(server_.Url(database_), {});
    EXPECT_FALSE(opened.store);
    EXPECT_EQ(opened.notice.kind, ErrorKind::NewerVersion);
    EXPECT_EQ(server_.Value(layout, database_), before);
    EXPECT_EQ(server_.Value("SELECT version FROM tallowin_schema", database_), std::to_string(kPgSchemaVersion + 1));
}

TEST_F(TeamStoreTest, ADatabaseOfTheFirstVersionIsBroughtUpToDateWithItsChecks) {
    ASSERT_EQ(server_.Run(std::string(kPgMigrations[0]) + "UPDATE tallowin_schema SET version = 1;", database_), "");
    ASSERT_EQ(server_.Run("INSERT INTO checks (started_at, state, engine_host, engine, source, first_words, segments, "
                          "user_name, host_name) VALUES (1, 'finished', 'h', 'h', 's', 'w', 1, 'a', 'pc');"
                          "INSERT INTO findings SELECT id, 1, 'seg'::bytea, 'similar', '', 5, false, 'p'::bytea FROM checks;"
                          "INSERT INTO pages SELECT id, 1, 1, 'a'::bytea, 'u'::bytea, 't'::bytea, true, false FROM checks",
                          database_),
              "");
    auto store = Member("a", "pc");
    ASSERT_TRUE(store);
    EXPECT_EQ(server_.Value("SELECT version FROM tallowin_schema", database_), std::to_string(kPgSchemaVersion));
    const Result<StoredCheck> kept = store->LoadCheck(std::stoll(server_.Value("SELECT id FROM checks", database_)));
    ASSERT_TRUE(kept) << kept.Error().detail;
    EXPECT_EQ(kept->info.user, "a");
    EXPECT_FALSE(kept->sources);
    // What was kept before several engines searched was Baidu's search.
    ASSERT_EQ(kept->findings.size(), 1U);
    ASSERT_EQ(kept->findings[0].searches.size(), 1U);
    EXPECT_EQ(kept->findings[0].searches[0].engine, "baidu");
    EXPECT_EQ(kept->findings[0].similarPages.at(0).engine, "baidu");
    EXPECT_TRUE(*store->FreshestFinding("seg", 0, "baidu", "h"));
    EXPECT_FALSE(*store->FreshestFinding("seg", 0, "weixin", "h"));
}

TEST_F(TeamStoreTest, NoServerAndARefusedPasswordAreToldApartAndNoPasswordIsShown) {
    ASSERT_TRUE(server_.Started());
    const PgStore::Opened nobody =
        PgStore::Open("postgresql://u:hush-1@127.0.0.1:" + std::to_string(test_servers::FreePort()) + "/d", {});
    EXPECT_FALSE(nobody.store);
    EXPECT_EQ(nobody.notice.kind, ErrorKind::Unavailable);
    EXPECT_EQ(nobody.notice.detail.find("hush-1"), std::string::npos) << nobody.notice.detail;

    const PgStore::Opened wrong = PgStore::Open(server_.TcpUrl(database_, "not-the-password"), {});
    EXPECT_FALSE(wrong.store);
    EXPECT_EQ(wrong.notice.kind, ErrorKind::Refused);
    EXPECT_NE(wrong.notice.detail.find("password authentication failed"), std::string::npos) << wrong.notice.detail;
    EXPECT_EQ(wrong.notice.detail.find("not-the-password"), std::string::npos) << wrong.notice.detail;

    for (const char* url : {"mysql://x@y/z", "host='unterminated"}) {
        const PgStore::Opened bad = PgStore::Open(url, {});
        EXPECT_EQ(bad.notice.kind, ErrorKind::Refused) << url;
    }
    const PgStore::Opened right = PgStore::Open(server_.TcpUrl(database_, server_.Password()), {});
    EXPECT_TRUE(right.store) << right.notice.detail;
}

TEST(MaskedUrl, HidesEveryFormOfThePassword) {
    const std::pair<std::string, std::string> cases[] = {
        {"postgresql://anna:s3cr%40t@db.example:5432/team", "postgresql://anna:***@db.example:5432/team"},
        {"postgres://anna@db.example/team?sslmode=require", "postgres://anna@db.example/team?sslmode=require"},
        {"postgresql://db.example/team?user=anna&password=s3cret&sslmode=verify-full",
         "postgresql://db.example/team?user=anna&password=***&sslmode=verify-full"},
        {"postgresql://:pw@/team?host=/run/postgresql", "postgresql://:***@/team?host=/run/postgresql"},
        {"host=db.example password=s3cret dbname=team", "host=db.example password=*** dbname=team"},
        {"host=db password = 'it\\'s a secret' dbname=team", "host=db password = *** dbname=team"},
        {"dbname=passwords user=password_keeper", "dbname=passwords user=password_keeper"},
    };
    for (const auto& [url, shown] : cases) EXPECT_EQ(MaskedUrl(url), shown) << url;
}

TEST_F(TeamStoreTest, ALostConnectionKeepsTheFindingsAndWritesThemOnceTheServerIsBack) {
    auto store = Member("anna", "pc-1");
    ASSERT_TRUE(store);
    const Result<CheckId> id = store->BeginCheck({"article", "h", "", kT0}, {Similar(1, "一"), Similar(2, "二")});
    ASSERT_TRUE(id);
    ASSERT_TRUE(store->SaveFinding(*id, Similar(1, "一")));

    ASSERT_TRUE(server_.Stop());
    SegmentFinding second = Similar(2, "二");
    second.similarPages.push_back(second.similarPages.front());
    second.similarPages.back().url = Text("https://example.com/另一页");
    EXPECT_EQ(store->SaveFinding(*id, second).Error().kind, ErrorKind::Deferred);
    EXPECT_EQ(store->FinishCheck(*id, CheckState::Finished, kT0 + 9).Error().kind, ErrorKind::Deferred);
    EXPECT_EQ(store->Pending(), 2U);
    EXPECT_FALSE(store->FreshestFinding("二", 0, "baidu", "h"));  // a read fails meanwhile
    EXPECT_EQ(store->Flush().Error().kind, ErrorKind::Deferred);

    ASSERT_TRUE(server_.Start());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!store->Flush() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(store->Pending(), 0U);
    const Result<StoredCheck> stored = Member("other", "pc-2")->LoadCheck(*id);
    ASSERT_TRUE(stored) << stored.Error().detail;
    EXPECT_EQ(stored->info.state, CheckState::Finished);
    EXPECT_EQ(stored->info.endedAt, kT0 + 9);
    ASSERT_EQ(stored->findings.size(), 2U);
    EXPECT_EQ(stored->findings[1].similarPages.size(), 2U);
    EXPECT_EQ(stored->info.figures.similarPages, 3);
}

TEST_F(TeamStoreTest, WorkersClaimingAtOnceNeverGetTheSameArticle) {
    auto queuer = Member("lead", "pc-0");
    ASSERT_TRUE(queuer);
    std::vector<NewJob> jobs;
    jobs.reserve(120);
    for (int i = 0; i < 120; ++i) jobs.push_back({"article-" + std::to_string(i), "/a/" + std::to_string(i), "text"});
    ASSERT_EQ(queuer->Enqueue(jobs)->size(), jobs.size());

    constexpr int kWorkers = 4;
    std::vector<std::vector<JobId>> claimed(kWorkers);
    std::vector<std::thread> threads;
    threads.reserve(kWorkers);
    for (int w = 0; w < kWorkers; ++w) {
        threads.emplace_back([&, w] {
            auto worker = Member("w", "pc-" + std::to_string(w + 1));
            while (worker) {
                const Result<std::optional<Job>> job = worker->ClaimJob(60000);
                if (!job || !*job) break;
                claimed[static_cast<std::size_t>(w)].push_back((*job)->id);
                if (!worker->EndJob((*job)->id, JobState::Done, "")) break;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    std::set<JobId> all;
    std::size_t total = 0;
    for (const auto& ids : claimed) {
        total += ids.size();
        all.insert(ids.begin(), ids.end());
    }
    EXPECT_EQ(total, jobs.size());
    EXPECT_EQ(all.size(), jobs.size());
    const QueueStatus status = *queuer->Status();
    EXPECT_EQ(status.done, 120);
    EXPECT_EQ(status.waiting + status.running + status.failed, 0);
    EXPECT_EQ(status.workers.size(), static_cast<std::size_t>(kWorkers));
}

// A worker that stops renewing (killed, cut off) loses the article to the
// next worker, with the check its findings are in; it can no longer end it.
TEST_F(TeamStoreTest, AnArticleWhoseLeaseRanOutGoesOnWithTheNextWorker) {
    auto first = Member("w", "pc-1");
    auto second = Member("w", "pc-2");
    ASSERT_TRUE(first && second);
    std::thread waiting([&] { EXPECT_TRUE(*second->WaitForWork(20000)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(first->Enqueue({{U8(u8"稿件"), U8(u8"/home/w/稿件.txt"), U8(u8"文章全文")}}));
    waiting.join();

    const std::optional<Job> job = *first->ClaimJob(800);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->name, U8(u8"稿件"));
    EXPECT_EQ(job->article, U8(u8"文章全文"));
    EXPECT_EQ(job->attempts, 1);
    const CheckId check = *first->BeginCheck({job->article, "h", job->source, kT0}, {Similar(1, "一")});
    ASSERT_TRUE(first->AttachCheck(job->id, check));
    EXPECT_TRUE(*first->RenewJob(job->id, 800));
    EXPECT_FALSE(*second->ClaimJob(800));  // still the first one's

    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const std::optional<Job> taken = *second->ClaimJob(60000);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->id, job->id);
    EXPECT_EQ(taken->check, check);
    EXPECT_EQ(taken->attempts, 2);
    EXPECT_FALSE(*first->RenewJob(job->id, 800));
    EXPECT_FALSE(*first->EndJob(job->id, JobState::Done, ""));

    // Released (a robot check it must wait out), it is waiting again, not a failed attempt.
    ASSERT_TRUE(second->ReleaseJob(taken->id));
    EXPECT_EQ(second->Status()->waiting, 1);
    const std::optional<Job> again = *second->ClaimJob(60000);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->attempts, 2);
    EXPECT_TRUE(*second->EndJob(again->id, JobState::Failed, "3 segments not read"));
    const std::vector<EndedJob> ended = *first->EndedJobs();
    ASSERT_EQ(ended.size(), 1U);
    EXPECT_EQ(ended[0].state, JobState::Failed);
    EXPECT_EQ(ended[0].reason, "3 segments not read");
    EXPECT_EQ(ended[0].check, check);
}

TEST_F(TeamStoreTest, AnArticleThatEndsEveryWorkerIsFailedAtLast) {
    auto worker = Member("w", "pc-1");
    ASSERT_TRUE(worker->Enqueue({{"poison", "", "text"}}));
    int claims = 0;
    while (true) {
        const Result<std::optional<Job>> job = worker->ClaimJob(1);
        ASSERT_TRUE(job);
        if (!*job) break;
        ++claims;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // its lease runs out: the worker "died"
    }
    EXPECT_EQ(claims, 5);
    EXPECT_EQ(worker->Status()->failed, 1);
}

TEST_F(TeamStoreTest, ASegmentIsSearchedByOneMemberAtATime) {
    auto anna = Member("anna", "pc-1");
    auto ben = Member("ben", "pc-2");
    const Text segment("同一段文字");
    EXPECT_TRUE(*anna->ClaimSearch(segment, "baidu", "www.baidu.com", 60000));
    EXPECT_FALSE(*ben->ClaimSearch(segment, "baidu", "WWW.baidu.com:443", 60000));
    EXPECT_TRUE(*ben->ClaimSearch(segment, "baidu", "sogou.com", 60000));      // another host's search
    EXPECT_TRUE(*ben->ClaimSearch(segment, "weixin", "www.baidu.com", 60000));  // another engine's
    EXPECT_TRUE(*anna->ClaimSearch(segment, "baidu", "www.baidu.com", 300));  // hers again, for less
    ASSERT_TRUE(ben->ReleaseSearch(segment, "baidu", "www.baidu.com"));      // not his to release
    EXPECT_FALSE(*ben->ClaimSearch(segment, "baidu", "www.baidu.com", 60000));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_TRUE(*ben->ClaimSearch(segment, "baidu", "www.baidu.com", 60000));  // hers ran out
    ASSERT_TRUE(ben->ReleaseSearch(segment, "baidu", "www.baidu.com"));
    EXPECT_TRUE(*anna->ClaimSearch(segment, "baidu", "www.baidu.com", 60000));

    // A process of the same machine that died holding a search holds nothing.
    const Text other("另一段文字");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto dying = Member("ben", "pc-2");
        _exit(dying && *dying->ClaimSearch(other, "baidu", "www.baidu.com", 60000) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(*anna->ClaimSearch(other, "baidu", "www.baidu.com", 60000));  // another machine's: its lease stands
    EXPECT_TRUE(*ben->ClaimSearch(other, "baidu", "www.baidu.com", 60000));
}

}  // namespace
}  // namespace tallowin::history
