// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SourcesView.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "app/ActionButton.h"
#include "app/CheckController.h"
#include "app/ElidedLabel.h"
#include "app/SourcesModel.h"
#include "platform/QtText.h"

namespace tallowin::app {

using platform_gui::ToQString;

namespace {

// kShared tints every shared passage in both panes; kCurrent, darker, tints the passage now
// chosen.
const QColor kShared(0xff, 0xd6, 0xd6);
const QColor kCurrent(0xff, 0x9c, 0x9c);

// The text as shown (line breaks as "\n") and where each of the given byte
// offsets falls in it. The offsets lie on character boundaries, so the text
// converts piece by piece as it would whole.
std::map<int, int> MapOffsets(std::string_view bytes, std::set<int> offsets, QString& shown) {
    // The text's end is added as an offset, so the last piece runs to the end and the whole text
    // is shown.
    const int size = static_cast<int>(bytes.size());
    offsets.insert(size);
    std::map<int, int> at;
    shown.clear();
    int from = 0;
    for (const int offset : offsets) {
        // Clamping keeps each piece within the text and never backwards; an offset past the end
        // maps to the full length.
        const int to = std::clamp(offset, from, size);
        QString piece = QString::fromUtf8(bytes.substr(static_cast<std::size_t>(from),
                                                       static_cast<std::size_t>(to - from)));
        // "\r" is removed piece by piece, so "ab\r\ncd" with offset 4 gives "ab\n" with 4 at 3,
        // and 6 at 5.
        piece.remove(u'\r');
        shown += piece;
        // The position is counted in the QString's units after the text before it, keyed by the
        // original byte offset.
        at[offset] = static_cast<int>(shown.size());
        from = to;
    }
    return at;
}

// A background tint over from..to, the anchor at from and the cursor at to.
QTextEdit::ExtraSelection Marked(QPlainTextEdit* view, int from, int to, const QColor& colour) {
    QTextEdit::ExtraSelection selection;
    selection.cursor = QTextCursor(view->document());
    selection.cursor.setPosition(from);
    selection.cursor.setPosition(to, QTextCursor::KeepAnchor);
    selection.format.setBackground(colour);
    return selection;
}

void CentreOn(QPlainTextEdit* view, int position) {
    QTextCursor cursor(view->document());
    // Clamped to one less than characterCount, which also counts the document's closing paragraph
    // separator, so the position is always a valid one.
    cursor.setPosition(std::clamp(position, 0, view->document()->characterCount() - 1));
    view->setTextCursor(cursor);
    view->centerCursor();
}

// One side of the side-by-side view: its caption over a read-only text.
QPlainTextEdit* TextPane(QSplitter* panes, const QString& caption, const QString& name) {
    // The caption and the text are laid out in a widget owned by the splitter, which becomes one
    // side of it.
    auto* side = new QWidget(panes);
    auto* layout = new QVBoxLayout(side);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(caption, side));
    auto* view = new QPlainTextEdit(side);
    view->setObjectName(name);
    view->setReadOnly(true);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(view);
    return view;
}

QString Percent(double share) { return QString::fromStdString(sources::SharePercent(share)); }

}  // namespace

