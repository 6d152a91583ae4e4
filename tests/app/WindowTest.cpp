// SPDX-License-Identifier: GPL-3.0-or-later
// The main window and the details window over the fake engine of the check
// run's tests: no browser, no server, and time that moves only as the run
// waits. What every engine does is in EveryEngineTest.cpp; the end-to-end
// tests with Chromium are in MainWindowTest.cpp.

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTranslator>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "app/CheckController.h"
#include "app/DetailsWindow.h"
#include "desktop/Settings.h"
#include "app/Globals.h"
#include "app/MainWindow.h"
#include "app/ReportFile.h"
#include "app/ReportView.h"
#include "app/SegmentResultsModel.h"
#include "app/SourceVerification.h"
#include "app/Translations.h"
#include "check/QueryEncoding.h"
#include "common/TextOps.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "platform/QtText.h"
#include "platform/Shell.h"
#include "report/StatePalette.h"
#include "WindowFixture.h"
#include "testing/FakeEngines.h"
#include "testing/FakeSearchEngine.h"
#include "testing/UserFolders.h"
#include "update/UpdateCheck.h"

namespace tallowin::app {
namespace {

using common::Text;
using platform_gui::FromQString;
using platform_gui::ToQString;
using testing::FakeEngine;
using testing::FakeVerification;
using testing::Page;
using testing::Repeat;

const QColor kSimilarTint(0xff, 0xd6, 0xd6);
const QColor kOriginalTint(0xd9, 0xf2, 0xd9);
const QColor kUnreadTint(0xe4, 0xe4, 0xe4);

// The window over the fake engine.
class WindowTest : public ::testing::Test, protected WindowOver {
protected:
    WindowTest() : WindowOver(EngineKind::Fake) {}
};

INSTANTIATE_TEST_SUITE_P(Fake, EveryEngine, ::testing::Values(EngineKind::Fake), ::testing::PrintToStringParamName());

TEST(MainWindowLayout, ClientWidth1008GivesTheDesignedPanels) {
    const MainWindowLayout l = ComputeMainWindowLayout(1008, 562);
    EXPECT_EQ(l.left, QRect(8, 16, 524, 530));
    EXPECT_EQ(l.right, QRect(540, 16, 460, 530));
    EXPECT_EQ(l.article, QRect(16, 48, 492, 144));
    EXPECT_EQ(l.result, QRect(16, 296, 492, 218));
    EXPECT_EQ(l.info, QRect(16, 16, 428, 498));
    EXPECT_EQ(l.resultColumnWidth, 130);
}

TEST_F(WindowTest, FreshWindowHasItsControlsCaptionsAndMinimumSize) {
    // Caption and CurrentVersion both come from the project's one version.
    EXPECT_EQ(window->windowTitle(),
              u"Tallowin  "_qs + QString::fromLatin1(common::kVersionNumber));
    EXPECT_EQ(Text(common::kProductVersion), Text("v") + common::kVersionNumber);
    EXPECT_EQ(window->frameGeometry().width(),
              kMinimumWidth);  // designed 939 wide, widened at once
    EXPECT_EQ(Caption(window->标签2), u"标签"_qs);
    EXPECT_EQ(Caption(window->标签_分段数量), u"分段数量：0"_qs);
    EXPECT_EQ(Caption(window->标签_文章原创度), u"文章原创度：0%"_qs);
    EXPECT_EQ(Caption(window->标签_相似数), u"该文章在网络上有：0篇相似文章"_qs);
    EXPECT_EQ(window->按钮2->text(), u"检查原创度"_qs);
    EXPECT_EQ(window->按钮3->text(), u"重 置"_qs);
    EXPECT_EQ(window->按钮4->text(), u"伪原创处理"_qs);
    EXPECT_EQ(window->findChild<QTableView*>(u"超级列表框_result"_qs), window->超级列表框_result);
    EXPECT_EQ(window->超级列表框_result->model(), &window->Results());
    EXPECT_EQ(window->分组框1->geometry(), QRect(640, -136, 112, 72));
    EXPECT_EQ(window->标签_分段数量->geometry(), QRect(16, 208, 104, 24));
    EXPECT_EQ(window->按钮2->geometry(), QRect(16, 247, 80, 32));
    EXPECT_TRUE(window->超级列表框_result->isColumnHidden(0));
    EXPECT_EQ(window->超级列表框_result->columnWidth(1), 40);
    const QStringList headers = {QString(), QString(), u"分段文本"_qs, u"飘红数量"_qs,
                                 u"实时对比地址"_qs};
    for (int c = 0; c < check::kResultColumns; ++c) {
        EXPECT_EQ(window->Results().headerData(c, Qt::Horizontal).toString(), headers[c]) << c;
    }
    EXPECT_EQ(window->按钮2->font().pixelSize(), 14);
    EXPECT_EQ(window->标签2->font().pixelSize(), 10);
    // Given its engine, the window starts no browser of its own.
    EXPECT_EQ(window->超文本浏览框_baidu, nullptr);
    EXPECT_EQ(window->超文本浏览框_info, nullptr);

    // The layout is of the client area, below the menu bar.
    window->resize(700, 400);
    EXPECT_EQ(window->frameGeometry().size(), QSize(1024, 600));
    window->resize(1100, 700);
    const QWidget* client = window->centralWidget();
    EXPECT_EQ(client->height(), 700 - window->menuBar()->height());
    const MainWindowLayout l = ComputeMainWindowLayout(client->width(), client->height());
    EXPECT_EQ(window->分组框_left->geometry(), l.left);
    EXPECT_EQ(window->分组框_right->geometry(), l.right);
    EXPECT_EQ(window->超级列表框_result->geometry(), l.result);
    EXPECT_EQ(window->超级列表框_result->columnWidth(4), l.resultColumnWidth);
    EXPECT_EQ(window->标签2->geometry(), QRect(0, 0, 832, 16));
}

TEST_F(WindowTest, CommandsAreInTheMenuBarWithTheirShortcuts) {
    QStringList menus;
    for (QAction* menu : window->menuBar()->actions()) menus << menu->text();
    EXPECT_EQ(menus, (QStringList{u"文件(&F)"_qs, u"检查(&C)"_qs}));
    struct Row {
        QAction* action;
        QString text;
        QKeySequence keys;
    } rows[] = {
        {window->动作_打开, u"打开文章…"_qs, QKeySequence::Open},
        {window->动作_导出, u"导出报告…"_qs, QKeySequence::Save},
        {window->动作_检查, u"检查原创度"_qs, QKeySequence(Qt::CTRL | Qt::Key_Return)},
        {window->动作_停止, u"停止检查"_qs, QKeySequence(Qt::Key_Escape)},
        {window->动作_重置, u"重置"_qs, {}},
        {window->动作_重新检索, u"重新检索"_qs, {}},
        {window->动作_详情, u"查看相似网页"_qs, {}},
        {window->动作_排除网站, u"排除网站…"_qs, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text.toStdString());
        ASSERT_NE(r.action, nullptr);
        EXPECT_EQ(r.action->text(), r.text);
        EXPECT_EQ(r.action->shortcut(), r.keys);
        EXPECT_FALSE(r.action->associatedObjects().isEmpty());
    }
}

TEST_F(WindowTest, RewriteShowsTheNoticeAndChangesNothing) {
    window->编辑框_article->setPlainText(u"原文"_qs);
    platform::AnswerNextMessageBoxes({platform::kIdOk});
    window->按钮4->click();
    const auto shown = platform::TakeShownMessageBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, Text("功能开发中，敬请期待！"));
    EXPECT_EQ(shown[0].title, Text("提示"));
    EXPECT_EQ(shown[0].flags, 64);
    EXPECT_EQ(window->编辑框_article->toPlainText(), u"原文"_qs);
}

// The labels keep their places, widths and one face; whatever a caption says
// is readable in full: in the label, or the figure in the label ("—" for one
// that does not fit) and the whole in its tooltip, never cut off.
TEST_F(WindowTest, SummaryCaptionsAreReadableAtTheMinimumSizeAndMaximised) {
    const auto findings = [](int segments, int similar, int failed, int pagesEach) {
        std::vector<check::SegmentFinding> list;
        for (int n = 1; n <= segments; ++n) {
            check::SegmentFinding f;
            f.number = n;
            f.text = "段";
            f.state = n <= similar            ? check::SegmentState::Similar
                      : n <= similar + failed ? check::SegmentState::Failed
                                              : check::SegmentState::Original;
            if (f.state == check::SegmentState::Failed) f.reason = check::FailReason::Timeout;
            if (f.state == check::SegmentState::Similar) {
                // Pages of their own: the caption counts each page once.
                for (int p = 0; p < pagesEach; ++p) {
                    f.similarPages.push_back(check::FoundPage{
                        Text("http://a/" + std::to_string(n) + "-" + std::to_string(p)), "", "", true,
                        false});
                }
            }
            list.push_back(f);
        }
        return list;
    };
    struct Case {
        int segments, similar, failed, pagesEach;
        QString count, originality, similarCaption;
    };
    const Case cases[] = {
        {3, 1, 1, 2, u"分段数量：3"_qs, u"文章原创度：50%（1段未能检索）"_qs,
         u"该文章在网络上有：2篇相似文章"_qs},
        {5, 0, 5, 0, u"分段数量：5"_qs, u"文章原创度：无法计算（5段未能检索）"_qs,
         u"该文章在网络上有：0篇相似文章"_qs},
        {1200, 1190, 1, 100, u"分段数量：1200"_qs, u"文章原创度：1%（1段未能检索）"_qs,
         u"该文章在网络上有：119000篇相似文章"_qs},
    };
    const QRect places[] = {window->标签_分段数量->geometry(), window->标签_文章原创度->geometry(),
                            window->标签_相似数->geometry()};
    for (const QSize size : {QSize(kMinimumWidth, kMinimumHeight), QSize(1920, 1080)}) {
        window->resize(size);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.originality.toStdString() + " at " + std::to_string(size.width()));
            ASSERT_TRUE(window->Controller().LoadFindings(
                findings(c.segments, c.similar, c.failed, c.pagesEach), QDateTime()));
            const QLabel* labels[] = {window->标签_分段数量, window->标签_文章原创度,
                                      window->标签_相似数};
            const QString captions[] = {c.count, c.originality, c.similarCaption};
            for (int i = 0; i < 3; ++i) {
                const QLabel* label = labels[i];
                EXPECT_EQ(label->geometry(), places[i]);
                EXPECT_EQ(Caption(label), captions[i]);
                EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()),
                          label->contentsRect().width())
                    << label->text().toStdString();
                EXPECT_EQ(label->font(), window->标签_分段数量->font());
                EXPECT_EQ(label->font().pixelSize(), 14);
                EXPECT_FALSE(label->text().contains(u'…')) << label->text().toStdString();
                // What the label shows is the caption's head, with its figure or "—".
                const QString shown = label->text();
                EXPECT_TRUE(captions[i].startsWith(shown) ||
                            (shown.endsWith(u"：—"_qs) && captions[i].startsWith(shown.chopped(1))))
                    << shown.toStdString();
            }
        }
    }
}

