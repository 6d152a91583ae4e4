// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ReportView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "app/SegmentResultsModel.h"
#include "app/WindowHistory.h"
#include "platform/QtText.h"
#include "report/Report.h"

namespace tallowin::app {

using platform_gui::ToQString;

namespace {

QString Swatch(check::SegmentState state, const QString& name) {
    return u"<span style='background:%1; color:%2'>&nbsp;%3&nbsp;</span>"_qs.arg(
        StateBackground(state).name(), StateForeground(state).name(), name);
}

// The sources of a segment that hold some of the article, as tooltip lines.
QString SourcesTip(const sources::SourcesReport& report, int number) {
    QString tip;
    for (const int i : report.SourcesOfSegment(number)) {
        const sources::SourceResult& r = report.sources[static_cast<std::size_t>(i)];
        if (r.match.matchedChars == 0) continue;
        tip += u"\n[%1] %2 %3"_qs.arg(i + 1).arg(
            QString::fromStdString(sources::SharePercent(r.match.Share())),
            ToQString(r.Title()).simplified());
    }
    return tip;
}

// Small numbered links after a passage, one per source holding some of the article.
QString SourceLinks(const sources::SourcesReport& report, int number) {
    QString links;
    for (const int i : report.SourcesOfSegment(number)) {
        const sources::SourceResult& r = report.sources[static_cast<std::size_t>(i)];
        if (r.match.matchedChars == 0) continue;
        links += u"<a href=\"source:%1\" style=\"text-decoration:none\"><sup>[%2]</sup></a>"_qs.arg(i).arg(i + 1);
    }
    return links;
}

}  // namespace

ReportView::ReportView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* bar = new QHBoxLayout;
    标签_图例 = new QLabel(Swatch(check::SegmentState::Similar, u"相似"_qs) + u' ' +
                               Swatch(check::SegmentState::Original, u"原创"_qs) + u' ' +
                               Swatch(check::SegmentState::Failed, u"未能检索 / 未检查"_qs),
                           this);
    标签_图例->setObjectName(u"标签_图例"_qs);
    标签_图例->setWordWrap(true);
    bar->addWidget(标签_图例, 1);
    按钮_导出报告 = new QPushButton(u"导出报告…"_qs, this);
    按钮_导出报告->setObjectName(u"按钮_导出报告"_qs);
    按钮_导出报告->setToolTip(u"保存为 HTML、CSV 或 JSON（Ctrl+S）"_qs);
    bar->addWidget(按钮_导出报告);
    layout->addLayout(bar);
    报告框 = new QTextBrowser(this);
    报告框->setObjectName(u"报告框"_qs);
    报告框->setOpenLinks(false);
    layout->addWidget(报告框, 1);

    connect(按钮_导出报告, &QPushButton::clicked, this, &ReportView::exportRequested);
    connect(报告框, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        if (link.scheme() == u"segment") emit segmentClicked(link.path().toInt());
        if (link.scheme() == u"source") emit sourceClicked(link.path().toInt());
    });
}

void ReportView::Clear() { 报告框->clear(); }

void ReportView::ShowFindings(const std::vector<check::SegmentFinding>& findings,
                              const sources::SourcesReport* sources) {
    报告框->clear();
    if (findings.empty()) return;
    const report::Figures figures = report::FiguresOf(findings);
    QString html = u"<p>"_qs + ToQString(figures.originalityCaption).toHtmlEscaped() + u"　"_qs +
                   ToQString(figures.similarCaption).toHtmlEscaped() +
                   u"</p><p style=\"color:#666666\">点击标红的段落，查看它的相似网页。</p><p>"_qs;
    for (const check::SegmentFinding& s : findings) {
        QString tip = u"第 %1 段"_qs.arg(s.number);
        if (s.state == check::SegmentState::Similar) {
            tip += u"：%1 个相似网页"_qs.arg(report::CountingPages(s));
            if (sources != nullptr) tip += SourcesTip(*sources, s.number);
        } else if (s.state == check::SegmentState::Failed) {
            tip += u"："_qs + ToQString(check::ReasonText(s.reason));
        } else if (s.state == check::SegmentState::Unchecked) {
            tip += u"：未检查"_qs;
        }
        // Taken over from an earlier search: said in the tip, set in italics.
        if (s.reused) tip += u"（"_qs + SearchedWhen(s.searchedAt) + u"）"_qs;
        const QString style = s.reused ? u"; font-style:italic"_qs : QString();
        // Every passage is a link: it selects its row; similar ones list their pages.
        html +=
            u"<a href=\"segment:%1\" title=\"%2\" style=\"color:%3; text-decoration:none\">"
            u"<span style=\"background-color:%4%6\">%5</span></a>"_qs.arg(
                QString::number(s.number), tip.toHtmlEscaped(), StateForeground(s.state).name(),
                StateBackground(s.state).name(), ToQString(s.text).toHtmlEscaped(), style);
        if (sources != nullptr) html += SourceLinks(*sources, s.number);
    }
    html += u"</p>"_qs;
    报告框->setHtml(html);
}

}  // namespace tallowin::app
