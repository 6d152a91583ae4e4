// SPDX-License-Identifier: GPL-3.0-or-later
// The window over a real history file in a temporary folder, with the fake
// engine: checks saved as they run, rechecks that search only what changed,
// the unfinished check offered at start, the history dialog, and the faults
// of the store told while the runs go on.

#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextBrowser>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/CheckController.h"
#include "app/DetailsWindow.h"
#include "desktop/Settings.h"
#include "app/HistoryDialog.h"
#include "app/MainWindow.h"
#include "app/SegmentResultsModel.h"
#include "app/SourceVerification.h"
#include "check/QueryEncoding.h"
#include "check/Recheck.h"
#include "common/TextOps.h"
#include "history/SqliteStore.h"
#include "checkrun/Reuse.h"
#include "history/Schema.h"
#include "support/CodePages.h"
#include "platform/MessageBox.h"
#include "platform/ProcessIdentity.h"
#include "platform/QtText.h"
#include "history/PgStore.h"
#include "testing/FakeEngines.h"
#include "testing/FakeSearchEngine.h"
#include "testing/Postgres.h"
#include "testing/ServerProcess.h"

namespace tallowin::app {
namespace {

using common::Text;
using platform_gui::FromQString;
using platform_gui::ToQString;
using testing::FakeEngine;
using testing::Page;
using testing::Repeat;

// Five segments of 36 characters, each of one character.
const char* const kParts[] = {"甲", "乙", "丙", "丁", "戊"};

Text Article() {
    Text article;
    for (const char* part : kParts) article += Repeat(part, 36);
    return article;
}

// The third segment with one short passage rewritten.
Text EditedArticle() {
    return Repeat("甲", 36) + Repeat("乙", 36) + Repeat("丙", 16) + "改写了" + Repeat("丙", 17) +
           Repeat("丁", 36) + Repeat("戊", 36);
}

class HistoryWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        desktop::SaveExcludedSites({});
        desktop::SetReuseDays(checkrun::kDefaultReuseDays);
        // The fake engine's similar pages are not there to fetch.
        desktop::SetVerifiesAfterRun(false);
        desktop::SetChosenEngines({"baidu"});
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(u"history.sqlite3"_qs).toStdString();
        // The third segment as first written is copied by two pages.
        engine.serve = [](const Text& address) {
            const bool copied = common::Contains(address, check::PercentEncode("丙")) &&
                                !common::Contains(address, check::PercentEncode("改"));
            return Page(copied ? testing::TwoSimilarPage() : testing::NoResultsPage());
        };
        platform::TakeShownMessageBoxes();
    }
    void TearDown() override { platform::AnswerNextMessageBoxes({}); }

    // The window with the history file, or with the team's store at `url`.
    std::unique_ptr<MainWindow> Open(std::optional<std::string> url = std::nullopt) {
        MainWindowSettings settings{testing::kFakeHost, testing::kFakeHost, "", {}, path};
        settings.storeUrl = url ? *url : "";
        auto window = std::make_unique<MainWindow>(settings, &runEngines);
        window->show();
        return window;
    }
    static void Check(MainWindow& window, const Text& article) {
        window.编辑框_article->setPlainText(ToQString(article));
        window.动作_检查->trigger();
    }
    static QVariant Data(MainWindow& window, int row, int column, int role) {
        return window.Results().index(row, column).data(role);
    }
    // A row's tooltip as a person reads it.
    static QString Tip(MainWindow& window, int row, int column) {
        QTextDocument document;
        document.setHtml(Data(window, row, column, Qt::ToolTipRole).toString());
        return document.toPlainText();
    }
    // A summary caption in full: what does not fit its label is in its tooltip.
    static QString Caption(const QLabel* label) {
        return label->toolTip().isEmpty() ? label->text() : label->toolTip();
    }
    std::unique_ptr<history::SqliteStore> OpenStore() {
        auto [store, error] = history::SqliteStore::Open(path);
        EXPECT_TRUE(store) << error.detail;
        return std::move(store);
    }
    std::size_t Queries() const { return engine.navigations.size(); }