// "重 置" can be taken back with Ctrl+Z, wherever the focus is, until the
// article is written again or a new run starts.
TEST_F(WindowTest, CtrlZAfterResetBringsTheArticleAndItsResultsBack) {
    engine.serve = [](const Text&) { return Page(testing::TwoSimilarPage()); };
    const QString article = ToQString(Repeat("龘", 40)) + u"\n"_qs + ToQString(Repeat("靐", 10));
    Check(article);
    ASSERT_EQ(Rows(), 2);
    const std::vector<check::SegmentFinding> before = window->Findings();
    const QString report = window->报告框->toPlainText();
    Activate();
    EXPECT_FALSE(window->动作_撤销重置->isEnabled());

    for (QWidget* focus : {static_cast<QWidget*>(window->编辑框_article),
                           static_cast<QWidget*>(window->超级列表框_result)}) {
        SCOPED_TRACE(focus->objectName().toStdString());
        window->按钮3->click();
        window->按钮3->click();  // a second reset of the emptied window changes nothing
        ASSERT_EQ(Rows(), 0);
        ASSERT_TRUE(window->编辑框_article->toPlainText().isEmpty());
        EXPECT_TRUE(window->动作_撤销重置->isEnabled());
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(window->编辑框_article->toPlainText(), article);
        ASSERT_EQ(Rows(), 2);
        EXPECT_EQ(window->Findings().size(), before.size());
        EXPECT_EQ(window->Findings()[1].similarPages.size(), before[1].similarPages.size());
        // Both segments found the same two pages.
        EXPECT_EQ(Caption(window->标签_相似数), u"该文章在网络上有：2篇相似文章"_qs);
        EXPECT_EQ(window->报告框->toPlainText(), report);
        EXPECT_FALSE(window->动作_撤销重置->isEnabled());
    }

    // Written again after the reset, Ctrl+Z is the box's own undo.
    window->按钮3->click();
    window->编辑框_article->setFocus();
    QTest::keyClicks(window->编辑框_article, u"x"_qs);
    EXPECT_FALSE(window->动作_撤销重置->isEnabled());
    QTest::keyClick(window->编辑框_article, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Rows(), 0);
    EXPECT_NE(window->编辑框_article->toPlainText(), article);

    // A reset during a run brings back what the run had read.
    engine.serve = [](const Text&) { return Page(testing::NoResultsPage(), true, 2); };
    const int start = engine.steps;
    engine.onStep = [&] {
        if (engine.steps == start + 3) window->按钮3->click();  // during the second page
    };
    // Text not read before: every segment is searched, none taken over.
    Check(ToQString(Repeat("齾", 36 * 3)));
    engine.onStep = nullptr;
    ASSERT_EQ(Rows(), 0);
    window->UndoReset();
    ASSERT_EQ(Rows(), 3);
    EXPECT_EQ(Cell(0, 3), Text("0"));
    EXPECT_EQ(Cell(2, 3), Text("未检查"));
    EXPECT_EQ(window->编辑框_article->toPlainText(), ToQString(Repeat("齾", 36 * 3)));

    // A new run forgets the reset.
    window->按钮3->click();
    Check(u"别的文章"_qs);
    EXPECT_FALSE(window->动作_撤销重置->isEnabled());
    EXPECT_FALSE(window->Controller().CanUndoReset());
}

