// SPDX-License-Identifier: GPL-3.0-or-later
// The window over several fake engines: which engines a check asks, and a
// finding of the second look shown with its engine wherever the window shows one.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QProgressBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>

#include "WindowFixture.h"
#include "app/DetailsWindow.h"
#include "check/QueryEncoding.h"
#include "common/TextOps.h"

namespace tallowin::app {
namespace {

using common::Text;
using testing::Page;
using testing::Repeat;

class EnginesWindowTest : public ::testing::Test, protected WindowOver {
protected:
    EnginesWindowTest() : WindowOver(EngineKind::Fake) {}
    QString Tip(int row) const {
        return window->Results().index(row, check::kColumnRedCount).data(Qt::ToolTipRole).toString();
    }
};

TEST_F(EnginesWindowTest, TheEnginesMenuChoosesWhatTheNextCheckAsksAndKeepsIt) {
    ASSERT_NE(window->菜单_搜索引擎, nullptr);
    EXPECT_EQ(window->菜单_搜索引擎->title(), u"搜索引擎"_qs);
    QStringList texts;
    for (const QAction* a : window->菜单_搜索引擎->actions()) {
        if (!a->isSeparator()) texts << a->text() + (a->isChecked() ? u"+"_qs : u"-"_qs);
    }
    // The fixture's user asks Baidu alone.
    EXPECT_EQ(texts, (QStringList{u"百度+"_qs, u"搜狗网页-"_qs, u"搜狗微信-"_qs, u"每个引擎检索全部分段-"_qs}));

    struct Step {
        const char* engine;  // the action triggered; null: 每个引擎检索全部分段
        std::vector<std::string> chosen;
        bool every;
    } steps[] = {
        {"weixin", {"baidu", "weixin"}, false},
        {"baidu", {"weixin"}, false},
        {"weixin", {"weixin"}, false},  // the last engine asked stays
        {nullptr, {"weixin"}, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.engine != nullptr ? step.engine : "every segment");
        (step.engine != nullptr ? window->EngineAction(step.engine) : window->动作_每个引擎全部检索)->trigger();
        EXPECT_EQ(desktop::ChosenEngines(), step.chosen);
        EXPECT_EQ(desktop::EveryEngineSearchesEverySegment(), step.every);
        for (const check::Engine* engine : check::Engines()) {
            const bool asked = std::find(step.chosen.begin(), step.chosen.end(), engine->id) != step.chosen.end();
            EXPECT_EQ(window->EngineAction(engine->id)->isChecked(), asked) << engine->id;
        }
    }
    // What the menu chose is what the next check asks.
    Check(Invented(36));
    EXPECT_TRUE(engine.navigations.empty());
    EXPECT_EQ(fakes.weixin.navigations.size(), 1U);
}

TEST_F(EnginesWindowTest, ACopyOnlyTheSecondLookFoundIsShownWithItsEngine) {
    // Baidu finds 甲; the WeChat search finds 乙 and asks for its robot check at 丙.
    engine.serve = [](const Text& address) {
        return Page(common::Contains(address, check::PercentEncode("甲")) ? testing::TwoSimilarPage()
                                                                          : testing::NoResultsPage());
    };
    fakes.weixin.serve = [](const Text& address) {
        if (common::Contains(address, check::PercentEncode("丙", false, true))) {
            return Page(Text("<html></html>"), true, 1, Text("https://") + testing::kFakeHost + "/antispider/?from=q");
        }
        const bool copied = common::Contains(address, check::PercentEncode("乙", false, true));
        return Page(testing::WeixinPage(copied ? std::vector<std::string>{"mp.example/yi"} : std::vector<std::string>{}));
    };
    window->EngineAction("weixin")->trigger();
    QStringList lines;
    QObject::connect(&window->Controller(), &CheckController::progressChanged,
                     [&] { lines << window->进度条_check->text(); });
    Check(platform_gui::ToQString(Repeat("甲", 36) + Repeat("乙", 36) + Repeat("丙", 36) + Repeat("丁", 36)));

    // The progress line named both engines while both searched.
    EXPECT_FALSE(lines.filter(u"百度、搜狗微信检索中"_qs).isEmpty()) << lines.join(u'\n').toStdString();
    // 飘红数量 and the marks of the engines that searched beyond Baidu.
    const char* counts[] = {"2", "1", "0", "0"};
    for (int r = 0; r < 4; ++r) EXPECT_EQ(Cell(r, 3), Text(counts[r])) << r;
    EXPECT_TRUE(window->Results().index(0, 3).data(Qt::DecorationRole).isNull());
    const QPixmap marks = window->Results().index(1, 3).data(Qt::DecorationRole).value<QPixmap>();
    EXPECT_GT(marks.width(), marks.height());  // two marks side by side
    EXPECT_TRUE(Tip(1).contains(u"百度：原创；搜狗微信：相似（1）"_qs)) << Tip(1).toStdString();
    EXPECT_TRUE(Tip(3).contains(u"搜狗微信：未能检索，需要安全验证"_qs)) << Tip(3).toStdString();
    // Read by Baidu, the rows blocked on the WeChat search count as original.
    EXPECT_EQ(Caption(window->标签_文章原创度), u"文章原创度：50%"_qs);
    EXPECT_EQ(Caption(window->标签_相似数), u"该文章在网络上有：3篇相似文章"_qs);
    EXPECT_TRUE(window->标签2->text().contains(u"搜狗微信 有 2 段未能检索（已由其他引擎读到）"_qs))
        << window->标签2->text().toStdString();

    // The details window names the engine of each page and every engine's search.
    window->SelectRow(1);
    window->OpenDetailsWindow();
    DetailsWindow* details = window->OpenDetails();
    ASSERT_NE(details, nullptr);
    ASSERT_EQ(details->超级列表框1->rowCount(), 1);
    EXPECT_EQ(details->超级列表框1->item(0, DetailsWindow::kColumnEngine)->text(), u"搜狗微信"_qs);
    EXPECT_EQ(details->标签_检索->text(), u"百度：没有相似网页（今天检索）\n搜狗微信：1 个相似网页（今天检索）"_qs);
    // The report tab's passage tells it too, in its tooltip.
    const QTextCursor passage = window->报告框->document()->find(u"乙"_qs);
    ASSERT_FALSE(passage.isNull());
    EXPECT_TRUE(passage.charFormat().toolTip().contains(u"百度：原创；搜狗微信：相似（1）"_qs))
        << passage.charFormat().toolTip().toStdString();

    // The exported report has each search and the engine of each page.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"report.json"_qs);
    ASSERT_TRUE(window->ExportReport(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray segments =
        QJsonDocument::fromJson(file.readAll()).object()["articles"].toArray().at(0)["segments"].toArray();
    const QJsonObject second = segments.at(1).toObject();
    EXPECT_EQ(second["searches"].toArray().at(1)["engine"].toString(), u"weixin"_qs);
    EXPECT_EQ(second["similar_pages"].toArray().at(0)["engine"].toString(), u"weixin"_qs);
    EXPECT_EQ(segments.at(2)["searches"].toArray().at(1)["reason"].toString(), u"robot-check"_qs);
}

}  // namespace
}  // namespace tallowin::app
