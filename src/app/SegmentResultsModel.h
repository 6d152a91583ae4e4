// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The result list's model: one row per segment of the controller's findings,
// the five cells of a result row as columns, the segment's state (once the
// sources are verified, its verdict) as the row's tint and its number, state
// and whole text as the tooltip.

#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <memory>

#include "check/Finding.h"
#include "sources/Verdict.h"

namespace tallowin::app {

class CheckController;

// The tint of a state, from the one palette of the list, the report tab and the HTML report.
QColor StateBackground(check::SegmentState state);
QColor StateForeground(check::SegmentState state);
// "相似：2 个相似网页", "未能检索：等待超时", ...; a segment not searched is
// "等待检索" while its run goes on and "未检查：" with why once it has ended.
QString SegmentStateText(const check::SegmentFinding& finding, bool runEnded);
// A row's tooltip: its number, its state and its whole text.
QString SegmentToolTip(const check::SegmentFinding& finding, bool runEnded);
// Once the sources are verified: the same, then the row's verdict and the
// pages it rests on.
QString VerdictToolTip(const check::SegmentFinding& finding, const sources::SegmentVerdicts& verdict,
                       const sources::SourcesReport& sources);
// The mark of a row taken over from an earlier search instead of searched again.
QIcon EarlierMark();
// The marks of a segment's searches, one per engine in order, beside its
// 飘红数量: filled where the engine found a page that counts, outlined where
// it read none, crossed where it could not read the page. None for a segment
// only its first engine searched. A pixmap, so that the list gives it its own
// width rather than an icon's.
QPixmap SearchMarks(const check::SegmentFinding& finding);

class SegmentResultsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit SegmentResultsModel(const CheckController& controller, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void RowChanged(int row);
    void AllRowsChanged();

    const CheckController& controller_;
    // The sources whose verdicts the rows show; null: the engine's states.
    std::shared_ptr<const sources::SourcesReport> tintedBy_;
};

}  // namespace tallowin::app