TEST_F(WindowTest, CommandsAreEnabledAsTheControllerAllows) {
    const auto enabled = [&] {
        QString flags;
        for (QAction* a : {window->动作_检查, window->动作_停止, window->动作_重置,
                           window->动作_导出, window->动作_重新检索, window->动作_详情}) {
            flags += a->isEnabled() ? u'1' : u'0';
        }
        return flags;
    };
    // check, stop, reset, export, recheck, details
    EXPECT_EQ(enabled(), u"101000"_qs);
    QStringList during;
    std::vector<CheckController::State> states;
    QObject::connect(&window->Controller(), &CheckController::stateChanged,
                     [&](CheckController::State s) { states.push_back(s); });
    // The buttons are views of their commands: during a run the check button
    // is the stop command, and it goes grey with it.
    const auto button = [&](ActionButton* b) { return b->text() + (b->isEnabled() ? u"+"_qs : u"-"_qs); };
    QStringList buttons;
    engine.serve = [](const Text&) { return Page(testing::NoResultsPage(), true, 2); };
    engine.onStep = [&] {
        during << enabled();
        buttons << button(window->按钮2) + button(window->按钮3);
        if (engine.steps == 3) window->按钮2->click();
    };
    Check(ToQString(Repeat("龘", 36 * 3)));
    // Running (a row selected once read), then stopping after the stop.
    EXPECT_EQ(during.at(0), u"011000"_qs);
    EXPECT_EQ(during.at(2), u"011001"_qs);
    EXPECT_EQ(during.at(3), u"001001"_qs);
    EXPECT_EQ(buttons.at(0), u"停止检查+重 置+"_qs);
    EXPECT_EQ(buttons.at(3), u"停止检查-重 置+"_qs);
    EXPECT_EQ(button(window->按钮2), u"检查原创度+"_qs);
    EXPECT_EQ(states, (std::vector<CheckController::State>{CheckController::State::Running,
                                                           CheckController::State::Stopping,
                                                           CheckController::State::Idle}));
    // Ended: the report can be exported and the selected row searched again.
    EXPECT_EQ(enabled(), u"101111"_qs);
    window->SelectRow(2);
    EXPECT_EQ(Cell(2, 3), Text("未检查"));
    EXPECT_TRUE(window->动作_重新检索->isEnabled());
    engine.onStep = nullptr;
    engine.serve = [](const Text&) { return Page(testing::TwoSimilarPage()); };
    window->动作_重新检索->trigger();
    EXPECT_EQ(Cell(2, 3), Text("2"));
    EXPECT_EQ(Tint(2), kSimilarTint);
    EXPECT_EQ(Caption(window->标签_文章原创度), u"文章原创度：67%"_qs);
    EXPECT_EQ(Caption(window->标签_分段数量), u"分段数量：3"_qs);
    EXPECT_EQ(engine.navigations.size(), 3u);

    // A reset while a run goes on: nothing runs twice, nothing resets twice.
    engine.serve = [](const Text&) { return Page(testing::NoResultsPage(), true, 2); };
    during.clear();
    engine.onStep = [&] {
        during << enabled();
        if (during.size() == 1) window->动作_重置->trigger();
    };
    // Another article: the same one again would take over what was just read.
    Check(ToQString(Repeat("靐", 36 * 3)));
    EXPECT_EQ(during.at(0), u"011000"_qs);
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(enabled(), u"101000"_qs);
}

// Segments not searched during a pause need not wait it out: Esc ends the
// pause for the pacer at once, and the verification window closes.
TEST_F(WindowTest, RobotCheckPausesAreShownAndAStopEndsThemAtOnce) {
    int queries = 0;
    engine.serve = testing::RobotAtQuery(queries, {2});
    person.solveAfterSteps = 2;
    std::vector<int> asked;
    QObject::connect(&window->Controller(), &CheckController::robotCheckAsked,
                     [&](int number) { asked.push_back(number); });
    QString status, progress;
    const QMetaObject::Connection pause =
        QObject::connect(&window->Controller(), &CheckController::waitingForPacer, [&] {
            status = window->标签2->text();
            progress = window->进度条_check->text();
            window->动作_停止->trigger();
        });
    Check(ToQString(Repeat("龘", 36 * 4)));
    EXPECT_EQ(asked, std::vector<int>{2});
    EXPECT_EQ(person.shown, 1);
    EXPECT_EQ(person.closed, 1);
    EXPECT_TRUE(QRegularExpression(u"^百度要求放慢检索：\\d+ 秒后检索下一段（间隔 3 秒）$"_qs)
                    .match(status)
                    .hasMatch())
        << status.toStdString();
    EXPECT_TRUE(QRegularExpression(u" · 百度放慢检索：\\d+ 秒 · 预计剩余 \\d+:\\d\\d$"_qs)
                    .match(progress)
                    .hasMatch())
        << progress.toStdString();
    // The longest line the bar shows fits it at the window's minimum size.
    window->resize(kMinimumWidth, kMinimumHeight);
    const QString longest = u"第 888/888 段 · 搜狗微信放慢检索：88 秒 · 预计剩余 88:88"_qs;
    EXPECT_LE(QFontMetrics(window->进度条_check->font()).horizontalAdvance(longest),
              window->进度条_check->width());
    // Passed, the segment waits for the pacer before it is searched again;
    // the stop ends that pause at once, well before its 3 seconds.
    EXPECT_EQ(queries, 2);
    EXPECT_EQ(Cell(0, 3), Text("2"));
    EXPECT_EQ(Cell(1, 3), Text("未检查"));
    EXPECT_LT(engine.now, 3000);
    EXPECT_EQ(window->Controller().Pacer().IntervalMs(), 3000);
    EXPECT_FALSE(window->IsCheckRunning());

    // Stopped while the person is still at the verification: it closes at once.
    queries = 0;
    person.solveAfterSteps = 1000;
    engine.serve = testing::RobotAtQuery(queries, {1});
    QObject::disconnect(pause);
    const QMetaObject::Connection robot =
        QObject::connect(&window->Controller(), &CheckController::robotCheckAsked, [&] {
            status = window->标签2->text();
            progress = window->进度条_check->text();
            // The browser's own "完成" does not hide the wait.
            window->OnStatusTextChanged();
            window->动作_停止->trigger();
        });
    const std::int64_t before = engine.now;
    engine.now += 60000;  // past any pause
    // Another article: the same one again would take over what was just read.
    Check(ToQString(Repeat("靐", 36 * 2)));
    EXPECT_EQ(person.shown, 2);
    EXPECT_EQ(person.closed, 2);
    EXPECT_LT(engine.now - before, 60000 + 1000);
    EXPECT_EQ(Cell(0, 3), Text("未检查"));
    EXPECT_EQ(status, u"等待百度的安全验证…（第 1 段）：请在弹出的窗口中完成验证，或按 Esc 停止检查"_qs);
    EXPECT_TRUE(progress.endsWith(u" · 百度等待安全验证…"_qs)) << progress.toStdString();
    EXPECT_EQ(window->标签2->text(), u"检查已停止：共 2 段，2 段未检查，无法计算原创度"_qs);

    // Reset while the person is at the verification: it closes and everything clears.
    queries = 0;
    engine.serve = testing::RobotAtQuery(queries, {1});
    QObject::disconnect(robot);
    QObject::connect(&window->Controller(), &CheckController::robotCheckAsked,
                     [&] { window->动作_重置->trigger(); });
    engine.now += 60000;
    Check(ToQString(Repeat("爨", 36 * 2)));  // not read before: searched, not taken over
    EXPECT_EQ(person.shown, 3);
    EXPECT_EQ(person.closed, 3);
    EXPECT_FALSE(window->IsCheckRunning());
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(window->Controller().CurrentWait(), CheckController::Wait::Nothing);
}

