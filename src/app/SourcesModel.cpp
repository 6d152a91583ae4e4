// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SourcesModel.h"

#include <QColor>
#include <QStringList>

#include "app/Captions.h"
#include "check/Sites.h"
#include "platform/QtText.h"

namespace tallowin::app {

using platform_gui::ToQString;
using sources::FetchState;

namespace {

// Everything from the first '#' is cut, so "a/b#x" and "a/b#y" give the same key; an address with
// no '#' is kept whole.
std::string KeyOf(const std::string& address) { return address.substr(0, address.find('#')); }

}  // namespace

// A reason is added after "：" only when there is one: a failed page with reason r reads "未能打开：r";
// a fetched page never shows its reason.
QString SourceStateText(const sources::SourceResult& source) {
    const QString reason = QString::fromStdString(source.page.reason);
    const auto withReason = [&](const QString& state) {
        return reason.isEmpty() ? state : state + u"："_qs + reason;
    };
    switch (source.page.state) {
        case FetchState::Fetched: return source.viaBrowser ? u"已核对（浏览器）"_qs : u"已核对"_qs;
        case FetchState::NeedsBrowser: return withReason(u"需要浏览器"_qs);
        case FetchState::Unverifiable: return withReason(u"无法核对"_qs);
        case FetchState::Failed: return withReason(u"未能打开"_qs);
    }
    // Reached only for a state other than the four above, which then shows as an empty text.
    return {};
}

// A linear search that returns the first source whose key matches; an excluded page is never
// looked up.
int SourceOfPage(const sources::SourcesReport& report, const check::FoundPage& page) {
    if (page.excluded) return -1;
    // Told apart as the candidates were: the real address when known.
    const std::string key = KeyOf(page.url.IsEmpty() ? page.address.Bytes() : page.url.Bytes());
    for (std::size_t i = 0; i < report.sources.size(); ++i) {
        const sources::SourceCandidate& c = report.sources[i].candidate;
        if (KeyOf(c.url.empty() ? c.address : c.url) == key) return static_cast<int>(i);
    }
    return -1;
}

// pre-wrap keeps the text's line breaks and runs of spaces, and escaping keeps any markup in the
// text from being read as markup.
QString PlainTip(const QString& text) {
    return u"<p style='white-space:pre-wrap'>"_qs + text.toHtmlEscaped() + u"</p>"_qs;
}

SourcesModel::SourcesModel(QObject* parent) : QAbstractTableModel(parent) {}

// A reset rather than row signals, since the whole report is replaced at once.
void SourcesModel::SetReport(std::shared_ptr<const sources::SourcesReport> report) {
    beginResetModel();
    report_ = std::move(report);
    endResetModel();
}

int SourcesModel::rowCount(const QModelIndex& parent) const {
    // A flat table: an index with a parent has no rows, and a null report gives none.
    return parent.isValid() || !report_ ? 0 : static_cast<int>(report_->sources.size());
}

int SourcesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant SourcesModel::data(const QModelIndex& index, int role) const {
    // rowCount() is 0 for a null report, so report_ is dereferenced only when it is set.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const sources::SourceResult& s = report_->sources[static_cast<std::size_t>(index.row())];
    const bool fetched = s.page.state == FetchState::Fetched;
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
            case kTitle: {
                const QString title = QString::fromStdString(s.Title()).simplified();
                // A title that is empty once its whitespace is simplified gives way to the page's
                // address.
                return title.isEmpty() ? QString::fromStdString(s.Address()) : title;
            }
            case kSite: return ToQString(check::SiteOf(common::Text(s.Address())));
            // The share and matched cells stay blank for a page that was not fetched, since it has
            // no match to show.
            case kShare: return fetched ? QString::fromStdString(sources::SharePercent(s.match.Share())) : QString();
            case kMatched: return fetched ? QString::number(s.match.matchedChars) : QString();
            case kState: return SourceStateText(s);
            default: return {};
        }
    }
    if (role == Qt::ToolTipRole) {
        // Title, address, then either the figures or the state, then the engines, each on its own
        // line.
        QString tip = QString::fromStdString(s.Title()).simplified() + u'\n' + QString::fromStdString(s.Address());
        if (fetched) tip += u"\n文字复制比 %1 · 重合字数 %2"_qs.arg(
                          QString::fromStdString(sources::SharePercent(s.match.Share())))
                                .arg(s.match.matchedChars);
        else tip += u'\n' + SourceStateText(s);
        QStringList engines;
        for (const std::string& engine : s.candidate.engines) engines.append(EngineName(engine));
        // Engines A and B give the last line "A、B找到"; with no engine the line is left out.
        if (!engines.isEmpty()) tip += u'\n' + engines.join(u'、') + u"找到"_qs;
        return PlainTip(tip);
    }
    if (role == Qt::TextAlignmentRole && (index.column() == kShare || index.column() == kMatched)) {
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    // Every cell of a page that was not fetched is greyed.
    if (role == Qt::ForegroundRole && !fetched) return QColor(0x80, 0x80, 0x80);
    return {};
}

QVariant SourcesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    // Rows are numbered from 1.
    if (orientation == Qt::Vertical) return QString::number(section + 1);
    switch (section) {
        case kTitle: return u"标题"_qs;
        case kSite: return u"网站"_qs;
        case kShare: return u"文字复制比"_qs;
        case kMatched: return u"重合字数"_qs;
        case kState: return u"状态"_qs;
        default: return {};
    }
}

}  // namespace tallowin::app
