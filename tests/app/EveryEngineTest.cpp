// SPDX-License-Identifier: GPL-3.0-or-later
// What the window does the same whatever engine it searches: written once,
// run over the fake engine and over Chromium against the search stand-in.

#include <QProgressBar>
#include <QRegularExpression>
#include <QTabWidget>

#include "WindowFixture.h"
#include "common/TextOps.h"

namespace tallowin::app {
namespace {

using common::Text;

const QColor kOriginalTint(0xd9, 0xf2, 0xd9);
const QColor kUnreadTint(0xe4, 0xe4, 0xe4);

TEST_P(EveryEngine, EightyCharactersGiveThreeRowsTheSummaryAndResetClearsThem) {
    // The labels while the run searches.
    QString during;
    During(0, [&] {
        during = Caption(window->标签_分段数量) + u'|' + Caption(window->标签_文章原创度) + u'|' +
                 Caption(window->标签_相似数);
    });
    Check(Invented(40) + u'\n' + platform_gui::ToQString(testing::Repeat("靐", 40)));
    EXPECT_EQ(during, u"分段数量：3||"_qs);
    ASSERT_EQ(Rows(), 3);
    const int lengths[] = {72, 72, 16};  // bytes of 36, 36 and 8 characters
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(Cell(r, 1), common::NumberText(r + 1));
        EXPECT_EQ(Cell(r, 2).Length(), lengths[r]);
        EXPECT_EQ(Cell(r, 3), Text("0"));
        EXPECT_EQ(Cell(r, 0), Text(""));
        EXPECT_EQ(common::Left(Cell(r, 4), 8 + Host().Length() + 6), "https://" + Host() + "/s?wd=");
    }
    EXPECT_EQ(window->SelectedRow(), 2);
    EXPECT_EQ(Caption(window->标签_分段数量), u"分段数量：3"_qs);
    EXPECT_EQ(Caption(window->标签_文章原创度), u"文章原创度：100%"_qs);
    EXPECT_EQ(Caption(window->标签_相似数), u"该文章在网络上有：0篇相似文章"_qs);
    EXPECT_EQ(window->标签2->text(), u"检查完成：共 3 段"_qs);

    // Reset empties the window, the status strip too: it told of the check gone.
    window->按钮3->click();
    EXPECT_EQ(Rows(), 0);
    EXPECT_TRUE(window->编辑框_article->toPlainText().isEmpty());
    EXPECT_EQ(Caption(window->标签_分段数量), u"分段数量：0"_qs);
    EXPECT_EQ(Caption(window->标签_文章原创度), u"文章原创度：0%"_qs);
    EXPECT_EQ(Caption(window->标签_相似数), u"该文章在网络上有：0篇相似文章"_qs);
    EXPECT_EQ(window->标签2->text(), u"检查结果已清空（按 Ctrl+Z 恢复）"_qs);
    EXPECT_EQ(window->选项卡_right->currentIndex(), 0);
    // A reset of the emptied window leaves it as it was.
    window->按钮3->click();
    EXPECT_EQ(Caption(window->标签_分段数量), u"分段数量：0"_qs);
}

TEST_P(EveryEngine, CopiedTextFindsSimilarPagesAndASecondRunDoesNotLeak) {
    Check(Copied());
    const int rows = Rows();
    ASSERT_GE(rows, 2);
    int flagged = 0;
    for (int r = 0; r < rows; ++r) {
        if (Cell(r, 3) == Text("0")) continue;
        ++flagged;
        EXPECT_GT(common::IntegerValue(Cell(r, 3)), 0) << Cell(r, 3);
        EXPECT_EQ(common::Right(Cell(r, 0), 2), Text("\r\n"));
    }
    EXPECT_GT(flagged, 0);
    EXPECT_NE(Caption(window->标签_文章原创度), u"文章原创度：100%"_qs);
    if (Fake()) {
        // Each row counts its two pages; the article has two pages, not six.
        EXPECT_EQ(Cell(0, 0), Text("http://a/1\r\nhttp://a/2\r\n"));
        EXPECT_EQ(Cell(2, 3), Text("2"));
        EXPECT_EQ(Caption(window->标签_相似数), u"该文章在网络上有：2篇相似文章"_qs);
    } else {
        // Today's layout: the engine's redirect links, as the page gives them.
        const Text link = "https://" + Host() + "/link?url=";
        EXPECT_EQ(common::Left(Cell(0, 0), link.Length()), link);
        EXPECT_NE(Caption(window->标签_相似数), u"该文章在网络上有：0篇相似文章"_qs);
    }

    engine.serve = [](const Text&) { return testing::Page(testing::NoResultsPage()); };
    Check(platform_gui::ToQString(testing::Repeat("靐", 10)));
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Cell(0, 0), Text(""));
    EXPECT_EQ(Cell(0, 3), Text("0"));
    EXPECT_EQ(Caption(window->标签_文章原创度), u"文章原创度：100%"_qs);
    EXPECT_EQ(Caption(window->标签_相似数), u"该文章在网络上有：0篇相似文章"_qs);