// The report keeps the article's paragraphs and marks where each segment
// begins; a new run clears it and it fills as the segments end.
TEST_F(WindowTest, TheReportKeepsTheParagraphsAndFillsAsSegmentsEnd) {
    engine.serve = [](const Text&) { return Page(testing::TwoSimilarPage()); };
    Check(u"旧文章的内容"_qs);
    const auto shown = [&] {
        QTextDocument document;
        document.setHtml(window->报告框->toHtml());
        return document.toPlainText();
    };
    ASSERT_TRUE(shown().contains(u"旧文章的内容"_qs));

    // Two paragraphs; the first segment runs over the first one's end into
    // the second, and the blank the segmentation drops stays in the text.
    const QString dragon = ToQString(Repeat("龘", 30)) + u" 甲乙"_qs;  // 32 characters
    const auto thunder = [](int n) { return ToQString(Repeat("靐", n)); };
    QStringList during;
    engine.serve = [&](const Text&) {
        during << shown();
        return Page(testing::NoResultsPage());
    };
    Check(dragon + u"\n\n"_qs + thunder(50));
    ASSERT_EQ(Rows(), 3);
    // Cleared at the start, then each segment as it ends.
    ASSERT_EQ(during.size(), 3);
    EXPECT_FALSE(during[0].contains(u"旧文章"_qs));
    EXPECT_FALSE(during[0].contains(u"龘"_qs));
    EXPECT_TRUE(during[1].contains(u"1 "_qs + dragon + u"\n"_qs + thunder(4)));
    EXPECT_FALSE(during[1].contains(thunder(5)));
    EXPECT_TRUE(during[2].contains(thunder(4) + u"2 "_qs + thunder(36)));
    EXPECT_FALSE(during[2].contains(thunder(37)));

    // The paragraphs as they were, a small number where each segment begins.
    const QString text = shown();
    EXPECT_TRUE(text.endsWith(u"1 "_qs + dragon + u"\n"_qs + thunder(4) + u"2 "_qs + thunder(36) +
                              u"3 "_qs + thunder(10)))
        << text.toStdString();
    const QString html = window->报告框->toHtml();
    for (int n = 1; n <= 3; ++n) EXPECT_TRUE(html.contains(u"segment:%1"_qs.arg(n))) << n;
}