SourcesView::SourcesView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* bar = new QHBoxLayout;
    标签_来源总计 = new QLabel(this);
    标签_来源总计->setObjectName(u"标签_来源总计"_qs);
    标签_来源总计->setTextFormat(Qt::PlainText);
    标签_来源总计->setWordWrap(true);
    bar->addWidget(标签_来源总计, 1);
    按钮_核对来源 = new ActionButton(this);
    按钮_核对来源->setObjectName(u"按钮_核对来源"_qs);
    按钮_核对来源->setText(u"核对来源"_qs);
    bar->addWidget(按钮_核对来源);
    layout->addLayout(bar);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    model_ = new SourcesModel(this);
    列表框_来源 = new QTableView(splitter);
    列表框_来源->setObjectName(u"列表框_来源"_qs);
    列表框_来源->setModel(model_);
    列表框_来源->setSelectionBehavior(QAbstractItemView::SelectRows);
    列表框_来源->setSelectionMode(QAbstractItemView::SingleSelection);
    列表框_来源->setEditTriggers(QAbstractItemView::NoEditTriggers);
    列表框_来源->setWordWrap(false);
    // A long title keeps its start and its end; the tooltip has all of it.
    列表框_来源->setTextElideMode(Qt::ElideMiddle);
    列表框_来源->verticalHeader()->setDefaultSectionSize(22);
    // The title takes whatever width the four fixed columns leave.
    列表框_来源->horizontalHeader()->setSectionResizeMode(SourcesModel::kTitle, QHeaderView::Stretch);
    列表框_来源->setColumnWidth(SourcesModel::kSite, 100);
    列表框_来源->setColumnWidth(SourcesModel::kShare, 70);
    列表框_来源->setColumnWidth(SourcesModel::kMatched, 60);
    列表框_来源->setColumnWidth(SourcesModel::kState, 90);

    auto* sideBySide = new QWidget(splitter);
    auto* sideLayout = new QVBoxLayout(sideBySide);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    auto* navigation = new QHBoxLayout;
    标签_来源网页 = new ElidedLabel(sideBySide);
    标签_来源网页->setObjectName(u"标签_来源网页"_qs);
    navigation->addWidget(标签_来源网页, 1);
    标签_片段 = new QLabel(sideBySide);
    标签_片段->setObjectName(u"标签_片段"_qs);
    navigation->addWidget(标签_片段);
    按钮_上一处 = new QPushButton(u"上一处"_qs, sideBySide);
    按钮_上一处->setObjectName(u"按钮_上一处"_qs);
    按钮_下一处 = new QPushButton(u"下一处"_qs, sideBySide);
    按钮_下一处->setObjectName(u"按钮_下一处"_qs);
    navigation->addWidget(按钮_上一处);
    navigation->addWidget(按钮_下一处);
    sideLayout->addLayout(navigation);
    auto* panes = new QSplitter(Qt::Horizontal, sideBySide);
    原文框 = TextPane(panes, u"原文内容"_qs, u"原文框"_qs);
    来源框 = TextPane(panes, u"相似内容"_qs, u"来源框"_qs);
    sideLayout->addWidget(panes, 1);
    splitter->addWidget(列表框_来源);
    splitter->addWidget(sideBySide);
    // The list gets two parts in five of the height, the side-by-side view three.
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    layout->addWidget(splitter, 1);

    // Single selection: the first selected row, or none, decides which source is shown.
    connect(列表框_来源->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QModelIndexList rows = 列表框_来源->selectionModel()->selectedRows();
        ShowSource(rows.isEmpty() ? -1 : rows.first().row());
    });
    // ShowPassage clamps, so a press at either end stays on the first or last passage.
    connect(按钮_上一处, &QPushButton::clicked, this, [this] { ShowPassage(passage_ - 1); });
    connect(按钮_下一处, &QPushButton::clicked, this, [this] { ShowPassage(passage_ + 1); });
    // Scrolling either pane keeps the other on the matching passage.
    connect(原文框->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { FollowScroll(true); });
    connect(来源框->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { FollowScroll(false); });
    // Before Follow, controller_ is null: the totals then read only "来源尚未核对。".
    SetReport(nullptr);
    ShowTotals();
}

void SourcesView::Follow(const CheckController& controller) {
    controller_ = &controller;
    // Findings, summary and sources each change what the bar and button show, so all three refresh
    // the view.
    connect(&controller, &CheckController::findingsReplaced, this, [this] { Show(); });
    connect(&controller, &CheckController::summaryChanged, this, [this] { Show(); });
    connect(&controller, &CheckController::sourcesChanged, this, [this] { Show(); });
    Show();
}

void SourcesView::Show() {
    const CheckController::SourcesState state = controller_->CurrentSourcesState();
    // Verifying and stopping both count as busy, so the button stops rather than verifies until
    // the job has ended.
    busy_ = state == CheckController::SourcesState::Verifying || state == CheckController::SourcesState::Stopping;
    按钮_核对来源->SetAction(busy_ ? stop_ : verify_);
    // The report is set again only when the pointer differs, so a refresh with the same report
    // keeps the chosen source and passage.
    if (controller_->Sources() != report_) SetReport(controller_->Sources());
    ShowTotals();
}

