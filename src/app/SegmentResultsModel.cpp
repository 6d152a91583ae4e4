// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SegmentResultsModel.h"

#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <utility>
#include <vector>

#include "app/CheckController.h"
#include "app/Captions.h"
#include "check/Engine.h"
#include "check/ResultList.h"
#include "platform/QtText.h"
#include "report/ArticleLayout.h"
#include "report/Report.h"
#include "report/StatePalette.h"

namespace tallowin::app {

// Colours come from the same palette as the HTML report, so the list and the report tint a state
// alike.
QColor StateBackground(check::SegmentState state) {
    return QColor(QString::fromLatin1(report::ColoursOf(state).background));
}

QColor StateForeground(check::SegmentState state) {
    return QColor(QString::fromLatin1(report::ColoursOf(state).text));
}

// Unchecked falls out of the switch. While a run is still going it reads as waiting; once the run
// has ended, as not searched, with the reason.
QString SegmentStateText(const check::SegmentFinding& finding, bool runEnded) {
    switch (finding.state) {
        case check::SegmentState::Similar:
            return u"相似：%1 个相似网页"_qs.arg(report::CountingPages(finding));
        case check::SegmentState::Original: return u"原创：没有相似网页"_qs;
        case check::SegmentState::Failed:
            return u"未能检索："_qs + platform_gui::ToQString(check::ReasonText(finding.reason));
        case check::SegmentState::Unchecked: break;
    }
    if (!runEnded) return u"等待检索"_qs;
    return platform_gui::ToQString(check::kNotSearched) + u'：' + platform_gui::ToQString(check::kNotSearchedWhy);
}

// The tooltip's lines, joined with '\n', are the number and state, the full segment text, then
// optional lines. These are per-engine results, the earlier search time for a reused row, and the
// kept page's path when one was saved.
QString SegmentToolTip(const check::SegmentFinding& finding, bool runEnded) {
    // The list's text column is narrow: the whole segment is read here.
    // Plain: an article may well hold text that looks like markup.
    QString tip = u"第 %1 段 · "_qs.arg(finding.number) + SegmentStateText(finding, runEnded) +
                  u'\n' + platform_gui::ToQString(finding.text);
    // What each engine found, once more than the first engine asked.
    if (finding.searches.size() > 1) tip += u'\n' + QString::fromStdString(report::SearchesText(finding));
    // Taken over from an earlier check: when its page was read.
    if (finding.reused) tip += u'\n' + SearchedWhen(finding.searchedAt);
    // Only a finding with a kept page names it, with the hint for reaching its folder.
    if (!finding.keptPage.IsEmpty()) {
        tip += u"\n页面已保存（右键“打开页面文件夹”）：%1"_qs.arg(platform_gui::ToQString(finding.keptPage));
    }
    return platform_gui::PlainToolTip(tip);
}

// The segment tooltip is built with runEnded true, followed by the verdict text.
QString VerdictToolTip(const check::SegmentFinding& finding, const sources::SegmentVerdicts& verdict,
                       const sources::SourcesReport& sources) {
    // The engine's word, then the answer with every page it rests on.
    QString tip = SegmentToolTip(finding, true);
    tip += u"\n核对来源后："_qs + QString::fromStdString(report::SegmentVerdictText(verdict));
    // Each verdict-and-proof pair is explained once. A pair that recurs in several runs of the
    // same segment adds no second line, and runs with no counting pages add none at all.
    std::vector<std::pair<sources::Verdict, int>> told;
    for (const sources::VerdictRun& run : sources::RunsOf(verdict)) {
        if (run.counting == 0) continue;
        const std::pair<sources::Verdict, int> key{run.verdict, run.proof};
        if (std::find(told.begin(), told.end(), key) != told.end()) continue;
        told.push_back(key);
        tip += u'\n' + QString::fromStdString(report::VerdictTip(sources, finding, run.verdict, run.proof));
    }
    return platform_gui::PlainToolTip(tip);
}

QIcon EarlierMark() {
    // A small clock face: read at an earlier time.
    static const QIcon mark = [] {
        // Painted once, on the first call, into a function-local static. Later calls return that
        // same icon: a 12 px circle inset by 1 px, with hands from the centre to the top and to
        // the right.
        constexpr int kSize = 12;
        QPixmap pixmap(kSize, kSize);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0x55, 0x55, 0x55), 1.2));
        painter.drawEllipse(QRectF(1, 1, kSize - 2, kSize - 2));
        painter.drawLine(QPointF(kSize / 2.0, kSize / 2.0), QPointF(kSize / 2.0, 3));
        painter.drawLine(QPointF(kSize / 2.0, kSize / 2.0), QPointF(kSize - 3.5, kSize / 2.0));
        return QIcon(pixmap);
    }();
    return mark;
}

