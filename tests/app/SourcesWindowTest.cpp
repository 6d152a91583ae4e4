// SPDX-License-Identifier: GPL-3.0-or-later
// The window's verified sources over the fake engine: the similar pages are
// real pages of a local HTTP server, fetched and compared in the background.

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextBrowser>
#include <cstdio>
#include <memory>
#include <optional>

#include "app/CheckController.h"
#include "app/DetailsWindow.h"
#include "app/HistoryDialog.h"
#include "desktop/Settings.h"
#include "app/MainWindow.h"
#include "app/ReportFile.h"
#include "app/ReportView.h"
#include "app/SegmentResultsModel.h"
#include "app/ElidedLabel.h"
#include "app/SourceVerification.h"
#include "app/SourcesModel.h"
#include "app/SourcesView.h"
#include "history/SqliteStore.h"
#include "platform/QtText.h"
#include "report/ArticleLayout.h"
#include "report/Report.h"
#include "report/StatePalette.h"
#include "sources/Verdict.h"
#include "testing/AllowPrivate.h"
#include "testing/FakeEngines.h"
#include "testing/FakeSearchEngine.h"
#include "testing/ServerProcess.h"

namespace tallowin::app {
namespace {

using common::Text;
using platform_gui::ToQString;
using testing::ClassicBlock;
using testing::FakeEngine;
using testing::Page;

// 30 and 27 counting characters: punctuation and line breaks never count.
const QString kA = u"红烧肉是很多家庭餐桌上的常客，想做得肥而不腻，关键在于选料和火候。"_qs;
const QString kB = u"最好选用三层分明的五花肉，切成三厘米见方的块，冷水下锅焯水。"_qs;
const QString kHostileTitle = u"<b>粗体</b><img src=x>红烧肉"_qs;

void WriteFile(const QString& path, const QString& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

QString PageHtml(const QString& title, const QString& body) {
    return u"<html><head><meta charset=\"utf-8\"><title>"_qs + title.toHtmlEscaped() +
           u"</title></head><body>"_qs + body + u"</body></html>"_qs;
}

class SourcesWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new QTemporaryDir;
        const QDir dir(folder_->path());
        // The whole article, under a title that is markup.
        WriteFile(dir.filePath(u"one.html"_qs),
                  PageHtml(kHostileTitle, u"<p>"_qs + kA + u"</p><p>"_qs + kB + u"</p>"_qs));
        // Only the second paragraph, among text of its own.
        WriteFile(dir.filePath(u"two.html"_qs),
                  PageHtml(u"转载"_qs, u"<p>今天天气不错，我们去公园散步吧。</p><p>"_qs + kB +
                                           u"</p><script>document.write('红烧肉是很多家庭餐桌上的常客')</script>"_qs));
        pages_ = new test_servers::ServerProcess(
            {"python3", "-u", "-m", "http.server", "--bind", "127.0.0.1", "0", "--directory",
             folder_->path().toStdString()},
            true);
        // "Serving HTTP on 127.0.0.1 port N (...)"
        std::sscanf(pages_->FirstLine().c_str(), "Serving HTTP on 127.0.0.1 port %d", &port_);
        silent_ = new test_servers::ServerProcess(
            {"python3", std::string(TALLOWIN_SOURCE_DIR) + "/tests/http/http_test_server.py"}, true);
    }
    static void TearDownTestSuite() {
        delete silent_;
        delete pages_;
        delete folder_;
    }

    void SetUp() override {
        ASSERT_GT(port_, 0) << pages_->FirstLine();
        desktop::SaveExcludedSites({});
        testing::AllowPrivatePorts({port_, silent_->Port()});
        desktop::SetVerifiesAfterRun(true);
        desktop::SetChosenEngines({"baidu"});
        window = std::make_unique<MainWindow>(
            MainWindowSettings{testing::kFakeHost, testing::kFakeHost, common::kUpdateHost, {},
                               // A history of its own: no test takes over what another read.
                               history.filePath(u"history.sqlite3"_qs).toStdString()},
            &runEngines);
        window->show();
    }
    void TearDown() override { window.reset(); }

    QTemporaryDir history;