QString SourcesView::Figures() const {
    // None before a run has ended and its figures stand.
    if (controller_ == nullptr || controller_->Findings().empty() || controller_->OriginalityCaption().IsEmpty())
        return {};
    QString figures = u"搜索引擎："_qs + ToQString(controller_->OriginalityCaption()) + u" · "_qs +
                      ToQString(controller_->SimilarCaption()) + u'\n';
    // The verdict line is added only when there is one.
    if (!controller_->VerdictCaption().empty()) figures += QString::fromStdString(controller_->VerdictCaption()) + u'\n';
    return figures;
}

// Every passage start and end of every source is mapped at once, so all sources share the one
// article text and its positions.
void SourcesView::SetReport(const std::shared_ptr<const sources::SourcesReport>& report) {
    report_ = report;
    model_->SetReport(report);
    articleAt_.clear();
    QString article;
    if (report) {
        std::set<int> offsets;
        for (const sources::SourceResult& s : report->sources) {
            for (const sources::Passage& p : s.match.passages) {
                offsets.insert(p.articleOffset);
                offsets.insert(p.articleOffset + p.articleLength);
            }
        }
        articleAt_ = MapOffsets(report->article, offsets, article);
    }
    原文框->setPlainText(article);
    ShowTotals();
    // Clears the page pane and the marks before the first source is chosen.
    ShowSource(-1);
    // Selecting row 0 goes through the selection handler, which shows the first source and its
    // first passage.
    if (report && !report->sources.empty()) SelectSource(0);
}

void SourcesView::ShowTotals() {
    QString text = Figures();
    const sources::SourcesReport* report = model_->Report();
    // Progress outranks a failure, which outranks a missing report; only a finished report shows
    // its totals.
    if (busy_) {
        text += u"正在核对来源：%1/%2"_qs.arg(controller_->SourcesDone()).arg(controller_->SourcesTotal());
    } else if (controller_ != nullptr && controller_->CurrentSourcesState() == CheckController::SourcesState::Failed) {
        text += u"来源核对未能完成。"_qs;
    } else if (report == nullptr) {
        text += u"来源尚未核对。"_qs;
    } else {
        // Total share, largest single share, matched over the article's characters, and the number
        // of pages.
        text += u"来源核对：总文字复制比 %1 · 最大单一来源 %2 · 重合字数 %3 / %4 · %5 个网页"_qs
                    .arg(Percent(report->total.totalShare), Percent(report->total.largestShare))
                    .arg(report->total.matchedChars)
                    .arg(report->articleChars)
                    .arg(report->sources.size());
        // A stopped verification shows its totals with this note after them.
        if (report->stopped) text += u"（已停止，未核对完）"_qs;
    }
    标签_来源总计->setText(text);
}

void SourcesView::SetActions(QAction* verify, QAction* stop) {
    verify_ = verify;
    stop_ = stop;
    // The same choice as in Show, so actions set later follow the current busy state.
    按钮_核对来源->SetAction(busy_ ? stop_ : verify_);
}

void SourcesView::SelectSource(int row) {
    // An out-of-range row, -1 included, clears the selection instead.
    if (row < 0 || row >= model_->rowCount()) {
        列表框_来源->clearSelection();
        return;
    }
    列表框_来源->selectRow(row);
}

