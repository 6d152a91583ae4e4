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
#include "check/ResultList.h"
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
        tip += u"\n[%1] 占全文 %2 %3"_qs.arg(i + 1).arg(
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

QString ReportView::PassageTip(const check::SegmentFinding& s) {
    QString tip = u"第 %1 段"_qs.arg(s.number);
    if (s.state == check::SegmentState::Similar) {
        tip += u"：%1 个相似网页"_qs.arg(report::CountingPages(s));
    } else if (s.state == check::SegmentState::Failed) {
        tip += u"："_qs + ToQString(check::ReasonText(s.reason));
    } else if (s.state == check::SegmentState::Unchecked) {
        tip += u'：' + ToQString(check::kNotSearched) + u'，' + ToQString(check::kNotSearchedWhy);
    }
    // Taken over from an earlier search: said in the tip, set in italics.
    if (s.reused) tip += u"（"_qs + SearchedWhen(s.searchedAt) + u"）"_qs;
    return tip;
}

namespace {

// Blanks the segmentation drops inside a line.
bool IsBlank(QChar c) { return c == u' ' || c == QChar(0x3000); }

// Writes the article paragraph by paragraph, each segment's text in its
// state's tint behind a small number where it begins. A segment that runs
// over a paragraph's end goes on in the next one. Segments a running check
// has not reached yet are left out, so the report fills as they end.
class PassageWriter {
public:
    PassageWriter(QString& html, const sources::SourcesReport* sources)
        : html_(html), sources_(sources) {}

    void Begin(const check::SegmentFinding& s) {
        current_ = &s;
        Open(true);
    }
    void Character(QChar c) {
        if (!paragraphOpen_) OpenParagraph();
        if (!spanOpen_ && current_ != nullptr) Open(false);
        html_ += QString(c).toHtmlEscaped();
    }
    void End() {
        Close();
        // A passage's sources follow it, once.
        if (current_ != nullptr && sources_ != nullptr) html_ += SourceLinks(*sources_, current_->number);
        current_ = nullptr;
    }
    void ParagraphBreak() {
        if (!paragraphOpen_) return;
        Close();
        html_ += u"</p>"_qs;
        paragraphOpen_ = false;
    }
    void Finish() { ParagraphBreak(); }

private:
    void OpenParagraph() {
        html_ += u"<p style=\"line-height:150%\">"_qs;
        paragraphOpen_ = true;
    }
    void Open(bool mark) {
        if (!paragraphOpen_) OpenParagraph();
        const check::SegmentFinding& s = *current_;
        if (mark) {
            html_ += u"<span style=\"color:#6e6e6e; font-size:11px\">%1 </span>"_qs.arg(s.number);
        }
        QString tip = ReportView::PassageTip(s);
        if (sources_ != nullptr && s.state == check::SegmentState::Similar) tip += SourcesTip(*sources_, s.number);
        // Every passage is a link: it selects its row; similar ones list their pages.
        html_ +=
            u"<a href=\"segment:%1\" title=\"%2\" style=\"color:%3; text-decoration:none\">"
            u"<span style=\"background-color:%4%5\">"_qs.arg(
                QString::number(s.number), tip.toHtmlEscaped(),
                StateForeground(s.state).name(), StateBackground(s.state).name(),
                s.reused ? u"; font-style:italic"_qs : QString());
        spanOpen_ = true;
    }
    void Close() {
        if (!spanOpen_) return;
        html_ += u"</span></a>"_qs;
        spanOpen_ = false;
    }

    QString& html_;
    const sources::SourcesReport* sources_;
    const check::SegmentFinding* current_ = nullptr;
    bool paragraphOpen_ = false;
    bool spanOpen_ = false;
};

// How many findings are shown: all once final, else those a run has ended.
std::size_t ShownCount(const std::vector<check::SegmentFinding>& findings, bool final) {
    if (final) return findings.size();
    std::size_t n = 0;
    while (n < findings.size() && findings[n].state != check::SegmentState::Unchecked) ++n;
    return n;
}

// True when the findings are the article's segments: its text less the blanks
// and line breaks the segmentation drops. The passages are then laid over the
// article's own lines.
bool SegmentsMatchArticle(const std::vector<QString>& texts, const QString& article) {
    qsizetype at = 0;
    const QString joined = [&] {
        QString all;
        for (const QString& t : texts) all += t;
        return all;
    }();
    for (const QChar c : article) {
        if (IsBlank(c) || c == u'\r' || c == u'\n') continue;
        if (at >= joined.size() || joined[at] != c) return false;
        ++at;
    }
    return at == joined.size();
}

}  // namespace

void ReportView::ShowFindings(const std::vector<check::SegmentFinding>& findings,
                              const QString& article, bool final,
                              const sources::SourcesReport* sources) {
    报告框->clear();
    if (findings.empty()) return;
    QString html;
    if (final) {
        const report::Figures figures = report::FiguresOf(findings);
        html = u"<p>"_qs + ToQString(figures.originalityCaption).toHtmlEscaped() + u"　"_qs +
               ToQString(figures.similarCaption).toHtmlEscaped() +
               u"</p><p style=\"color:#666666\">点击标红的段落，查看它的相似网页。</p>"_qs;
    } else {
        html = u"<p style=\"color:#666666\">正在检查…</p>"_qs;
    }
    const std::size_t shown = ShownCount(findings, final);
    std::vector<QString> texts;
    texts.reserve(findings.size());
    for (const check::SegmentFinding& s : findings) texts.push_back(ToQString(s.text));

    PassageWriter out(html, sources);
    if (SegmentsMatchArticle(texts, article)) {
        std::size_t segment = 0;
        qsizetype offset = 0;  // within texts[segment]
        for (qsizetype i = 0; i < article.size() && segment < shown; ++i) {
            const QChar c = article[i];
            if (c == u'\r' || c == u'\n') {
                out.ParagraphBreak();
                continue;
            }
            if (IsBlank(c)) {
                // Blanks between two segments stay outside both.
                if (offset == 0) out.End();
                out.Character(c);
                continue;
            }
            if (offset == 0) out.Begin(findings[segment]);
            out.Character(c);
            if (++offset == texts[segment].size()) {
                out.End();
                ++segment;
                offset = 0;
            }
        }
    } else {
        // Findings kept without their article: the passages in one paragraph.
        for (std::size_t n = 0; n < shown; ++n) {
            out.Begin(findings[n]);
            for (const QChar c : texts[n]) out.Character(c);
            out.End();
        }
    }
    out.Finish();
    报告框->setHtml(html);
}

}  // namespace tallowin::app