    // Blanks alone: nothing to search, nothing searched.
    const std::size_t navigations = engine.navigations.size();
    Check(u" \n\n　"_qs);
    EXPECT_EQ(Caption(window->标签_分段数量), u"分段数量：0"_qs);
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(engine.navigations.size(), navigations);
}

TEST_P(EveryEngine, EscStopsAfterThePageKeepingTheRowsDoneAndResetDuringARunClearsEverything) {
    // Once the first page is read, Esc: the run ends after the page it waits for.
    if (Fake()) engine.serve = [](const Text&) { return testing::Page(testing::NoResultsPage(), true, 2); };
    Activate();
    QString buttonDuringRun, progressLine;
    bool progressShown = false;
    During(1, [&] {
        buttonDuringRun = window->按钮2->text();
        progressShown = window->进度条_check->isVisible();
        progressLine = window->进度条_check->text();
        QTest::keyClick(window->编辑框_article, Qt::Key_Escape);
    });
    Check(Invented(36 * 4));
    EXPECT_EQ(buttonDuringRun, u"停止检查"_qs);
    EXPECT_TRUE(progressShown);
    EXPECT_TRUE(QRegularExpression(u"^第 1/4 段 · 已用 0:0\\d · 预计剩余 \\d+:\\d\\d$"_qs)
                    .match(progressLine)
                    .hasMatch())
        << progressLine.toStdString();
    EXPECT_EQ(window->按钮2->text(), u"检查原创度"_qs);
    EXPECT_FALSE(window->进度条_check->isVisible());
    ASSERT_EQ(Rows(), 4);
    int done = 0;
    while (done < 4 && Cell(done, 3) == Text("0")) ++done;
    // The page it waited for, no further.
    EXPECT_EQ(done, 2);
    if (Fake()) {
        EXPECT_EQ(engine.navigations.size(), 2u);
    }
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        const bool checked = r < done;
        EXPECT_EQ(Cell(r, 3), checked ? Text("0") : Text("未检查"));
        EXPECT_EQ(window->Findings()[static_cast<std::size_t>(r)].state,
                  checked ? check::SegmentState::Original : check::SegmentState::Unchecked);
        EXPECT_EQ(Tint(r), checked ? kOriginalTint : kUnreadTint);
    }
    EXPECT_EQ(Caption(window->标签_文章原创度), u"文章原创度：100%（%1段未检查）"_qs.arg(4 - done));
    EXPECT_EQ(window->标签2->text(), u"检查已停止：共 4 段，%1 段未检查，原创度按其余 %2 段计算"_qs.arg(4 - done).arg(done));
    // A row never searched says why, as a row searched in vain does.
    EXPECT_TRUE(window->Results().index(3, 2).data(Qt::ToolTipRole).toString().contains(
        u"未检查：检查在这一段之前停止了"_qs));
    EXPECT_FALSE(window->编辑框_article->toPlainText().isEmpty());

    // Reset while a page never completes: the run stops at once, then the window clears.
    const QString never = NeverLoads();
    During(0, [&] { window->按钮3->click(); });
    const int stepsBefore = engine.steps;
    Check(never);
    if (Fake()) {
        EXPECT_EQ(engine.steps, stepsBefore + 1);  // no step after the reset
    }
    EXPECT_FALSE(window->IsCheckRunning());
    EXPECT_EQ(Rows(), 0);
    EXPECT_TRUE(window->编辑框_article->toPlainText().isEmpty());
    EXPECT_EQ(Caption(window->标签_文章原创度), u"文章原创度：0%"_qs);
}

}  // namespace
}  // namespace tallowin::app
