// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The verified sources as a table, largest share first: title, site, 文字复制比,
// 重合字数 and how the page was read; the tooltip names the engines that found it. Titles and reasons come from pages
// nobody vouches for: they are shown as plain text only.

#include <QAbstractTableModel>
#include <QString>
#include <memory>

#include "check/Finding.h"
#include "sources/Verify.h"

namespace tallowin::app {

// How a source was read, for a person: "已核对", "无法核对：…", ...
QString SourceStateText(const sources::SourceResult& source);
// The source a similar page became, or -1 (not verified, or excluded).
int SourceOfPage(const sources::SourcesReport& report, const check::FoundPage& page);
// Untrusted text for a place that would take it as rich text (a tooltip):
// escaped, line breaks kept.
QString PlainTip(const QString& text);

class SourcesModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { kTitle, kSite, kShare, kMatched, kState, kColumns };

    explicit SourcesModel(QObject* parent = nullptr);

    void SetReport(std::shared_ptr<const sources::SourcesReport> report);
    const sources::SourcesReport* Report() const { return report_.get(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    std::shared_ptr<const sources::SourcesReport> report_;
};

}  // namespace tallowin::app