    QTemporaryDir dir;
    std::string path;
    FakeEngine engine;
    testing::FakeVerification person{engine};
    testing::FakeEngineSet fakes{engine, &person};
    checkrun::Engines runEngines = fakes.Engines();
};

TEST_F(HistoryWindowTest, ARecheckAfterAnEditSearchesOnlyTheChangedSegment) {
    auto window = Open();
    Check(*window, Article());
    ASSERT_EQ(Queries(), 5U);
    EXPECT_EQ(Caption(window->标签_文章原创度), u"文章原创度：80%"_qs);
    EXPECT_EQ(Caption(window->标签_相似数), u"该文章在网络上有：2篇相似文章"_qs);

    Check(*window, EditedArticle());
    ASSERT_EQ(Queries(), 6U);
    EXPECT_TRUE(common::Contains(engine.navigations.back(), check::PercentEncode("改写了")));
    ASSERT_EQ(window->Results().rowCount(), 5);
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        const bool kept = row != 2;
        EXPECT_EQ(window->Findings()[static_cast<std::size_t>(row)].reused, kept);
        EXPECT_EQ(Tip(*window, row, check::kColumnSegment).endsWith(u"\n今天检索"_qs), kept);
        EXPECT_EQ(Data(*window, row, check::kColumnNumber, Qt::DecorationRole).isValid(), kept);
    }
    EXPECT_EQ(Caption(window->标签_文章原创度), u"文章原创度：100%（上次 80%）"_qs);
    EXPECT_EQ(Caption(window->标签_相似数), u"该文章在网络上有：0篇相似文章（上次 2篇）"_qs);
    EXPECT_TRUE(window->标签2->text().endsWith(u" · 上次原创度 80%"_qs)) << window->标签2->text().toStdString();
    // The report tab sets the passages taken over in italics.
    EXPECT_TRUE(window->报告框->toHtml().contains(u"font-style:italic"_qs));
    // The progress counted the one search, not the five rows.
    EXPECT_EQ(window->Controller().Progress().total, 1);

    // "全部重新检索" searches everything and takes nothing over.
    window->动作_全部重新检索->trigger();
    EXPECT_EQ(Queries(), 11U);
    for (const check::SegmentFinding& f : window->Findings()) EXPECT_FALSE(f.reused);
    EXPECT_EQ(Caption(window->标签_文章原创度), u"文章原创度：100%（上次 100%）"_qs);

    // Each check was saved whole.
    auto store = OpenStore();
    const std::vector<history::CheckInfo> checks = *store->ListChecks();
    ASSERT_EQ(checks.size(), 3U);
    for (const history::CheckInfo& info : checks) {
        EXPECT_EQ(info.state, history::CheckState::Finished);
        EXPECT_EQ(info.figures.read, 5);
    }
    EXPECT_EQ(checks[2].Originality(), 80);
    const history::Result<history::StoredCheck> recheck = store->LoadCheck(checks[1].id);
    ASSERT_TRUE(recheck);
    EXPECT_EQ(recheck->article, support::GbkToUtf8(EditedArticle()).Bytes());
    EXPECT_TRUE(recheck->findings[0].reused);

    // Another window (a later start) takes identical segments read lately
    // over without a query, and says nothing of a "last time" it did not see.
    window.reset();
    auto later = Open();
    Check(*later, EditedArticle());
    EXPECT_EQ(Queries(), 11U);
    EXPECT_EQ(Caption(later->标签_文章原创度), u"文章原创度：100%"_qs);
}