    static std::string Address(const std::string& path) {
        return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
    }
    // Every segment's result page names these pages, each similar.
    void ServeSimilar(const std::vector<std::string>& addresses) {
        std::string html = "<html><body>";
        for (const std::string& a : addresses) html += ClassicBlock(a, "<em>红烧肉的做法</em>");
        html += "</body></html>";
        engine.serve = [html](const Text&) { return Page(Text(html.c_str())); };
    }
    // Runs the check; the sources follow on their own.
    void CheckAndVerify(const QString& article = kA + u'\n' + kB) {
        QSignalSpy ended(&window->Verification(), &SourceVerification::finished);
        window->编辑框_article->setPlainText(article);
        window->按钮2->click();
        ASSERT_TRUE(window->Verification().IsBusy());
        ASSERT_TRUE(ended.wait(20000));
        ASSERT_NE(window->Controller().Sources(), nullptr);
    }
    QString Cell(int row, int column) const {
        return window->来源页->Model().index(row, column).data().toString();
    }
    // A label's whole caption: the tooltip's first line when the label shows only its head.
    static QString WindowCaption(const QLabel* label) {
        const QString first = label->toolTip().section(u'\n', 0, 0);
        return first.startsWith(label->text().section(u'（', 0, 0)) ? first : label->text();
    }

    // The details window is open (it closes when another check is on screen).
    bool DetailsShown() const { return window->OpenDetails() != nullptr && window->OpenDetails()->isVisible(); }
    // A summary caption in full: what does not fit its label is in its tooltip.
    static QString Caption(const QLabel* label) {
        return label->toolTip().isEmpty() ? label->text() : label->toolTip();
    }
    // Every view of the window tells of `findings` and its `sources` (null:
    // not verified), and of nothing else: the rows, the captions and the
    // verdict under them, the report tab, the 来源 tab and its header, the
    // status strip, the details window.
    void ExpectEveryViewShows(const std::vector<check::SegmentFinding>& findings,
                              const sources::SourcesReport* sources) {
        const report::Figures figures = report::FiguresOf(findings);
        const auto caption = &Caption;
        ASSERT_EQ(window->Results().rowCount(), static_cast<int>(findings.size()));
        for (std::size_t r = 0; r < findings.size(); ++r) {
            const int row = static_cast<int>(r);
            EXPECT_EQ(window->Results().index(row, check::kColumnSegment).data().toString(),
                      ToQString(findings[r].text));
            EXPECT_EQ(window->Results().index(row, check::kColumnRedCount).data().toString(),
                      QString::number(report::CountingPages(findings[r])));
        }
        EXPECT_EQ(caption(window->标签_分段数量), u"分段数量：%1"_qs.arg(findings.size()));
        const QString status = window->标签2->text();
        const QString header = window->来源页->标签_来源总计->text();
        const QString report = window->报告框->toPlainText();
        if (findings.empty()) {
            EXPECT_EQ(caption(window->标签_文章原创度), u"文章原创度：0%"_qs);
            EXPECT_EQ(caption(window->标签_相似数), u"该文章在网络上有：0篇相似文章"_qs);
            EXPECT_TRUE(report.isEmpty()) << report.toStdString();
            EXPECT_FALSE(header.contains(u"搜索引擎"_qs)) << header.toStdString();
            EXPECT_FALSE(status.contains(u"原创度"_qs) || status.contains(u"复制比"_qs)) << status.toStdString();
        } else {
            const QString originality = QString::fromStdString(figures.originalityCaption);
            const QString similar = QString::fromStdString(figures.similarCaption);
            EXPECT_TRUE(caption(window->标签_文章原创度).startsWith(originality));
            EXPECT_TRUE(caption(window->标签_相似数).startsWith(similar));
            EXPECT_TRUE(report.contains(originality) && report.contains(similar)) << report.toStdString();
            EXPECT_TRUE(header.contains(u"搜索引擎："_qs + caption(window->标签_文章原创度) + u" · "_qs +
                                        caption(window->标签_相似数)))
                << header.toStdString();
            EXPECT_TRUE(status.contains(u"共 %1 段"_qs.arg(findings.size()))) << status.toStdString();
        }
        EXPECT_EQ(window->来源页->Model().rowCount(), sources ? static_cast<int>(sources->sources.size()) : 0);
        EXPECT_EQ(window->报告框->toHtml().contains(u"source:"_qs), sources != nullptr);
        const std::optional<sources::ArticleVerdicts> verdicts = report::VerdictsOf(findings, sources);
        EXPECT_EQ(window->标签_核对结论->isVisible(), verdicts.has_value());
        if (verdicts) {
            const QString headline = QString::fromStdString(sources::VerdictHeadline(*verdicts));
            EXPECT_EQ(WindowCaption(window->标签_核对结论), headline);
            EXPECT_TRUE(header.contains(headline)) << header.toStdString();
            EXPECT_TRUE(status.contains(headline)) << status.toStdString();
            EXPECT_TRUE(report.startsWith(headline)) << report.toStdString();
        } else {
            for (const QString& view : {header, status, report}) {
                EXPECT_FALSE(view.contains(u"核对来源后"_qs)) << view.toStdString();
            }
        }
        if (sources != nullptr) {
            const QString total = u"总文字复制比 "_qs + QString::fromStdString(sources::SharePercent(sources->total.totalShare));
            EXPECT_TRUE(header.contains(total)) << header.toStdString();
            EXPECT_TRUE(status.contains(total)) << status.toStdString();
            for (std::size_t i = 0; i < sources->sources.size(); ++i) {
                const sources::SourceResult& page = sources->sources[i];
                EXPECT_EQ(Cell(static_cast<int>(i), SourcesModel::kTitle),
                          QString::fromStdString(page.Title()).simplified());
                EXPECT_EQ(Cell(static_cast<int>(i), SourcesModel::kMatched), QString::number(page.match.matchedChars));
            }
        } else if (!findings.empty()) {
            EXPECT_TRUE(header.contains(u"来源尚未核对"_qs)) << header.toStdString();
            EXPECT_TRUE(status.contains(u"来源未核对"_qs)) << status.toStdString();
        }
        if (DetailsShown()) {
            const DetailsWindow* details = window->OpenDetails();
            EXPECT_EQ(details->超级列表框1->isColumnHidden(DetailsWindow::kColumnShare), sources == nullptr);
        }
    }

