// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The result list's model: one row per segment of the controller's findings,
// the five cells of a result row as columns, the segment's state as the
// row's tint and its failure reason as the tooltip.

#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>

#include "check/Finding.h"

namespace tallowin::app {

class CheckController;

// The tint of a state, from the one palette of the list, the report tab and the HTML report.
QColor StateBackground(check::SegmentState state);
QColor StateForeground(check::SegmentState state);
// The mark of a row taken over from an earlier search instead of searched again.
QIcon EarlierMark();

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
};

}  // namespace tallowin::app