void SourcesView::ShowSource(int row) {
    const sources::SourcesReport* report = model_->Report();
    // -1 when there is no report or the row is out of range; the page pane and marks are then
    // cleared.
    source_ = report != nullptr && row >= 0 && row < model_->rowCount() ? row : -1;
    spans_.clear();
    passage_ = -1;
    if (source_ < 0) {
        标签_来源网页->SetFullText(QString());
        来源框->setPlainText(QString());
        Mark();
        return;
    }
    const sources::SourceResult& s = report->sources[static_cast<std::size_t>(source_)];
    const QString title = QString::fromStdString(s.Title()).simplified();
    const QString address = QString::fromStdString(s.Address());
    // The label shows title and address on one line, and the full pair on two lines for its
    // tooltip.
    标签_来源网页->SetFullText(title + u"  "_qs + address, title + u'\n' + address);
    std::set<int> offsets;
    for (const sources::Passage& p : s.match.passages) {
        offsets.insert(p.pageOffset);
        offsets.insert(p.pageOffset + p.pageLength);
    }
    QString page;
    const std::map<int, int> pageAt = MapOffsets(s.page.text, offsets, page);
    // A page that was not fetched shows its state text in place of the page's text.
    if (s.page.state != sources::FetchState::Fetched) page = SourceStateText(s);
    // A check opened from the history keeps the text of the pages that prove a passage only.
    else if (page.isEmpty() && s.match.passages.empty()) page = u"（未保存这个网页的文字：它与文章没有相同的段落）"_qs;
    来源框->setPlainText(page);
    // Each passage becomes positions in both panes; its article offsets were all mapped in
    // SetReport from the same report.
    for (const sources::Passage& p : s.match.passages) {
        spans_.push_back({articleAt_[p.articleOffset], articleAt_[p.articleOffset + p.articleLength],
                          pageAt.at(p.pageOffset), pageAt.at(p.pageOffset + p.pageLength)});
    }
    if (spans_.empty()) {
        Mark();
    } else {
        // Marks the first passage and brings it into view in both panes.
        ShowPassage(0);
    }
}

void SourcesView::ShowPassage(int passage) {
    if (spans_.empty()) return;
    // Clamped to the existing passages, so any index from the buttons is valid.
    passage_ = std::clamp(passage, 0, static_cast<int>(spans_.size()) - 1);
    Mark();
    const Span& s = spans_[static_cast<std::size_t>(passage_)];
    // Set while centring, so the scroll signals these moves cause do not call FollowScroll back.
    following_ = true;
    CentreOn(原文框, s.articleFrom);
    CentreOn(来源框, s.pageFrom);
    following_ = false;
}

// All selections are rebuilt each time, the current passage darker; the label reads, for example,
// "第 2/5 处".
void SourcesView::Mark() {
    QList<QTextEdit::ExtraSelection> article, page;
    for (std::size_t i = 0; i < spans_.size(); ++i) {
        const Span& s = spans_[i];
        const QColor& colour = static_cast<int>(i) == passage_ ? kCurrent : kShared;
        article.append(Marked(原文框, s.articleFrom, s.articleTo, colour));
        page.append(Marked(来源框, s.pageFrom, s.pageTo, colour));
    }
    原文框->setExtraSelections(article);
    来源框->setExtraSelections(page);
    const bool any = !spans_.empty();
    标签_片段->setText(any ? u"第 %1/%2 处"_qs.arg(passage_ + 1).arg(spans_.size()) : QString());
    // Previous is enabled only past the first passage, next only before the last.
    按钮_上一处->setEnabled(any && passage_ > 0);
    按钮_下一处->setEnabled(any && passage_ + 1 < static_cast<int>(spans_.size()));
}

void SourcesView::FollowScroll(bool fromArticle) {
    if (following_ || spans_.empty()) return;
    // The passage nearest the middle of the pane scrolled; the other pane
    // centres on its counterpart.
    QPlainTextEdit* moved = fromArticle ? 原文框 : 来源框;
    // The text position under the middle of the scrolled pane's viewport.
    const int at = moved->cursorForPosition(moved->viewport()->rect().center()).position();
    int best = 0;
    int bestDistance = -1;
    for (std::size_t i = 0; i < spans_.size(); ++i) {
        const Span& s = spans_[i];
        const int from = fromArticle ? s.articleFrom : s.pageFrom;
        const int to = fromArticle ? s.articleTo : s.pageTo;
        // 0 inside a span, otherwise the gap to its nearer end: at 32 with spans 10–20 and 40–50,
        // distances 12 and 8 choose the second; on a tie the first one found is kept.
        const int distance = at < from ? from - at : at > to ? at - to : 0;
        if (bestDistance < 0 || distance < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = distance;
        }
    }
    const Span& s = spans_[static_cast<std::size_t>(best)];
    following_ = true;
    // following_ keeps this centring from calling FollowScroll again for the other pane.
    CentreOn(fromArticle ? 来源框 : 原文框, fromArticle ? s.pageFrom : s.articleFrom);
    following_ = false;
    // Marks are redrawn only when the nearest passage changed.
    if (best != passage_) {
        passage_ = best;
        Mark();
    }
}

}  // namespace tallowin::app