// The model follows the controller through runs, resets and loaded findings,
// and satisfies Qt's own checks of a model all the while.
TEST_F(WindowTest, TheResultModelPassesQtsModelChecks) {
    QAbstractItemModelTester tester(&window->Results(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&window->Results(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(&window->Results(), &QAbstractItemModel::dataChanged);
    std::map<std::string, int> tries;
    engine.serve = [&](const Text& address) {
        // The first page fails once; the rest are similar.
        return ++tries[address.Bytes()] == 1 &&
                       common::Contains(address, check::PercentEncode("甲"))
                   ? Page(testing::NoResultsPage(), false)
                   : Page(testing::TwoSimilarPage());
    };
    Check(ToQString(Repeat("甲", 36) + Repeat("乙", 36)));
    EXPECT_EQ(resets.count(), 1);
    // A change per finding (the retried one twice), then every row as the run ends.
    ASSERT_EQ(changes.count(), 4);
    EXPECT_EQ(changes.at(0).at(0).toModelIndex().row(), 0);
    EXPECT_EQ(changes.at(0).at(1).toModelIndex().column(), check::kResultColumns - 1);
    EXPECT_EQ(changes.at(2).at(0).toModelIndex().row(), 0);
    EXPECT_EQ(changes.at(3).at(1).toModelIndex().row(), 1);
    EXPECT_EQ(Cell(0, 3), Text("2"));
    EXPECT_EQ(window->Results().index(0, 3).data(Qt::TextAlignmentRole).toInt(),
              static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter));
    EXPECT_FALSE(window->Results().index(0, 0).flags().testFlag(Qt::ItemIsEditable));

    window->按钮3->click();
    EXPECT_EQ(resets.count(), 2);
    EXPECT_EQ(Rows(), 0);
}

TEST_F(WindowTest, RowsTheReportAndTheLegendShareOnePalette) {
    int query = 0;
    engine.serve = [&](const Text&) {
        switch (++query) {
            case 1:
                return Page(testing::TwoSimilarPage());
            case 2:
                return Page(testing::NoResultsPage());
            default:
                return Page("<html><body><p>其他</p></body></html>");
        }
    };
    Check(ToQString(Repeat("龘", 36 * 3)));
    const check::SegmentState states[] = {
        check::SegmentState::Similar, check::SegmentState::Original, check::SegmentState::Failed};
    const QColor tints[] = {kSimilarTint, kOriginalTint, kUnreadTint};
    const QString html = window->报告框->toHtml();
    const QString legend = window->报告页->标签_图例->text();
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        const QColor colour(QString::fromLatin1(report::ColoursOf(states[r]).background));
        EXPECT_EQ(colour, tints[r]);
        for (int c = 1; c < check::kResultColumns; ++c) EXPECT_EQ(Tint(r, c), colour);
        EXPECT_TRUE(html.contains(colour.name())) << colour.name().toStdString();
        EXPECT_TRUE(legend.contains(colour.name())) << legend.toStdString();
    }
    EXPECT_EQ(window->选项卡_right->currentIndex(), 1);
}

// The text column shows a few characters; the tooltip tells the whole row.
TEST_F(WindowTest, EachRowsTooltipHoldsItsWholeTextItsStateAndWhyItFailed) {
    int query = 0;
    engine.serve = [&](const Text&) {
        switch (++query) {
            case 1: return Page(testing::TwoSimilarPage());
            case 2: return Page(testing::NoResultsPage());
            default: return Page(Text(), false);  // fails, and again in the retry pass
        }
    };
    // What the tooltip shows, read as a person reads it.
    const auto shown = [&](int row, int column = 2) {
        QTextDocument document;
        document.setHtml(window->Results().index(row, column).data(Qt::ToolTipRole).toString());
        return document.toPlainText();
    };
    QStringList during;
    engine.onStep = [&] {
        if (engine.steps == 1) during << shown(2);
    };
    // Text that looks like markup is shown as written.
    const QString third = ToQString(Repeat("靐", 20)) + u"<b>粗</b>"_qs;
    Check(ToQString(Repeat("龘", 36) + Repeat("齉", 36)) + third);
    EXPECT_EQ(during, QStringList{u"第 3 段 · 等待检索\n"_qs + third});
    EXPECT_EQ(shown(0), u"第 1 段 · 相似：2 个相似网页\n"_qs + ToQString(Repeat("龘", 36)));
    EXPECT_EQ(shown(1), u"第 2 段 · 原创：没有相似网页\n"_qs + ToQString(Repeat("齉", 36)));
    EXPECT_EQ(shown(2), u"第 3 段 · 未能检索：页面加载失败\n"_qs + third);
    // Every cell of the row tells the same.
    EXPECT_EQ(shown(2, 4), shown(2));
}

// A page the reader could not read is kept in the cache folder; its row says
// where, and its menu shows the file in the file manager.
TEST_F(WindowTest, AnUnreadablePageIsKeptAndItsRowLeadsToIt) {
    engine.serve = [](const Text& address) {
        return Page(common::Contains(address, check::PercentEncode("齉"))
                        ? Text("<html><body><div id=\"wrapper\">改版后的页面</div></body></html>")
                        : testing::NoResultsPage());
    };
    Check(ToQString(Repeat("龘", 36) + Repeat("齉", 36)));
    ASSERT_EQ(Rows(), 2);
    const Text kept = window->Findings()[1].keptPage;
    ASSERT_FALSE(kept.IsEmpty());
    EXPECT_TRUE(window->Findings()[0].keptPage.IsEmpty());
    const QString path = ToQString(kept);
    EXPECT_TRUE(path.startsWith(qEnvironmentVariable("XDG_CACHE_HOME") + u'/')) << path.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains(FromQString(u"改版后的页面"_qs).Bytes().c_str()));
    EXPECT_TRUE(window->Results().index(1, 2).data(Qt::ToolTipRole).toString().contains(path));

    Text shown;
    platform::SetShowInFileManagerHandlerForTests([&](const Text& p) {
        shown = p;
        return true;
    });
    window->SelectRow(0);
    EXPECT_FALSE(window->动作_打开页面文件夹->isEnabled());
    window->SelectRow(1);
    ASSERT_TRUE(window->动作_打开页面文件夹->isEnabled());
    window->动作_打开页面文件夹->trigger();
    platform::SetShowInFileManagerHandlerForTests({});
    EXPECT_EQ(shown, kept);
}

// How a run kept elsewhere comes back: the rows, the summary, the report,
// and the commands of a finished run.
TEST_F(WindowTest, FindingsLoadedFromElsewhereShowAsAFinishedRun) {
    std::vector<check::SegmentFinding> kept(3);
    for (int i = 0; i < 3; ++i) {
        kept[static_cast<std::size_t>(i)].number = i + 1;
        kept[static_cast<std::size_t>(i)].text = Repeat("龘", 36);
    }
    check::FoundPage page;
    page.address = "http://a/1";
    page.similar = true;
    kept[0].state = check::SegmentState::Similar;
    kept[0].similarPages = {page};
    kept[0].pageAddress = "https://127.0.0.1:9/s?wd=x";
    kept[1].state = check::SegmentState::Original;
    // kept[2]: the run was cut short before it.
    const QDateTime at(QDate(2026, 12, 1), QTime(9, 30));
    ASSERT_TRUE(window->Controller().LoadFindings(kept, at));
    ASSERT_EQ(Rows(), 3);
    EXPECT_EQ(Cell(0, 0), Text("http://a/1\r\n"));
    EXPECT_EQ(Cell(0, 4), Text("https://127.0.0.1:9/s?wd=x"));
    EXPECT_EQ(Cell(2, 3), Text("未检查"));
    EXPECT_EQ(Caption(window->标签_分段数量), u"分段数量：3"_qs);
    EXPECT_EQ(Caption(window->标签_文章原创度), u"文章原创度：50%（1段未检查）"_qs);
    EXPECT_EQ(Caption(window->标签_相似数), u"该文章在网络上有：1篇相似文章"_qs);
    EXPECT_EQ(window->Controller().CheckedAt(), at);
    EXPECT_EQ(window->选项卡_right->currentIndex(), 1);
    EXPECT_TRUE(window->动作_导出->isEnabled());
    window->SelectRow(2);
    EXPECT_TRUE(window->动作_重新检索->isEnabled());

    // Findings out of order, or a run under way, are refused and change nothing.
    std::swap(kept[0], kept[1]);
    EXPECT_FALSE(window->Controller().LoadFindings(kept, at));
    bool refused = false;
    engine.onStep = [&] { refused = !window->Controller().LoadFindings({}, at); };
    Check(ToQString(Repeat("龘", 10)));
    EXPECT_TRUE(refused);
    EXPECT_EQ(Rows(), 1);
}

// A row taken over from an earlier search shows its clock beside its number,
// the number still in full: from row 10 on, the column widens to hold both.
TEST_F(WindowTest, MarkedRowsKeepTheirNumbersInView) {
    const QTableView* list = window->超级列表框_result;
    for (const int rows : {9, 12, 120}) {
        SCOPED_TRACE(rows);
        std::vector<check::SegmentFinding> kept(static_cast<std::size_t>(rows));
        for (int i = 0; i < rows; ++i) {
            check::SegmentFinding& f = kept[static_cast<std::size_t>(i)];
            f.number = i + 1;
            f.text = Repeat("龘", 36);
            f.state = check::SegmentState::Original;
            f.reused = i % 2 == 1;
        }
        ASSERT_TRUE(window->Controller().LoadFindings(kept, QDateTime::currentDateTime()));
        for (const int row : {rows - 1, rows - 2}) {
            const QModelIndex number = window->Results().index(row, check::kColumnNumber);
            EXPECT_GE(list->visualRect(number).width(), list->sizeHintForIndex(number).width()) << row;
        }
        // The other columns share what is left, as ever.
        EXPECT_EQ(list->columnWidth(2),
                  static_cast<int>((list->width() - list->columnWidth(check::kColumnNumber)) / 3.0 - 20));
    }
    ASSERT_TRUE(window->Controller().LoadFindings({}, QDateTime::currentDateTime()));
    EXPECT_EQ(list->columnWidth(check::kColumnNumber), kNumberColumnWidth);
}