// "上次" compares with a check that ran to its end, never with one cut short:
// the figures of a few segments say nothing of the article.
TEST_F(HistoryWindowTest, OnlyAFinishedCheckGivesTheLastFigures) {
    auto window = Open();
    engine.onStep = [&] {
        if (Queries() == 2) window->动作_停止->trigger();
    };
    Check(*window, Article());
    engine.onStep = nullptr;
    ASSERT_LT(Queries(), 5U);
    ASSERT_TRUE(Caption(window->标签_文章原创度).contains(u"未检查"_qs));
    Check(*window, EditedArticle());
    EXPECT_FALSE(Caption(window->标签_文章原创度).contains(u"上次"_qs)) << Caption(window->标签_文章原创度).toStdString();
    EXPECT_FALSE(Caption(window->标签_相似数).contains(u"上次"_qs));
    EXPECT_FALSE(window->标签2->text().contains(u"上次"_qs)) << window->标签2->text().toStdString();
    // Finished, its figures stand beside those of the next version.
    Check(*window, Article());
    EXPECT_EQ(Caption(window->标签_文章原创度), u"文章原创度：80%（上次 100%）"_qs);
}

TEST_F(HistoryWindowTest, FindingsOlderThanTheSettingAreSearchedAgain) {
    const Text article = Repeat("甲", 36) + Repeat("乙", 36);
    struct Case {
        int days;
        std::size_t queries;
    } cases[] = {{7, 1}, {10, 0}, {0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days);
        // A history of its own per case: one check, read 8 and 6 days ago.
        path = dir.filePath(u"aged-%1.sqlite3"_qs.arg(c.days)).toStdString();
        const std::int64_t now = history::NowMilliseconds();
        {
            auto store = OpenStore();
            std::vector<check::SegmentFinding> findings(2);
            const std::int64_t daysAgo[] = {8, 6};
            for (int i = 0; i < 2; ++i) {
                check::SegmentFinding& f = findings[static_cast<std::size_t>(i)];
                f.number = i + 1;
                f.text = Repeat(kParts[i], 36);
                testing::SearchedBy(f, "baidu", now - daysAgo[i] * checkrun::kDayMs);
            }
            ASSERT_TRUE(store->BeginCheck({support::GbkToUtf8(article).Bytes(), testing::kFakeHost, "",
                                           now - 8 * checkrun::kDayMs},
                                          findings));
        }
        desktop::SetReuseDays(c.days);
        engine.navigations.clear();
        auto window = Open();
        Check(*window, article);
        EXPECT_EQ(Queries(), c.queries);
        if (c.days == 7) {
            EXPECT_FALSE(window->Findings()[0].reused);
            EXPECT_TRUE(Tip(*window, 1, check::kColumnSegment).endsWith(u"\n6天前检索"_qs));
        }
    }
}

