// SPDX-License-Identifier: GPL-3.0-or-later
// Titles come from the pages the engine lists: whatever markup they hold is
// shown as the characters it is made of, in every view that shows them, and
// never interpreted (an image of /dev/zero, a local file, a link).

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QTextDocumentFragment>
#include <vector>

#include "app/CheckController.h"
#include "app/DetailsWindow.h"
#include "check/ResultList.h"
#include "platform/QtText.h"
#include "testing/FakeSearchEngine.h"

namespace tallowin::app {
namespace {

using platform_gui::ToQString;

// What a person reads of a widget's text: rich text is rendered first.
QString Shown(const QString& text, Qt::TextFormat format = Qt::AutoText) {
    const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    return rich ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

// Every text and tooltip under `root`, as shown.
std::vector<QString> ShownTexts(const QWidget* root, bool tooltips) {
    std::vector<QString> shown;
    for (const QAbstractItemView* view : root->findChildren<QAbstractItemView*>()) {
        const QAbstractItemModel* model = view->model();
        if (model == nullptr) continue;
        for (int r = 0; r < model->rowCount(); ++r) {
            for (int c = 0; c < model->columnCount(); ++c) {
                const QModelIndex index = model->index(r, c);
                // An item's own text is painted as plain text; its tooltip is interpreted.
                shown.push_back(tooltips ? Shown(model->data(index, Qt::ToolTipRole).toString())
                                         : model->data(index, Qt::DisplayRole).toString());
            }
        }
    }
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        shown.push_back(tooltips ? Shown(label->toolTip()) : Shown(label->text(), label->textFormat()));
    }
    return shown;
}

bool AnyContains(const std::vector<QString>& texts, const QString& part) {
    for (const QString& text : texts) {
        if (text.contains(part)) return true;
    }
    return false;
}

TEST(PageText, TitlesWithMarkupAreShownAsWritten) {
    // Harmless stand-ins for <img src="/dev/zero">: rendered, they lose their markup.
    const char* const titles[] = {
        "<b>红烧肉</b>的做法<img src=\"no-such-picture.png\">",
        "<a href=\"file:///etc/passwd\">链接</a> &amp; <i>斜体</i>",
        "<qt>成都三日游</qt>",
    };
    check::SegmentFinding finding;
    finding.number = 1;
    finding.text = "红烧肉的做法";
    finding.state = check::SegmentState::Similar;
    for (const char* title : titles) {
        check::FoundPage page;
        page.address = "http://www.baidu.com/link?url=x";
        page.url = "https://a.example/1";
        page.title = title;
        page.similar = true;
        finding.similarPages.push_back(page);
    }
    testing::FakeEngine engine;
    CheckController controller(
        checkrun::Road({{checkrun::Engine{nullptr, &engine, &engine, nullptr, testing::kFakeHost}}, &engine, &engine}, {}));
    ASSERT_TRUE(controller.LoadFindings({finding}, QDateTime::currentDateTime()));

    DetailsWindow details(nullptr, controller, 0);
    const std::vector<QString> texts = ShownTexts(&details, false);
    const std::vector<QString> tips = ShownTexts(&details, true);
    for (const char* title : titles) {
        EXPECT_TRUE(AnyContains(texts, ToQString(title))) << title;
        EXPECT_TRUE(AnyContains(tips, ToQString(title))) << title;
    }
}

}  // namespace
}  // namespace tallowin::app

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