struct ProcessEnded {
    int code;
};

TEST_F(WindowTest, EndingTheProcessRunsTheTeardown) {
    platform::SetProcessEndHandlerForTests([](int code) { throw ProcessEnded{code}; });
    Text versionAtEnd, keyAtEnd;
    bool documentAtEnd = false;
    const auto teardown = [&] {
        versionAtEnd = CurrentVersion;
        keyAtEnd = UpdateKey;
        documentAtEnd = SearchDocument != nullptr;
        DestroyGlobals();
    };

    // Closing the window: exit code 0, globals released.
    platform::RegisterTeardown(teardown);
    ComparisonAddress = "https://x/s?wd=1";
    try {
        window->OnCloseRequested();
    } catch (const ProcessEnded& ended) {
        EXPECT_EQ(ended.code, 0);
    }
    EXPECT_TRUE(documentAtEnd);
    EXPECT_EQ(SearchDocument, nullptr);
    EXPECT_EQ(ComparisonAddress, Text(""));
    CreateGlobals();

    // The creation handler sets the version and key, then the update check;
    // with no update server it tells the user and ends the process.
    MainWindow starting(Settings(testing::kFakeHost, "127.0.0.1:1"), &runEngines);
    platform::RegisterTeardown(teardown);
    platform::AnswerNextMessageBoxes({platform::kIdOk});
    try {
        starting.OnMainWindowCreated();
        ADD_FAILURE() << "the process did not end";
    } catch (const ProcessEnded& ended) {
        EXPECT_EQ(ended.code, 0);
    }
    const auto shown = platform::TakeShownMessageBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, Text("网络不稳定，请稍后再试！"));
    EXPECT_EQ(versionAtEnd, Text(common::kProductVersion));
    EXPECT_EQ(keyAtEnd, Text(common::kUpdateKey));
    EXPECT_EQ(SearchDocument, nullptr);
    CreateGlobals();
    platform::SetProcessEndHandlerForTests({});
}

TEST_F(WindowTest, WithoutAnUpdateHostStartUpGoesStraightToTheWindow) {
    // A distribution build: no manifest fetched, no message, the process goes on.
    platform::SetProcessEndHandlerForTests([](int code) { throw ProcessEnded{code}; });
    platform::TakeShownMessageBoxes();
    platform::AnswerNextMessageBoxes({platform::kIdOk});  // answers the box that must not come
    CurrentVersion = "";
    MainWindow distribution(Settings(testing::kFakeHost, ""), &runEngines);
    EXPECT_NO_THROW(distribution.OnMainWindowCreated());
    EXPECT_TRUE(platform::TakeShownMessageBoxes().empty());
    platform::AnswerNextMessageBoxes({});
    EXPECT_EQ(CurrentVersion, Text(common::kProductVersion));
    EXPECT_EQ(UpdateKey, Text(common::kUpdateKey));
    platform::SetProcessEndHandlerForTests({});

    // Any named host keeps the check; only the empty one turns it off.
    EXPECT_FALSE(update::HasUpdateChannel(""));
    EXPECT_TRUE(update::HasUpdateChannel("127.0.0.1:1"));
    EXPECT_TRUE(update::HasUpdateChannel(" "));
}

// Details window -----------------------------------------------------------

class DetailsWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        QFile::remove(ToQString(DetailsPositionFile()));
        platform::SetOpenInBrowserHandlerForTests([this](const Text& a) {
            opened.push_back(a);
            return browserAnswers;
        });
    }
    void TearDown() override {
        platform::SetOpenInBrowserHandlerForTests({});
        WindowTest::TearDown();
    }
    // A run of one segment whose similar pages are column 0's addresses and
    // whose result page was column 4; its row selected, then double-clicked.
    DetailsWindow* OpenRow(const Text& column0, const Text& column4) {
        check::SegmentFinding finding;
        finding.number = 1;
        finding.text = "段落";
        for (const Text& address : common::Split(column0, "\r\n")) {
            check::FoundPage page;
            page.address = address;
            page.similar = true;
            finding.similarPages.push_back(page);
        }
        finding.state = finding.similarPages.empty() ? check::SegmentState::Original
                                                     : check::SegmentState::Similar;
        finding.pageAddress = column4;
        EXPECT_TRUE(window->Controller().LoadFindings({finding}, QDateTime::currentDateTime()));
        EXPECT_EQ(Cell(0, 0), column0);
        EXPECT_EQ(Cell(0, 4), column4);
        window->SelectRow(0);
        window->OpenDetailsWindow();
        return window->OpenDetails();
    }
    void WritePosition(const char* content) {
        QFile file(ToQString(DetailsPositionFile()));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(content);
    }
    QByteArray StoredPosition() {
        QFile file(ToQString(DetailsPositionFile()));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
    std::vector<Text> opened;
    bool browserAnswers = true;  // false: the desktop has no browser
};