    FakeEngine engine;
    testing::FakeEngineSet fakes{engine};
    checkrun::Engines runEngines = fakes.Engines();
    std::unique_ptr<MainWindow> window;

    static QTemporaryDir* folder_;
    static test_servers::ServerProcess* pages_;
    static test_servers::ServerProcess* silent_;
    static int port_;
};
QTemporaryDir* SourcesWindowTest::folder_ = nullptr;
test_servers::ServerProcess* SourcesWindowTest::pages_ = nullptr;
test_servers::ServerProcess* SourcesWindowTest::silent_ = nullptr;
int SourcesWindowTest::port_ = 0;

TEST_F(SourcesWindowTest, AfterARunTheSourcesAreListedByShareBesideTheEnginesFigures) {
    ServeSimilar({Address("two.html"), Address("missing.html"), Address("one.html")});
    CheckAndVerify();
    // Two segments name the same three pages: three similar articles, not six.
    ASSERT_EQ(window->Results().rowCount(), 2);
    EXPECT_EQ(window->标签_相似数->text(), u"该文章在网络上有：3篇相似文章"_qs);

    SourcesModel& model = window->来源页->Model();
    ASSERT_EQ(model.rowCount(), 3);
    // The largest share first, the page that could not be read last.
    EXPECT_EQ(Cell(0, SourcesModel::kTitle), kHostileTitle);
    EXPECT_EQ(Cell(0, SourcesModel::kShare), u"100.0%"_qs);
    EXPECT_EQ(Cell(0, SourcesModel::kMatched), u"57"_qs);
    EXPECT_EQ(Cell(0, SourcesModel::kSite), u"127.0.0.1"_qs);
    EXPECT_EQ(Cell(0, SourcesModel::kState), u"已核对"_qs);
    EXPECT_EQ(Cell(1, SourcesModel::kTitle), u"转载"_qs);
    // 27 of 57: the script's copy of the first paragraph is no visible text.
    EXPECT_EQ(Cell(1, SourcesModel::kShare), QString::fromStdString(sources::SharePercent(27.0 / 57)));
    EXPECT_EQ(Cell(1, SourcesModel::kMatched), u"27"_qs);
    EXPECT_TRUE(Cell(2, SourcesModel::kState).startsWith(u"未能打开"_qs)) << Cell(2, 4).toStdString();
    EXPECT_EQ(Cell(2, SourcesModel::kShare), QString());

    // The engine's figures stay, the sources' stand beside them.
    const QString totals = window->来源页->标签_来源总计->text();
    EXPECT_TRUE(totals.contains(u"文章原创度：0%"_qs)) << totals.toStdString();
    EXPECT_TRUE(totals.contains(u"该文章在网络上有：3篇相似文章"_qs)) << totals.toStdString();
    EXPECT_TRUE(totals.contains(u"总文字复制比 100.0%"_qs)) << totals.toStdString();
    EXPECT_EQ(window->标签_文章原创度->text(), u"文章原创度：0%"_qs);
    EXPECT_TRUE(window->标签2->text().contains(u"总文字复制比 100.0%"_qs)) << window->标签2->text().toStdString();

    // The report tab names each passage's sources; the details window each page's share.
    const QString report = window->报告框->toHtml();
    EXPECT_TRUE(report.contains(u"source:0"_qs));
    EXPECT_TRUE(report.contains(u"source:1"_qs));
    window->SelectRow(0);
    window->OpenDetailsWindow();
    QTableWidget* pages = window->OpenDetails()->超级列表框1;
    ASSERT_EQ(pages->rowCount(), 3);
    EXPECT_FALSE(pages->isColumnHidden(DetailsWindow::kColumnShare));
    EXPECT_EQ(pages->item(0, DetailsWindow::kColumnShare)->text(),
              QString::fromStdString(sources::SharePercent(27.0 / 57)));
    EXPECT_EQ(pages->item(1, DetailsWindow::kColumnShare)->text(), u"—"_qs);
    EXPECT_EQ(pages->item(2, DetailsWindow::kColumnShare)->text(), u"100.0%"_qs);
    // The share is of the whole article, and says so: the window lists one segment's pages.
    EXPECT_EQ(pages->horizontalHeaderItem(DetailsWindow::kColumnShare)->text(), u"占全文"_qs);
    EXPECT_TRUE(pages->item(2, DetailsWindow::kColumnShare)->toolTip().contains(u"占全文 100.0%"_qs));

    // A recheck of a row, or a new run, forgets the sources of the last one.
    desktop::SetVerifiesAfterRun(false);
    delete window->OpenDetails();
    window->SelectRow(1);
    window->RecheckSelectedRow();
    EXPECT_EQ(window->Controller().Sources(), nullptr);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(window->来源页->标签_来源总计->text().contains(u"来源尚未核对"_qs));
    window->动作_核对来源->trigger();
    ASSERT_TRUE(window->Verification().IsBusy());
    window->按钮2->click();
    EXPECT_FALSE(window->Verification().IsBusy());
    EXPECT_EQ(window->Controller().Sources(), nullptr);
}

// Whatever puts a check on screen (a run, the history with or without the
// sources kept, Ctrl+O of another article, a reset and its undo) puts all of
// it on every view at once.
TEST_F(SourcesWindowTest, EveryViewShowsTheCheckOnScreenThroughEachChange) {
    // A: two segments, one similar page (27 of its 57 characters).
    ServeSimilar({Address("two.html")});
    CheckAndVerify();
    const std::vector<check::SegmentFinding> a = window->Findings();
    const std::shared_ptr<const sources::SourcesReport> sourcesOfA = window->Controller().Sources();
    ExpectEveryViewShows(a, sourcesOfA.get());
    window->SelectRow(0);
    window->OpenDetailsWindow();
    ExpectEveryViewShows(a, sourcesOfA.get());

    // B: one segment, two similar pages, each holding all of it.
    ServeSimilar({Address("one.html"), Address("two.html")});
    CheckAndVerify(kB);
    const std::vector<check::SegmentFinding> b = window->Findings();
    const std::shared_ptr<const sources::SourcesReport> sourcesOfB = window->Controller().Sources();
    ASSERT_NE(report::FiguresOf(a).distinctPages, report::FiguresOf(b).distinctPages);
    ASSERT_NE(sourcesOfA->total.totalShare, sourcesOfB->total.totalShare);
    EXPECT_FALSE(DetailsShown());
    ExpectEveryViewShows(b, sourcesOfB.get());
    window->SelectRow(0);
    window->OpenDetailsWindow();

    // A again, from the history, with the sources kept for it: every view
    // reads as it did once A was verified, its verdict and 来源 tab included.
    HistoryDialog* dialog = window->OpenHistoryDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->SelectCheck(1);
    dialog->按钮_打开->click();
    EXPECT_FALSE(DetailsShown());
    ASSERT_NE(window->Controller().Sources(), nullptr);
    EXPECT_NE(window->Controller().Sources(), sourcesOfA);
    ExpectEveryViewShows(a, sourcesOfA.get());
    EXPECT_TRUE(window->标签2->text().startsWith(u"已打开 "_qs)) << window->标签2->text().toStdString();
    window->SelectRow(1);
    window->OpenDetailsWindow();
    ExpectEveryViewShows(a, sourcesOfA.get());

    // A row of it searched again, not verified: its sources go, from the
    // history too, and A opened again says they were not verified.
    desktop::SetVerifiesAfterRun(false);
    window->RecheckSelectedRow();
    const std::vector<check::SegmentFinding> rechecked = window->Findings();
    ExpectEveryViewShows(rechecked, nullptr);
    dialog = window->OpenHistoryDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->SelectCheck(1);
    dialog->按钮_打开->click();
    ExpectEveryViewShows(rechecked, nullptr);
    desktop::SetVerifiesAfterRun(true);

    // Ctrl+O of another article: nothing of A stays beside it, and Ctrl+Z brings A back.
    const QTemporaryDir files;
    const QString other = QDir(files.path()).filePath(u"另一篇.txt"_qs);
    WriteFile(other, u"另一篇文章，还没有检查过。"_qs);
    ASSERT_TRUE(window->LoadArticleFile(other));
    EXPECT_EQ(window->编辑框_article->toPlainText(), u"另一篇文章，还没有检查过。"_qs);
    EXPECT_FALSE(DetailsShown());
    ExpectEveryViewShows({}, nullptr);
    EXPECT_TRUE(window->标签2->text().contains(u"另一篇.txt"_qs)) << window->标签2->text().toStdString();
    window->UndoReset();
    EXPECT_EQ(window->编辑框_article->toPlainText(), kA + u'\n' + kB);
    ExpectEveryViewShows(rechecked, nullptr);

    // A new run of A (nothing changed, nothing searched), verified; reset; undone.
    ServeSimilar({Address("two.html")});
    CheckAndVerify();
    const std::shared_ptr<const sources::SourcesReport> sourcesAgain = window->Controller().Sources();
    ExpectEveryViewShows(window->Findings(), sourcesAgain.get());
    EXPECT_TRUE(Caption(window->标签_文章原创度).contains(u"（上次 0%）"_qs));
    const std::vector<check::SegmentFinding> again = window->Findings();
    window->按钮3->click();
    ExpectEveryViewShows({}, nullptr);
    window->UndoReset();
    ExpectEveryViewShows(again, sourcesAgain.get());
    EXPECT_EQ(window->Controller().Sources(), sourcesAgain);
    window->SelectRow(0);
    window->OpenDetailsWindow();
    ExpectEveryViewShows(again, sourcesAgain.get());
}

TEST_F(SourcesWindowTest, TheSelectedSourceSitsBesideTheArticleWithItsPassagesMarkedInBoth) {
    ServeSimilar({Address("one.html"), Address("two.html")});
    CheckAndVerify();
    SourcesView* view = window->来源页;
    view->SelectSource(1);
    ASSERT_EQ(view->SelectedSource(), 1);
    const QList<QTextEdit::ExtraSelection> article = view->原文框->extraSelections();
    const QList<QTextEdit::ExtraSelection> page = view->来源框->extraSelections();
    ASSERT_EQ(article.size(), 1);
    ASSERT_EQ(page.size(), 1);
    const QString shared = u"最好选用三层分明的五花肉，切成三厘米见方的块，冷水下锅焯水"_qs;
    EXPECT_EQ(article[0].cursor.selectedText(), shared);
    EXPECT_EQ(page[0].cursor.selectedText(), shared);
    EXPECT_EQ(view->原文框->toPlainText(), kA + u'\n' + kB);
    EXPECT_TRUE(view->来源框->toPlainText().startsWith(u"今天天气不错"_qs));

    // The whole article on one page: one passage across its line break.
    view->SelectSource(0);
    ASSERT_EQ(view->原文框->extraSelections().size(), 1);
    EXPECT_EQ(view->原文框->extraSelections()[0].cursor.selectedText(),
              (kA + u'\n' + kB).chopped(1).replace(u'\n', QChar::ParagraphSeparator));
    EXPECT_EQ(view->CurrentPassage(), 0);
    EXPECT_FALSE(view->按钮_下一处->isEnabled());

    // A page's title is its text, never markup: in the list, its tooltip and over the pane.
    EXPECT_EQ(view->标签_来源网页->textFormat(), Qt::PlainText);
    EXPECT_TRUE(view->标签_来源网页->FullText().startsWith(kHostileTitle));
    // Where it has no room, it is cut in the middle and told whole in the tooltip.
    view->标签_来源网页->resize(150, view->标签_来源网页->height());
    const QString shown = view->标签_来源网页->text();
    EXPECT_TRUE(shown.startsWith(u"<b>"_qs) && shown.contains(u'…') && shown.endsWith(u".html"_qs))
        << shown.toStdString();
    QTextDocument headerTip;
    headerTip.setHtml(view->标签_来源网页->toolTip());
    EXPECT_TRUE(headerTip.toPlainText().startsWith(kHostileTitle + u'\n')) << headerTip.toPlainText().toStdString();
    const QString tip = view->Model().index(0, SourcesModel::kTitle).data(Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.contains(u"&lt;b&gt;粗体&lt;/b&gt;&lt;img src=x&gt;"_qs)) << tip.toStdString();
    EXPECT_FALSE(tip.contains(u"<b>"_qs));
    EXPECT_FALSE(window->报告框->toHtml().contains(u"<img"_qs));
}

TEST_F(SourcesWindowTest, VerifyingCanBeStoppedAndIsStartedByHand) {
    const std::string silent =
        "http://127.0.0.1:" + std::to_string(silent_->Port()) + "/silent";
    // Today's layout gives the real addresses: no redirect link to resolve first.
    std::string html = "<html><body>";
    for (const std::string& a : {silent, Address("two.html")}) {
        html += testing::TodaysResult(Text("http://127.0.0.1:9/link?url=x"), Text(a.c_str()),
                                      "<em>红烧肉的做法</em>")
                    .Bytes();
    }
    html += "</body></html>";
    engine.serve = [html](const Text&) { return Page(Text(html.c_str())); };
    // The user turns the verification after a run off.
    ASSERT_TRUE(window->动作_检查后核对来源->isChecked());
    window->动作_检查后核对来源->trigger();
    EXPECT_FALSE(desktop::VerifiesAfterRun());
    window->编辑框_article->setPlainText(kA + u'\n' + kB);
    window->按钮2->click();
    EXPECT_FALSE(window->Verification().IsBusy());
    EXPECT_EQ(window->选项卡_right->currentIndex(), 1);
    // Nothing verified, nothing of a verdict: the window as it always was.
    EXPECT_FALSE(window->标签_核对结论->isVisible());
    EXPECT_FALSE(window->报告页->标签_图例->text().contains(u"已核实"_qs));

    ASSERT_TRUE(window->动作_核对来源->isEnabled());
    window->动作_核对来源->trigger();
    EXPECT_EQ(window->选项卡_right->currentWidget(), window->来源页);
    ASSERT_TRUE(window->Verification().IsBusy());
    EXPECT_FALSE(window->动作_核对来源->isEnabled());
    // The page that never answers holds up nothing but itself; Esc ends it.
    QSignalSpy ended(&window->Verification(), &SourceVerification::finished);
    QSignalSpy progress(&window->Verification(), &SourceVerification::progressChanged);
    ASSERT_TRUE(progress.wait(10000));
    EXPECT_TRUE(window->标签2->text().contains(u" · 核对来源："_qs));
    ASSERT_TRUE(window->动作_停止->isEnabled());
    window->动作_停止->trigger();
    ASSERT_TRUE(ended.wait(5000));
    const auto report = window->Controller().Sources();
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(report->stopped);
    ASSERT_EQ(report->sources.size(), 2U);
    EXPECT_EQ(report->sources[0].match.matchedChars, 27);
    EXPECT_EQ(QString::fromStdString(report->sources[1].page.reason), u"已停止"_qs);
    EXPECT_TRUE(window->来源页->标签_来源总计->text().contains(u"已停止"_qs));

    // Started again, then the findings reset under it: nothing of it stays.
    window->来源页->按钮_核对来源->click();
    ASSERT_TRUE(window->Verification().IsBusy());
    EXPECT_EQ(window->来源页->按钮_核对来源->text(), u"停止核对"_qs);
    window->按钮3->click();
    EXPECT_FALSE(window->Verification().IsBusy());
    EXPECT_EQ(window->Controller().Sources(), nullptr);
    EXPECT_FALSE(window->动作_核对来源->isEnabled());
}

// The settings name the services of the user's own network a page may be read
// from, host and port; any other stays unread, and the row says why. An entry
// that is no HOST:PORT allows nothing, and the status line says so.
TEST_F(SourcesWindowTest, APageOnAPrivatePortTheSettingsDoNotNameIsNotRead) {
    testing::AllowPrivate({u"127.0.0.1:%1"_qs.arg(port_), u"127.0.0.1"_qs});
    ServeSimilar({Address("one.html"), "http://127.0.0.1:" + std::to_string(silent_->Port()) + "/admin"});
    CheckAndVerify();
    ASSERT_EQ(window->来源页->Model().rowCount(), 2);
    EXPECT_EQ(Cell(0, SourcesModel::kShare), u"100.0%"_qs);
    EXPECT_TRUE(Cell(1, SourcesModel::kState).contains(u"内网地址，未核对"_qs)) << Cell(1, SourcesModel::kState).toStdString();
    EXPECT_TRUE(window->标签2->text().contains(u"“127.0.0.1”不是“主机:端口”，未采用"_qs))
        << window->标签2->text().toStdString();
}

// Segment 1 is the first paragraph and the start of the second, segment 2 the
// rest of it. Both are flagged by the same two pages: one holds the second
// paragraph, the other is gone.
TEST_F(SourcesWindowTest, OneAnswerFromTheEngineAndThePagesAndTheCheckOpensWithIt) {
    const QString headline = u"核对来源后：原创 0%（已核实抄袭 47%；未核实 53%）"_qs;
    ServeSimilar({Address("two.html"), Address("missing.html")});
    CheckAndVerify();
    // The engine's figures keep their places and texts; the answer stands under them.
    EXPECT_EQ(window->标签_文章原创度->text(), u"文章原创度：0%"_qs);
    EXPECT_TRUE(window->标签_核对结论->isVisible());
    EXPECT_EQ(WindowCaption(window->标签_核对结论), headline);
    EXPECT_TRUE(window->标签_核对结论->toolTip().contains(u"上面的文章原创度是搜索引擎按段计的"_qs));
    EXPECT_TRUE(window->标签2->text().contains(headline)) << window->标签2->text().toStdString();
    EXPECT_TRUE(window->来源页->标签_来源总计->text().contains(headline));
    EXPECT_TRUE(window->报告框->toPlainText().startsWith(headline)) << window->报告框->toPlainText().toStdString();
    EXPECT_TRUE(window->报告页->标签_图例->text().contains(u"仅搜索引擎标红"_qs));

    // Each row by its verdict: the first mostly the engine's word alone, with why and which page.
    const auto tint = [this](int row) {
        return window->Results().index(row, 2).data(Qt::BackgroundRole).value<QColor>();
    };
    const auto tip = [this](int row) { return window->Results().index(row, 2).data(Qt::ToolTipRole).toString(); };
    EXPECT_EQ(tint(0), QColor(QString::fromLatin1(report::ColoursOf(sources::Verdict::Unverified).background)));
    EXPECT_EQ(tint(1), QColor(QString::fromLatin1(report::ColoursOf(sources::Verdict::Verified).background)));
    EXPECT_TRUE(tip(0).contains(u"未核实 30 字，已核实 3 字"_qs)) << tip(0).toStdString();
    EXPECT_TRUE(tip(0).contains(u"未能取回"_qs)) << tip(0).toStdString();
    EXPECT_TRUE(tip(1).contains(u"网页 [1] 转载 含有这段文字"_qs)) << tip(1).toStdString();
    // The report tab marks each stretch, not only each segment.
    const QString report = window->报告框->toHtml();
    EXPECT_TRUE(report.contains(QString::fromLatin1(report::ColoursOf(sources::Verdict::Unverified).background)));
    EXPECT_TRUE(report.contains(QString::fromLatin1(report::ColoursOf(sources::Verdict::Verified).background)));

    // Opened from the history after a reset, the check reads the same, its sources and all.
    window->按钮3->click();
    EXPECT_FALSE(window->标签_核对结论->isVisible());
    EXPECT_EQ(window->来源页->Model().rowCount(), 0);
    std::unique_ptr<history::SqliteStore> store =
        history::SqliteStore::Open(history.filePath(u"history.sqlite3"_qs).toStdString()).store;
    ASSERT_TRUE(store);
    ASSERT_EQ(store->ListChecks()->size(), 1U);
    ASSERT_TRUE(window->OpenCheck(store->ListChecks()->front().id));
    EXPECT_EQ(WindowCaption(window->标签_核对结论), headline);
    EXPECT_EQ(tint(0), QColor(QString::fromLatin1(report::ColoursOf(sources::Verdict::Unverified).background)));
    EXPECT_TRUE(window->报告框->toPlainText().startsWith(headline));
    ASSERT_EQ(window->来源页->Model().rowCount(), 2);
    EXPECT_EQ(Cell(0, SourcesModel::kMatched), u"27"_qs);
    window->来源页->SelectSource(0);
    ASSERT_EQ(window->来源页->来源框->extraSelections().size(), 1);
    EXPECT_EQ(window->来源页->来源框->extraSelections()[0].cursor.selectedText(),
              u"最好选用三层分明的五花肉，切成三厘米见方的块，冷水下锅焯水"_qs);
    const QTemporaryDir out;
    ASSERT_TRUE(window->ExportReport(out.filePath(u"r.json"_qs)));
    QFile json(out.filePath(u"r.json"_qs));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    EXPECT_TRUE(json.readAll().contains("\"unverified_chars\": 30"));

    // A row searched again was not verified: the answer goes until the sources are verified again.
    desktop::SetVerifiesAfterRun(false);
    window->SelectRow(1);
    window->RecheckSelectedRow();
    EXPECT_FALSE(window->标签_核对结论->isVisible());
    EXPECT_EQ(tint(1), StateBackground(check::SegmentState::Similar));
    EXPECT_FALSE(store->LoadCheck(store->ListChecks()->front().id)->sources);
}

// The engine flags only the first segment; the page it names holds the second too.
TEST_F(SourcesWindowTest, ASegmentTheEngineMissedIsShownWithThePageThatHoldsIt) {
    const std::string html = "<html><body>" + ClassicBlock(Address("one.html"), "<em>红烧肉的做法</em>") +
                             "</body></html>";
    int searches = 0;
    engine.serve = [&searches, html](const Text&) {
        return ++searches == 1 ? Page(Text(html.c_str())) : Page(testing::NoResultsPage());
    };
    CheckAndVerify();
    EXPECT_EQ(window->Findings()[1].state, check::SegmentState::Original);
    EXPECT_EQ(WindowCaption(window->标签_核对结论), u"核对来源后：原创 0%（已核实抄袭 100%，其中 42% 搜索引擎未标出）"_qs);
    EXPECT_EQ(window->Results().index(1, 2).data(Qt::BackgroundRole).value<QColor>(),
              QColor(QString::fromLatin1(report::ColoursOf(sources::Verdict::Verified).background)));
    window->SelectRow(1);
    window->OpenDetailsWindow();
    ASSERT_NE(window->OpenDetails(), nullptr);
    EXPECT_EQ(window->OpenDetails()->超级列表框1->rowCount(), 0);
    EXPECT_EQ(window->OpenDetails()->标签_无网页->text(),
              u"搜索引擎没有为这一段找到相似网页，\n但核对来源时，网页 [1] "_qs + kHostileTitle +
                  u" 含有它的 24 个字（见“来源”页）"_qs);
    EXPECT_EQ(window->OpenDetails()->标签_无网页->textFormat(), Qt::PlainText);
}

TEST_F(SourcesWindowTest, TheExportCarriesTheSources) {
    ServeSimilar({Address("one.html")});
    CheckAndVerify();
    const QTemporaryDir out;
    const QString csv = out.filePath(u"报告.csv"_qs);
    ASSERT_TRUE(window->ExportReport(csv));
    QFile sourcesCsv(out.filePath(u"报告-sources.csv"_qs));
    ASSERT_TRUE(sourcesCsv.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(sourcesCsv.readAll()).contains(u"100.0%"_qs));
    const QString json = out.filePath(u"报告.json"_qs);
    ASSERT_TRUE(window->ExportReport(json));
    QFile jsonFile(json);
    ASSERT_TRUE(jsonFile.open(QIODevice::ReadOnly));
    const QByteArray content = jsonFile.readAll();
    EXPECT_TRUE(content.contains("\"sources\"")) << content.constData();
    EXPECT_TRUE(content.contains("one.html"));
    EXPECT_EQ(SourcesCsvPath(u"/a/b.c/报告"_qs), u"/a/b.c/报告-sources"_qs);
}

}  // namespace
}  // namespace tallowin::app