// Leaves a check cut short in the history, as a window that was killed
// would: begun by another process with the first `read` segments saved.
void LeaveUnfinishedCheck(const std::string& path, const Text& article, int read) {
    check::RecheckPlan plan = check::PlanRecheck(article, "", {});
    for (int i = 0; i < read; ++i) {
        check::SegmentFinding& f = plan.findings[static_cast<std::size_t>(i)];
        testing::SearchedBy(f, "baidu", history::NowMilliseconds(), check::FailReason::None,
                            "https://" + Text(testing::kFakeHost) + "/s?wd=x");
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::unique_ptr<history::SqliteStore> store = history::SqliteStore::Open(path).store;
        const bool begun = store && store->BeginCheck({support::GbkToUtf8(article).Bytes(), testing::kFakeHost,
                                                       "/home/u/article.txt", history::NowMilliseconds()},
                                                      plan.findings);
        _exit(begun ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(HistoryWindowTest, AnUnfinishedCheckIsOfferedAndContinuedWhereItStopped) {
    LeaveUnfinishedCheck(path, Article(), 2);
    auto window = Open();
    platform::AnswerNextMessageBoxes({platform::kIdYes});
    window->StartHistory();
    const auto shown = platform::TakeShownMessageBoxes();
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown[0].text, Text("上次的检查没有完成，是否继续？"));
    EXPECT_EQ(shown[0].flags, platform::kMbYesNoInformation);

    // Only the three segments not read were searched, into the same check.
    EXPECT_EQ(window->编辑框_article->toPlainText(), ToQString(Article()));
    EXPECT_EQ(Queries(), 3U);
    EXPECT_FALSE(common::Contains(engine.navigations[0], check::PercentEncode("甲")));
    ASSERT_EQ(window->Results().rowCount(), 5);
    for (const check::SegmentFinding& f : window->Findings()) EXPECT_TRUE(check::WasRead(f));
    EXPECT_EQ(Caption(window->标签_文章原创度), u"文章原创度：80%"_qs);
    auto store = OpenStore();
    const std::vector<history::CheckInfo> checks = *store->ListChecks();
    ASSERT_EQ(checks.size(), 1U);
    EXPECT_EQ(checks[0].state, history::CheckState::Finished);
    EXPECT_EQ(checks[0].figures.read, 5);
    EXPECT_EQ(*store->FindUnfinished(), std::nullopt);

    // Declined, a check cut short stays in the history, stopped, and is not
    // offered again; nothing is searched.
    LeaveUnfinishedCheck(path, EditedArticle(), 1);
    auto next = Open();
    platform::AnswerNextMessageBoxes({platform::kIdNo});
    next->StartHistory();
    EXPECT_EQ(platform::TakeShownMessageBoxes().size(), 1U);
    EXPECT_EQ(Queries(), 3U);
    EXPECT_EQ(next->Results().rowCount(), 0);
    EXPECT_TRUE(next->编辑框_article->toPlainText().isEmpty());
    platform::AnswerNextMessageBoxes({platform::kIdYes});
    next->StartHistory();
    EXPECT_TRUE(platform::TakeShownMessageBoxes().empty());
    EXPECT_EQ(store->ListChecks()->size(), 2U);
    EXPECT_EQ((*store->ListChecks())[0].state, history::CheckState::Stopped);

    // One whose rows are damaged: told, set aside, nothing searched.
    LeaveUnfinishedCheck(path, Article(), 2);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "DELETE FROM findings WHERE number = 2 AND check_id = (SELECT max(id) FROM checks)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    auto damaged = Open();
    platform::AnswerNextMessageBoxes({platform::kIdYes, platform::kIdOk});
    damaged->StartHistory();
    const auto told = platform::TakeShownMessageBoxes();
    ASSERT_EQ(told.size(), 2U);
    EXPECT_EQ(told[1].text, Text("无法读取历史记录。"));
    EXPECT_EQ(Queries(), 3U);
    EXPECT_EQ(damaged->Results().rowCount(), 0);
    EXPECT_EQ(*store->FindUnfinished(), std::nullopt);
}

TEST_F(HistoryWindowTest, TheHistoryDialogOpensExportsAndDeletesPastChecks) {
    auto window = Open();
    EXPECT_EQ(window->动作_历史->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
    EXPECT_EQ(window->动作_历史->text(), u"历史记录…"_qs);
    EXPECT_FALSE(window->动作_历史->associatedObjects().isEmpty());
    Check(*window, Article());
    Check(*window, Repeat("己", 20));
    window->按钮3->click();
    const std::size_t queries = Queries();

    HistoryDialog* dialog = window->OpenHistoryDialog();
    ASSERT_NE(dialog, nullptr);
    QTableWidget* list = dialog->列表_历史;
    ASSERT_EQ(list->rowCount(), 2);
    // Newest first: time, first words, segments, originality.
    EXPECT_EQ(list->item(0, HistoryDialog::kColumnFirstWords)->text(), ToQString(Repeat("己", 20)));
    EXPECT_EQ(list->item(1, HistoryDialog::kColumnFirstWords)->text(),
              ToQString(Repeat("甲", history::kFirstWordsLength)));
    EXPECT_EQ(list->item(1, HistoryDialog::kColumnSegments)->text(), u"5"_qs);
    EXPECT_EQ(list->item(1, HistoryDialog::kColumnOriginality)->text(), u"80%"_qs);
    // The time to the second, in full: two checks of one article minutes apart are told apart.
    const QString time = list->item(1, HistoryDialog::kColumnTime)->text();
    EXPECT_TRUE(QRegularExpression(u"^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"_qs).match(time).hasMatch())
        << time.toStdString();
    EXPECT_GE(list->columnWidth(HistoryDialog::kColumnTime), QFontMetrics(list->font()).horizontalAdvance(time));

    // Opened: the article, the rows, the report and the details, no query.
    dialog->SelectCheck(1);
    const std::int64_t first = *dialog->SelectedCheck();
    dialog->按钮_打开->click();
    EXPECT_EQ(Queries(), queries);
    EXPECT_EQ(window->编辑框_article->toPlainText(), ToQString(Article()));
    ASSERT_EQ(window->Results().rowCount(), 5);
    EXPECT_EQ(window->Findings()[2].similarPages.size(), 2U);
    EXPECT_EQ(Caption(window->标签_文章原创度), u"文章原创度：80%"_qs);
    EXPECT_EQ(window->选项卡_right->currentIndex(), 1);
    EXPECT_FALSE(window->报告框->toPlainText().isEmpty());
    window->SelectRow(2);
    window->OpenDetailsWindow();
    ASSERT_NE(window->OpenDetails(), nullptr);
    EXPECT_EQ(window->OpenDetails()->超级列表框1->rowCount(), 2);
    delete window->OpenDetails();

    // Edited and checked again, only the changed segment is searched.
    Check(*window, EditedArticle());
    EXPECT_EQ(Queries(), queries + 1);
    EXPECT_EQ(Caption(window->标签_文章原创度), u"文章原创度：100%（上次 80%）"_qs);

    // Exported as the window exports; deleted one by one, or all once confirmed.
    dialog = window->OpenHistoryDialog();
    ASSERT_EQ(dialog->列表_历史->rowCount(), 3);
    const QString json = dir.filePath(u"report.json"_qs);
    ASSERT_TRUE(dialog->ExportCheck(first, json));
    // Where it went is said.
    EXPECT_TRUE(dialog->标签_导出->text().contains(QDir::toNativeSeparators(json))) << dialog->标签_导出->text().toStdString();
    QFile exported(json);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    const QByteArray content = exported.readAll();
    EXPECT_TRUE(content.contains("\"similar\"")) << content.toStdString();
    EXPECT_TRUE(content.contains("http://a/1"));
    platform::AnswerNextMessageBoxes({platform::kIdOk});
    EXPECT_FALSE(dialog->ExportCheck(first, dir.filePath(u"missing/report.html"_qs)));
    EXPECT_EQ(platform::TakeShownMessageBoxes().size(), 1U);

    // Each deletion asks first, 否 the default.
    dialog->SelectCheck(0);
    platform::AnswerNextMessageBoxes({platform::kIdNo, platform::kIdYes});
    dialog->按钮_删除->click();
    EXPECT_EQ(dialog->列表_历史->rowCount(), 3);
    dialog->按钮_删除->click();
    EXPECT_EQ(dialog->列表_历史->rowCount(), 2);
    platform::AnswerNextMessageBoxes({platform::kIdNo, platform::kIdYes});
    dialog->按钮_全部删除->click();
    EXPECT_EQ(dialog->列表_历史->rowCount(), 2);
    dialog->按钮_全部删除->click();
    EXPECT_EQ(dialog->列表_历史->rowCount(), 0);
    EXPECT_FALSE(dialog->按钮_打开->isEnabled());
    const std::vector<platform::ShownMessageBox> asked = platform::TakeShownMessageBoxes();
    ASSERT_EQ(asked.size(), 4U);
    for (const platform::ShownMessageBox& box : asked) {
        EXPECT_EQ(box.flags, platform::kMbYesNoInformation | platform::kMbDefaultButton2) << box.text;
    }
    EXPECT_TRUE(OpenStore()->ListChecks()->empty());
    dialog->close();
}

// The article's paragraphs in the report tab, opened from the history too, and
// in the HTML exports of the window and of the history dialog: one rendering.
TEST_F(HistoryWindowTest, ReportsKeepTheArticlesParagraphsWhereverTheyAreShown) {
    auto window = Open();
    const Text article = Repeat("甲", 40) + "\r\n\r\n" + Repeat("乙", 20) + "\r\n" + Repeat("丙", 30);
    Check(*window, article);
    const auto paragraphs = [](const QString& html) {
        QTextDocument document;
        document.setHtml(html);
        return document.toPlainText().split(u'\n', Qt::SkipEmptyParts);
    };
    // Each paragraph as written, a number where a segment begins.
    const QStringList expected = {u"1 "_qs + ToQString(Repeat("甲", 36)) + u"2 "_qs + ToQString(Repeat("甲", 4)),
                                  ToQString(Repeat("乙", 20)),
                                  ToQString(Repeat("丙", 12)) + u"3 "_qs + ToQString(Repeat("丙", 18))};
    const auto articleOf = [&](const QStringList& all) { return all.mid(all.size() - 3); };
    EXPECT_EQ(articleOf(paragraphs(window->报告框->toHtml())), expected);

    const auto exportedArticle = [&](const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString html = QString::fromUtf8(file.readAll());
        const qsizetype from = html.indexOf(u"<div class=\"article\">"_qs);
        return paragraphs(html.mid(from, html.indexOf(u"</div>"_qs, from) - from));
    };
    const QString fromWindow = dir.filePath(u"window.html"_qs);
    ASSERT_TRUE(window->ExportReport(fromWindow));
    EXPECT_EQ(exportedArticle(fromWindow), expected);

    window->按钮3->click();
    HistoryDialog* dialog = window->OpenHistoryDialog();
    ASSERT_NE(dialog, nullptr);
    const std::int64_t id = *dialog->SelectedCheck();
    const QString fromHistory = dir.filePath(u"history.html"_qs);
    ASSERT_TRUE(dialog->ExportCheck(id, fromHistory));
    EXPECT_EQ(exportedArticle(fromHistory), expected);
    dialog->按钮_打开->click();
    EXPECT_EQ(articleOf(paragraphs(window->报告框->toHtml())), expected);
}

// Makes every write of a regular file by this process fail, as a full disk
// does, while it lives.
class FullDisk {
public:
    FullDisk() {
        getrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, SIG_IGN);
        const rlimit none{0, saved_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &none);
    }
    ~FullDisk() { setrlimit(RLIMIT_FSIZE, &saved_); }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit saved_{};
};

TEST_F(HistoryWindowTest, AFullDiskIsToldWhileTheRunGoesOn) {
    auto window = Open();
    EXPECT_FALSE(!window->标签_历史->isHidden());
    // The disk fills while the second segment is searched.
    std::unique_ptr<FullDisk> full;
    engine.onStep = [&] {
        if (Queries() == 2 && !full) full = std::make_unique<FullDisk>();
    };
    Check(*window, Article());
    const bool told = !window->标签_历史->isHidden();
    const QString why = window->标签_历史->toolTip();
    full.reset();
    engine.onStep = nullptr;
    EXPECT_TRUE(told);
    EXPECT_EQ(why, u"历史记录没有保存：磁盘已满或无法写入。检查照常进行。"_qs);
    EXPECT_EQ(Queries(), 5U);
    for (const check::SegmentFinding& f : window->Findings()) EXPECT_TRUE(check::WasRead(f));
    {
        // What was saved before the disk filled is kept.
        auto store = OpenStore();
        const auto checks = *store->ListChecks();
        ASSERT_EQ(checks.size(), 1U);
        EXPECT_GE(checks[0].figures.read, 1);
        EXPECT_LT(checks[0].figures.read, 5);
    }

    // With room again, the next check is saved and the notice goes.
    Check(*window, Repeat("己", 20));
    EXPECT_FALSE(!window->标签_历史->isHidden());
    EXPECT_EQ(OpenStore()->ListChecks()->size(), 2U);
}

TEST_F(HistoryWindowTest, ADamagedOrNewerHistoryIsToldAndTheWindowWorks) {
    {
        // A file a newer version wrote: refused, never written, no history.
        OpenStore();
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
        const std::string bump = "PRAGMA user_version=" + std::to_string(history::kSchemaVersion + 1);
        ASSERT_EQ(sqlite3_exec(raw, bump.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
    }
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    {
        auto window = Open();
        platform::AnswerNextMessageBoxes({platform::kIdOk});
        window->StartHistory();
        const auto shown = platform::TakeShownMessageBoxes();
        ASSERT_EQ(shown.size(), 1U);
        EXPECT_TRUE(common::Contains(shown[0].text, "更新版本")) << ToQString(shown[0].text).toStdString();
        EXPECT_EQ(shown[0].flags, platform::kMbIconError);
        EXPECT_TRUE(!window->标签_历史->isHidden());
        EXPECT_FALSE(window->动作_历史->isEnabled());
        EXPECT_EQ(window->OpenHistoryDialog(), nullptr);
        Check(*window, Article());
        EXPECT_EQ(window->Results().rowCount(), 5);
        EXPECT_EQ(Caption(window->标签_文章原创度), u"文章原创度：80%"_qs);
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    file.close();

    // A file that is not a database: set aside, a new history started.
    QFile::remove(QString::fromStdString(path) + u"-wal"_qs);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(4096, 'x'));
    file.close();
    auto window = Open();
    platform::AnswerNextMessageBoxes({platform::kIdOk});
    window->StartHistory();
    const auto shown = platform::TakeShownMessageBoxes();
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_TRUE(common::Contains(shown[0].text, "已损坏")) << ToQString(shown[0].text).toStdString();
    EXPECT_FALSE(!window->标签_历史->isHidden());
    Check(*window, Article());
    EXPECT_EQ(OpenStore()->ListChecks()->size(), 1U);
}

// A team's server that does not answer: said in one line, and the user's own
// file keeps the checks meanwhile.
TEST_F(HistoryWindowTest, ATeamsServerThatDoesNotAnswerIsToldInOneLineAndTheFileStandsIn) {
    auto window = Open("postgresql://anna:s3cret@127.0.0.1:" + std::to_string(test_servers::FreePort()) + "/team");
    window->StartHistory();
    EXPECT_TRUE(platform::TakeShownMessageBoxes().empty());
    const QString line = window->标签2->text();
    EXPECT_TRUE(line.startsWith(u"团队的历史记录服务器没有应答。"_qs)) << line.toStdString();
    EXPECT_TRUE(line.endsWith(u"本次检查保存在本机的历史记录里。"_qs)) << line.toStdString();
    EXPECT_FALSE(line.contains(u'\n'));
    EXPECT_TRUE(window->标签2->toolTip().contains(u"anna:***@127.0.0.1"_qs)) << window->标签2->toolTip().toStdString();
    EXPECT_FALSE(window->标签2->toolTip().contains(u"s3cret"_qs));
    Check(*window, Article());
    EXPECT_EQ(window->Results().rowCount(), 5);
    EXPECT_EQ(OpenStore()->ListChecks()->size(), 1U);
}

// A team's store: a colleague's findings are taken over without a query, the
// history lists everyone's checks (or only the user's) and who ran each,
// opens a colleague's without a query, and deletes only the user's own.
TEST_F(HistoryWindowTest, ATeamsHistoryIsSharedAndDeletesOnlyTheUsersOwnChecks) {
    test_servers::Postgres& server = test_servers::Postgres::Shared();
    const std::string url = server.Url(server.NewDatabase());
    std::vector<check::SegmentFinding> theirs(5);
    for (int i = 0; i < 5; ++i) {
        check::SegmentFinding& f = theirs[static_cast<std::size_t>(i)];
        f.number = i + 1;
        f.text = Repeat(kParts[i], 36);
        f.state = check::SegmentState::Original;
        f.searchedAt = history::NowMilliseconds();
        f.searches.push_back({"baidu", testing::kFakeHost, f.state, check::FailReason::None, {}, f.searchedAt, false});
    }
    {
        auto colleague = history::PgStore::Open(url, {{"colleague", "pc-2"}, false}).store;
        ASSERT_TRUE(colleague);
        const history::Result<history::CheckId> id = colleague->BeginCheck(
            {support::GbkToUtf8(Article()).Bytes(), testing::kFakeHost, "/home/colleague/a.txt", 1}, theirs);
        ASSERT_TRUE(id) << id.Error().detail;
        ASSERT_TRUE(colleague->FinishCheck(*id, history::CheckState::Finished, 2));
    }
    auto window = Open(url);
    window->StartHistory();
    Check(*window, Article());
    EXPECT_EQ(Queries(), 0U);
    EXPECT_EQ(Caption(window->标签_文章原创度), u"文章原创度：100%"_qs);
    Check(*window, Repeat("己", 20));
    EXPECT_EQ(Queries(), 1U);
    window->按钮3->click();

    HistoryDialog* dialog = window->OpenHistoryDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->选择_范围, nullptr);
    QTableWidget* list = dialog->列表_历史;
    ASSERT_EQ(list->rowCount(), 3);
    EXPECT_FALSE(list->isColumnHidden(HistoryDialog::kColumnWho));
    const QString me = QString::fromStdString(platform::OwnIdentity().user + "@" + platform::OwnIdentity().host);
    EXPECT_EQ(list->item(0, HistoryDialog::kColumnWho)->text(), me);
    EXPECT_EQ(list->item(2, HistoryDialog::kColumnWho)->text(), u"colleague@pc-2"_qs);
    dialog->SelectCheck(0);
    EXPECT_TRUE(dialog->按钮_删除->isEnabled());
    dialog->SelectCheck(2);
    EXPECT_FALSE(dialog->按钮_删除->isEnabled());
    dialog->按钮_删除->click();  // nothing asked, nothing deleted
    EXPECT_TRUE(platform::TakeShownMessageBoxes().empty());
    dialog->按钮_打开->click();
    EXPECT_EQ(Queries(), 1U);
    EXPECT_EQ(window->编辑框_article->toPlainText(), ToQString(Article()));
    EXPECT_EQ(window->Results().rowCount(), 5);

    dialog = window->OpenHistoryDialog();
    dialog->选择_范围->setCurrentIndex(HistoryDialog::kScopeMine);
    ASSERT_EQ(dialog->列表_历史->rowCount(), 2);
    dialog->选择_范围->setCurrentIndex(HistoryDialog::kScopeEveryone);
    platform::AnswerNextMessageBoxes({platform::kIdYes});
    dialog->按钮_全部删除->click();
    const auto asked = platform::TakeShownMessageBoxes();
    ASSERT_EQ(asked.size(), 1U);
    EXPECT_TRUE(common::Contains(asked[0].text, "你自己的全部检查")) << ToQString(asked[0].text).toStdString();
    ASSERT_EQ(dialog->列表_历史->rowCount(), 1);
    EXPECT_EQ(dialog->列表_历史->item(0, HistoryDialog::kColumnWho)->text(), u"colleague@pc-2"_qs);
    dialog->close();
}

}  // namespace
}  // namespace tallowin::app