TEST_F(DetailsWindowTest, ListsTheRowsPagesAndOpensThem) {
    DetailsWindow* details = OpenRow("http://a/1\r\nhttp://b/2\r\n", "https://s/s?wd=x");
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->windowTitle(), u"第 1 段的相似网页 - 原创度检索详情"_qs);
    EXPECT_FALSE(details->标签_无网页->isVisible());
    EXPECT_EQ(details->size(), QSize(kDetailsWidth, kDetailsHeight));
    QTableWidget* list = details->超级列表框1;
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->item(0, 0)->text(), u"1"_qs);
    EXPECT_EQ(list->item(0, DetailsWindow::kColumnAddress)->text(), u"http://a/1"_qs);
    EXPECT_EQ(list->item(1, 0)->text(), u"2"_qs);
    EXPECT_EQ(list->item(1, DetailsWindow::kColumnAddress)->text(), u"http://b/2"_qs);
    EXPECT_EQ(ComparisonAddress, Text("https://s/s?wd=x"));

    details->OnSimilarPageDoubleClicked();  // no selection: nothing
    list->selectRow(1);
    details->OnSimilarPageDoubleClicked();
    details->按钮1->click();
    EXPECT_EQ(opened, (std::vector<Text>{"http://b/2", "https://s/s?wd=x"}));

    // One window at a time; an empty column 0 gives an empty list.
    DetailsWindow* second = OpenRow("", "");
    EXPECT_EQ(window->findChildren<QWidget*>(u"DetailsWindow"_qs).size(), 1);
    EXPECT_EQ(second->超级列表框1->rowCount(), 0);
    EXPECT_TRUE(second->标签_无网页->isVisible());
    EXPECT_EQ(second->标签_无网页->text(), u"这一段没有找到相似网页"_qs);
    EXPECT_EQ(ComparisonAddress, Text(""));

    window->SelectRow(-1);
    window->OpenDetailsWindow();
    EXPECT_EQ(window->OpenDetails(), second);
    // Esc closes it.
    second->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(second));
    QTest::keyClick(second->超级列表框1, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->OpenDetails(), nullptr);

    // Given only a row's cells, the pages are column 0's addresses.
    check::ResultRow row;
    row.cells[check::kColumnSimilarUrls] = "http://c/3\r\n\r\n";
    row.cells[check::kColumnComparison] = "https://s/s?wd=y";
    row.cells[check::kColumnNumber] = "7";
    DetailsWindow* bare = OpenRow("http://d/4\r\n", "");
    bare->OnDetailsWindowCreated(&row, nullptr);
    EXPECT_EQ(bare->windowTitle(), u"第 7 段的相似网页 - 原创度检索详情"_qs);
    ASSERT_EQ(bare->超级列表框1->rowCount(), 2);
    EXPECT_EQ(bare->超级列表框1->item(0, DetailsWindow::kColumnAddress)->text(), u"http://c/3"_qs);
    EXPECT_EQ(bare->超级列表框1->item(1, DetailsWindow::kColumnAddress)->text(), QString());
    EXPECT_EQ(ComparisonAddress, Text("https://s/s?wd=y"));
}

TEST_F(DetailsWindowTest, FollowsItsRowAndGoesWhenTheRowsAreReplaced) {
    const QPointer<DetailsWindow> details = OpenRow("http://a/1\r\n", "https://s/s?wd=x");
    ASSERT_TRUE(details);
    // Its row searched again: the pages the row has now.
    engine.serve = [](const Text&) { return Page(testing::TwoSimilarPage()); };
    window->动作_重新检索->trigger();
    ASSERT_TRUE(details);
    ASSERT_EQ(details->超级列表框1->rowCount(), 2);
    EXPECT_EQ(details->超级列表框1->item(1, DetailsWindow::kColumnAddress)->text(), u"http://a/2"_qs);
    // Another run replaces the rows: the row it showed is gone, and so is it.
    Check(ToQString(Repeat("龘", 10)));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(details);
}

TEST_F(DetailsWindowTest, OpensOnlyWebAddresses) {
    DetailsWindow* details =
        OpenRow("file:///etc/passwd\r\nsmb://host/share/x.exe\r\nhttps://ok/1\r\n", "file:///home");
    // What is not opened is said.
    platform::AnswerNextMessageBoxes({platform::kIdOk, platform::kIdOk, platform::kIdOk});
    for (int row = 0; row < 3; ++row) {
        details->超级列表框1->selectRow(row);
        details->OnSimilarPageDoubleClicked();
    }
    details->按钮1->click();
    EXPECT_EQ(opened, (std::vector<Text>{"https://ok/1"}));
    std::vector<platform::ShownMessageBox> shown = platform::TakeShownMessageBoxes();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_TRUE(common::Find(shown[0].text, "无法在浏览器中打开：\r\nfile:///etc/passwd\r\n") == 1);
    EXPECT_EQ(shown[0].flags, platform::kMbIconError);
    EXPECT_TRUE(common::Find(shown[2].text, "无法在浏览器中打开：\r\nfile:///home\r\n") == 1);

    // No browser on the desktop: the page and the comparison address say so;
    // a row never searched has no comparison address.
    browserAnswers = false;
    platform::AnswerNextMessageBoxes({platform::kIdOk, platform::kIdOk, platform::kIdOk});
    details = OpenRow("https://ok/1\r\n", "https://s/s?wd=x");
    details->超级列表框1->selectRow(0);
    details->OnSimilarPageDoubleClicked();
    details->按钮1->click();
    details = OpenRow("", "");
    details->按钮1->click();
    shown = platform::TakeShownMessageBoxes();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_TRUE(common::Find(shown[0].text, "无法在浏览器中打开：\r\nhttps://ok/1\r\n") == 1);
    EXPECT_TRUE(common::Find(shown[1].text, "无法在浏览器中打开：\r\nhttps://s/s?wd=x") == 1);
    EXPECT_EQ(shown[2].text, Text("这一段还没有检索，没有实时对比地址。"));
    platform::AnswerNextMessageBoxes({});
}

// The file lives in the user's own runtime folder, and a link planted in its
// place is replaced, not written through.
TEST_F(DetailsWindowTest, PositionFileIsPrivateAndNeverFollowsALink) {
    const QString positionFile = ToQString(DetailsPositionFile());
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    EXPECT_TRUE(positionFile.startsWith(runtime + u'/')) << positionFile.toStdString();

    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(u"victim"_qs);
    QFile target(victim);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("precious");
    target.close();
    QFile::remove(positionFile);
    ASSERT_TRUE(QFile::link(victim, positionFile));

    OpenRow("", "")->move(150, 60);
    delete window->OpenDetails();
    QFile kept(victim);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("precious"));
    EXPECT_FALSE(QFileInfo(positionFile).isSymLink());
    EXPECT_EQ(StoredPosition(), QByteArray("150-60"));
    EXPECT_EQ(QFile::permissions(positionFile), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ReadUser | QFileDevice::WriteUser);
}

TEST_F(DetailsWindowTest, PositionFileRules) {
    const platform::ScreenSize screen = platform::PrimaryScreenSize();
    const QPoint centred((screen.width - kDetailsWidth) / 2, (screen.height - kDetailsHeight) / 2);
    const std::string w = std::to_string(screen.width), h = std::to_string(screen.height);
    struct Case {
        std::string content;
        QPoint expected;
    } cases[] = {
        {"120-80", {120, 80}}, {"100--20", {100, 20}}, {"-20-100", centred},  {"0-80", centred},
        {"120-0", centred},    {w + "-80", centred},   {"120-" + h, centred}, {"120", centred},
        {"", centred},         {"abc-def", centred},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        delete window->OpenDetails();  // it would save its own place over the file
        WritePosition(c.content.c_str());
        DetailsWindow* details = OpenRow("", "");
        EXPECT_EQ(details->pos(), c.expected);
    }

    // Saved on replacement and on close, as left-top.
    DetailsWindow* details = OpenRow("", "");
    details->move(100, -20);
    OpenRow("", "");
    EXPECT_EQ(StoredPosition(), QByteArray("100--20"));
    window->OpenDetails()->move(130, 90);
    window->OpenDetails()->close();  // closing destroys the window
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->OpenDetails(), nullptr);
    EXPECT_EQ(StoredPosition(), QByteArray("130-90"));

    // A window still open when the main window ends the process keeps its place too.
    OpenRow("", "")->move(140, 70);
    platform::SetProcessEndHandlerForTests([](int code) { throw code; });
    EXPECT_THROW(window->OnCloseRequested(), int);
    platform::SetProcessEndHandlerForTests({});
    EXPECT_EQ(StoredPosition(), QByteArray("140-70"));
}