QPixmap SearchMarks(const check::SegmentFinding& finding) {
    const std::vector<check::EngineSearch>& searches = finding.searches;
    // No marks when no engine searched, or when only the first listed engine did, so the common
    // single-search row stays undecorated.
    if (searches.empty() || (searches.size() == 1 && searches[0].engine == check::Engines().front()->id)) return {};
    constexpr int kSize = 14;
    constexpr int kGap = 2;
    // One 14 px box per search, 2 px apart: three searches give a 48 × 14 pixmap.
    QPixmap pixmap(static_cast<int>(searches.size()) * (kSize + kGap), kSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font;
    font.setPixelSize(10);
    painter.setFont(font);
    const QColor similar(QString::fromLatin1(report::kSimilarMark));
    const QColor quiet(0x70, 0x70, 0x70);
    for (std::size_t i = 0; i < searches.size(); ++i) {
        const check::EngineSearch& search = searches[i];
        const QRectF box(static_cast<double>(i) * (kSize + kGap) + 0.5, 0.5, kSize - 1, kSize - 1);
        // A box is filled with the similar colour when any non-excluded similar page came from
        // that engine; otherwise it is drawn white with a grey outline.
        const bool found = std::any_of(finding.similarPages.begin(), finding.similarPages.end(),
                                       [&](const check::FoundPage& p) { return p.engine == search.engine && !p.excluded; });
        const check::Engine* engine = check::FindEngine(search.engine);
        // An engine id not found in the engine list is marked by its first character.
        const QString mark = engine != nullptr ? platform_gui::ToQString(engine->mark) : QString::fromStdString(search.engine).left(1);
        painter.setPen(QPen(found ? similar : quiet, 1));
        painter.setBrush(found ? QBrush(similar) : QBrush(Qt::white));
        painter.drawRoundedRect(box, 2, 2);
        painter.setPen(found ? Qt::white : quiet);
        painter.drawText(box, Qt::AlignCenter, mark);
        // A failed search gets a red diagonal across its box, drawn over the mark.
        if (search.state == check::SegmentState::Failed) {
            painter.setPen(QPen(QColor(0xb0, 0x00, 0x00), 1.4));
            painter.drawLine(box.bottomLeft(), box.topRight());
        }
    }
    // The painter is ended before the pixmap is returned, so painting is finished when the pixmap
    // is copied out.
    painter.end();
    return pixmap;
}

// Mirrors the controller. A replacement of all findings is bracketed by beginResetModel and
// endResetModel, so views drop the old rows before they are swapped. A segment end repaints its
// own row.
SegmentResultsModel::SegmentResultsModel(const CheckController& controller, QObject* parent)
    : QAbstractTableModel(parent), controller_(controller) {
    connect(&controller, &CheckController::findingsAboutToBeReplaced, this,
            [this] { beginResetModel(); });
    // tintedBy_ records the sources in force after a reset, so a later sourcesChanged carrying the
    // same pointer repaints nothing.
    connect(&controller, &CheckController::findingsReplaced, this, [this] {
        tintedBy_ = controller_.Sources();
        endResetModel();
    });
    connect(&controller, &CheckController::segmentEnded, this,
            [this](int row, const check::SegmentFinding&) { RowChanged(row); });
    // Finality changes every row: pending rows gain their colour, and their state text switches
    // from waiting to not searched.
    connect(&controller, &CheckController::findingsFinalChanged, this,
            [this] { AllRowsChanged(); });
    // Verified sources tint every row by its verdict; gone, by its state
    // again. A verification's progress changes no row.
    connect(&controller, &CheckController::sourcesChanged, this, [this] {
        if (controller_.Sources() == tintedBy_) return;
        tintedBy_ = controller_.Sources();
        AllRowsChanged();
    });
}

// A flat table: an index with a valid parent has no children.
int SegmentResultsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : controller_.RowCount();
}

int SegmentResultsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : check::kResultColumns;
}

// checkIndex rejects indexes from other models and out-of-range rows or columns before the row is
// used to index Findings.
QVariant SegmentResultsModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const check::SegmentFinding& finding =
        controller_.Findings()[static_cast<std::size_t>(index.row())];
    // A segment whose turn has not come yet shows no state.
    const bool pending =
        finding.state == check::SegmentState::Unchecked && !controller_.FindingsFinal();
    // Once the sources are verified, the row's verdict.
    const std::optional<sources::ArticleVerdicts>& verdicts = controller_.Verdicts();
    // The row also indexes the verdicts' segments, which relies on there being one entry per row
    // of findings.
    const sources::SegmentVerdicts* verdict =
        verdicts ? &verdicts->segments[static_cast<std::size_t>(index.row())] : nullptr;
    switch (role) {
        case Qt::DisplayRole:
            return platform_gui::ToQString(controller_.Row(index.row())[index.column()]);
        case Qt::BackgroundRole:
            // Once verdicts exist, the row's overall verdict colour replaces its state colour.
            if (verdict != nullptr) return QColor(QString::fromLatin1(report::ColoursOf(verdict->overall).background));
            // Before the findings are final, an Unchecked row has no background. Afterwards it
            // takes the Unchecked state's colour.
            return pending ? QVariant() : QVariant(StateBackground(finding.state));
        case Qt::ToolTipRole:
            if (verdict != nullptr) return VerdictToolTip(finding, *verdict, *controller_.Sources());
            // Without verdicts, the tooltip's waiting or not-searched wording follows whether the
            // findings are final.
            return SegmentToolTip(finding, controller_.FindingsFinal());
        case Qt::DecorationRole:
            // A row taken over from an earlier search is marked beside its number,
            // the engines that searched it beside what they found.
            if (finding.reused && index.column() == check::kColumnNumber) return EarlierMark();
            // Only the number column shows the earlier mark and only the red-count column shows
            // the search marks. A null pixmap becomes an empty variant, so the view draws no icon.
            if (index.column() == check::kColumnRedCount) {
                const QPixmap marks = SearchMarks(finding);
                return marks.isNull() ? QVariant() : QVariant(marks);
            }
            return {};
        case Qt::TextAlignmentRole:
            return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        default: break;
    }
    return {};
}

QVariant SegmentResultsModel::headerData(int section, Qt::Orientation orientation,
                                         int role) const {
    // Vertical headers and sections outside the columns fall back to the base class defaults.
    if (orientation != Qt::Horizontal || section < 0 || section >= check::kResultColumns) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (role == Qt::DisplayRole) {
        switch (section) {
            case check::kColumnSegment: return u"分段文本"_qs;
            case check::kColumnRedCount: return u"飘红数量"_qs;
            case check::kColumnComparison: return u"实时对比地址"_qs;
            // Any column other than the three named ones gets an empty title.
            default: return QString();
        }
    }
    if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags SegmentResultsModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Rows can be selected but not edited.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

void SegmentResultsModel::RowChanged(int row) {
    // Out-of-range rows are ignored, so a row number from segmentEnded that this model does not
    // hold emits nothing.
    if (row < 0 || row >= rowCount()) return;
    emit dataChanged(index(row, 0), index(row, check::kResultColumns - 1));
}

void SegmentResultsModel::AllRowsChanged() {
    // An empty model emits nothing, since index(-1, ...) would be invalid.
    if (rowCount() == 0) return;
    emit dataChanged(index(0, 0), index(rowCount() - 1, check::kResultColumns - 1));
}

}  // namespace tallowin::app
