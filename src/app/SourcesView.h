// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The 来源 tab: the verified sources of the check on screen by share beside
// the engine's figures and the verdict, all as the controller has them, and for the
// selected source the article and the page's text side by side,
// the shared passages marked in both and scrolled together. Page text is
// shown as plain text only: nothing a page says is ever taken as markup.

#include <QString>
#include <QWidget>
#include <map>
#include <memory>
#include <vector>

#include "sources/Verify.h"

class QAction;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace tallowin::app {

class ActionButton;
class CheckController;
class ElidedLabel;
class SourcesModel;

class SourcesView : public QWidget {
    Q_OBJECT

public:
    explicit SourcesView(QWidget* parent = nullptr);

    // Shows the check on screen of `controller` from now on, as it changes
    // (the controller must outlive the view): its verified sources, or where
    // their verification stands, beside the engine's own figures, which are
    // never replaced by them.
    void Follow(const CheckController& controller);
    // The commands its button shows: verify, or stop while verifying.
    void SetActions(QAction* verify, QAction* stop);
    // Selects a source by its row (its place in the report).
    void SelectSource(int row);
    int SelectedSource() const { return source_; }
    // The passage both texts are centred on; -1 when none.
    int CurrentPassage() const { return passage_; }
    void ShowPassage(int passage);

    SourcesModel& Model() const { return *model_; }

    QLabel* 标签_来源总计 = nullptr;
    ActionButton* 按钮_核对来源 = nullptr;
    QTableView* 列表框_来源 = nullptr;
    // The selected source's title and address, cut in the middle when long.
    ElidedLabel* 标签_来源网页 = nullptr;
    QPushButton* 按钮_上一处 = nullptr;
    QPushButton* 按钮_下一处 = nullptr;
    QLabel* 标签_片段 = nullptr;
    QPlainTextEdit* 原文框 = nullptr;
    QPlainTextEdit* 来源框 = nullptr;

signals:

private:
    struct Span {
        int articleFrom, articleTo, pageFrom, pageTo;
    };
    // Everything from the controller, the panes only when the report changed.
    void Show();
    void SetReport(const std::shared_ptr<const sources::SourcesReport>& report);
    // The engine's figures, which stand beside the sources' and are never
    // replaced by them, and the verdict of both.
    QString Figures() const;
    void ShowSource(int row);
    void ShowTotals();
    void Mark();
    void FollowScroll(bool fromArticle);

    const CheckController* controller_ = nullptr;
    SourcesModel* model_ = nullptr;
    std::shared_ptr<const sources::SourcesReport> report_;
    bool busy_ = false;
    QAction* verify_ = nullptr;
    QAction* stop_ = nullptr;
    int source_ = -1;
    int passage_ = -1;
    std::vector<Span> spans_;
    // The article as shown and where each passage edge of every source falls in it.
    std::map<int, int> articleAt_;
    bool following_ = false;
};

}  // namespace tallowin::app