// One finished run, shared by the tests below: two segments of a corpus
// article (the second also copied by a page on www.example.net), one page the
// run cannot read and one invented segment; the user's own sites are

// Article files -------------------------------------------------------------

// Qt's own dialogs and buttons speak the user's language; a system with no
// language set gets the tool's own, Chinese.
TEST(QtTranslations, FollowTheSystemsLanguage) {
    struct Row {
        QLocale locale;
        QString cancel;
    };
    const Row rows[] = {{QLocale(u"zh_CN"_qs), u"取消"_qs},
                        {QLocale::c(), u"取消"_qs},
                        {QLocale(u"de_DE"_qs), u"Abbrechen"_qs},
                        {QLocale(u"en_US"_qs), u"Cancel"_qs}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.locale.name().toStdString());
        const QStringList loaded = InstallQtTranslations(row.locale);
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), row.cancel);
        for (QTranslator* t : QCoreApplication::instance()->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
    }
}

TEST(ReportFile, IsNamedAfterTheArticlesFirstWordsAndTheDate) {
    const QDate day(2026, 12, 12);
    const struct {
        QString article, name;
    } rows[] = {
        {u"  红烧肉的家常做法，先把肉切块。\n第二段"_qs, u"红烧肉的家常做法-2026-12-12"_qs},
        {u"一二三四五六七八九十甲乙丙丁"_qs, u"一二三四五六七八九十甲乙-2026-12-12"_qs},
        {u"a/b\\c*d\"e<f>g|h i\tj。"_qs, u"abcdefghij-2026-12-12"_qs},
        {u"\n\n第二行才有字"_qs, u"第二行才有字-2026-12-12"_qs},
        {u"，。"_qs, u"原创度报告-2026-12-12"_qs},
        {QString(), u"原创度报告-2026-12-12"_qs},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ReportBaseName(row.article, day), row.name) << row.article.toStdString();
    }
}

TEST_F(WindowTest, ExportStartsInTheDocumentsFolderAndSaysWhereTheReportWent) {
    Check(u"红烧肉的家常做法，先把肉切块"_qs);
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!QFileInfo(folder).isDir()) folder = QDir::homePath();
    EXPECT_EQ(window->DefaultReportPath(), folder + u"/红烧肉的家常做法-"_qs +
                                               QDate::currentDate().toString(u"yyyy-MM-dd"_qs) +
                                               u".html"_qs);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"报告.csv"_qs);
    ASSERT_TRUE(window->ExportReport(path));
    EXPECT_EQ(window->标签2->text(), u"报告已保存到 "_qs + QDir::toNativeSeparators(path));
    // One that cannot be written says so.
    platform::AnswerNextMessageBoxes({platform::kIdOk});
    EXPECT_FALSE(window->ExportReport(dir.filePath(u"没有的文件夹/报告.html"_qs)));
    const std::vector<platform::ShownMessageBox> shown = platform::TakeShownMessageBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(common::Find(shown[0].text, "无法保存报告："), 1);
    platform::AnswerNextMessageBoxes({});
}

TEST_F(WindowTest, ArticleFilesLoadAsUtf8OrGbkAndAnUnreadableOneChangesNothing) {
    QTemporaryDir dir;
    const QString article = u"红烧肉的做法\n第二行：肥而不腻"_qs;
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    };
    const QByteArray gbk = QByteArray::fromStdString(FromQString(article).Bytes());
    ASSERT_NE(gbk, article.toUtf8());
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"utf8.txt", article.toUtf8()},
        {"gbk.txt", gbk},
        {"bom-crlf.txt", "\xEF\xBB\xBF" + article.toUtf8().replace("\n", "\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->编辑框_article->setPlainText(u"旧的文章"_qs);
        EXPECT_TRUE(window->LoadArticleFile(write(c.name, c.bytes)));
        EXPECT_EQ(window->编辑框_article->toPlainText(), article);
        window->编辑框_article->undo();  // nothing the box held is lost
        EXPECT_EQ(window->编辑框_article->toPlainText(), u"旧的文章"_qs);
    }

    // A missing file, a folder and a binary file: a message each, the article kept.
    platform::TakeShownMessageBoxes();
    platform::AnswerNextMessageBoxes({platform::kIdOk, platform::kIdOk, platform::kIdOk});
    for (const QString& bad :
         {dir.filePath(u"missing.txt"_qs), dir.path(),
          write("picture.png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16))}) {
        EXPECT_FALSE(window->LoadArticleFile(bad)) << bad.toStdString();
    }
    const auto shown = platform::TakeShownMessageBoxes();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].flags, platform::kMbIconError);
    EXPECT_TRUE(common::Contains(shown[0].text, FromQString(dir.filePath(u"missing.txt"_qs))));
    platform::AnswerNextMessageBoxes({});
    EXPECT_EQ(window->编辑框_article->toPlainText(), u"旧的文章"_qs);

    // Dropped on the box, the file is loaded instead of its address inserted;
    // Ctrl+Return then checks it.
    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(dir.filePath(u"gbk.txt"_qs))});
    QWidget* viewport = window->编辑框_article->viewport();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    EXPECT_EQ(window->编辑框_article->toPlainText(), article);
    // Shortcuts of the window need it active.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window->编辑框_article, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(window->编辑框_article->toPlainText(), article);

    // The same file again is a new version of the article checked: its rows
    // stay, to be rechecked. Another file takes them away, undoably; during a
    // run none is opened.
    EXPECT_TRUE(window->LoadArticleFile(dir.filePath(u"gbk.txt"_qs)));
    EXPECT_EQ(Rows(), 1);
    EXPECT_TRUE(window->LoadArticleFile(dir.filePath(u"utf8.txt"_qs)));
    EXPECT_EQ(Rows(), 0);
    QTest::keyClick(window->编辑框_article, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Rows(), 1);
    bool refused = false;
    engine.onStep = [&] { refused = !window->LoadArticleFile(dir.filePath(u"utf8.txt"_qs)); };
    Check(u"别的文章"_qs);
    engine.onStep = nullptr;
    EXPECT_TRUE(refused);
    EXPECT_EQ(window->编辑框_article->toPlainText(), u"别的文章"_qs);
}

}  // namespace
}  // namespace tallowin::app

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const QTemporaryDir root;
    tallowin::testing::KeepUserFoldersIn(root);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    tallowin::app::CreateGlobals();
    const int result = RUN_ALL_TESTS();
    tallowin::app::DestroyGlobals();
    return result;
}
