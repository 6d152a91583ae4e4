// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ReportView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "app/Captions.h"
#include "app/CheckController.h"
#include "app/SegmentResultsModel.h"
#include "platform/QtText.h"
#include "report/ArticleLayout.h"
#include "report/Report.h"
#include "report/StatePalette.h"

namespace tallowin::app {

using platform_gui::ToQString;

namespace {

// Up to this many segments (18,000 characters) the report is laid out anew as
// each segment ends.
constexpr int kLaidOutEverySegment = 500;

// Builds one legend entry: the name, padded with non-breaking spaces, on the state's own
// background and text colours, which the palette holds as Latin-1 colour strings. The name is
// inserted without escaping; every caller passes a fixed string.
QString Swatch(const report::StateColours& colours, const QString& name) {
    return u"<span style='background:%1; color:%2'>&nbsp;%3&nbsp;</span>"_qs.arg(
        QString::fromLatin1(colours.background), QString::fromLatin1(colours.text), name);
}

// What the tints mean: the engine's states, or once the sources are verified, the verdicts.
QString Legend(bool verdicts) {
    using sources::Verdict;
    // Without verdicts there are three swatches for the engine's states. The Failed swatch's label
    // also covers unchecked segments, which have no swatch of their own. With verdicts there are
    // five swatches, one per verdict.
    if (!verdicts) {
        return Swatch(report::ColoursOf(check::SegmentState::Similar), u"相似"_qs) + u' ' +
               Swatch(report::ColoursOf(check::SegmentState::Original), u"原创"_qs) + u' ' +
               Swatch(report::ColoursOf(check::SegmentState::Failed), u"未能检索 / 未检查"_qs);
    }
    return Swatch(report::ColoursOf(Verdict::Verified), u"已核实"_qs) + u' ' +
           Swatch(report::ColoursOf(Verdict::Unverified), u"未核实"_qs) + u' ' +
           Swatch(report::ColoursOf(Verdict::EngineOnly), u"仅搜索引擎标红"_qs) + u' ' +
           Swatch(report::ColoursOf(Verdict::Original), u"原创"_qs) + u' ' +
           Swatch(report::ColoursOf(Verdict::Unread), u"未能检索 / 未检查"_qs);
}

}  // namespace

// Puts a bar holding the stretching, word-wrapped legend and the export button above the report
// browser. The browser takes the remaining height.
ReportView::ReportView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* bar = new QHBoxLayout;
    标签_图例 = new QLabel(Legend(false), this);
    标签_图例->setToolTip(u"核对来源后按字标出：已核实＝网页上找到了这段文字；未核实＝搜索引擎标红，网页未能核对；"_qs
                         u"仅搜索引擎标红＝网页都核对过，没有这段文字，计为原创"_qs);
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
    // Link following is off, so a click reaches anchorClicked instead of navigating the browser
    // away from the report.
    报告框->setOpenLinks(false);
    layout->addWidget(报告框, 1);

    connect(按钮_导出报告, &QPushButton::clicked, this, &ReportView::exportRequested);
    connect(报告框, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        // Report links are custom schemes whose path is a number: "segment:7" emits
        // segmentClicked(7) and "source:3" emits sourceClicked(3). Any other link does nothing.
        // These are the schemes ShowFindings builds, so changing one means changing the other.
        if (link.scheme() == u"segment") emit segmentClicked(link.path().toInt());
        if (link.scheme() == u"source") emit sourceClicked(link.path().toInt());
    });
}

// Keeps a pointer to the controller, wires each change that alters the report to Show, and then
// shows the current state at once. The view reads the controller on every later signal.
void ReportView::Follow(const CheckController& controller) {
    controller_ = &controller;
    // A single-shot 250 ms timer: segment ends arriving while it runs collapse into the one layout
    // it triggers.
    pending_.setSingleShot(true);
    pending_.setInterval(250);
    connect(&pending_, &QTimer::timeout, this, [this] { Show(); });
    // Another check on screen, a run's start included.
    connect(&controller, &CheckController::findingsReplaced, this, [this] { Show(); });
    connect(&controller, &CheckController::segmentEnded, this, [this] {
        // Up to 500 rows, each segment end lays the report out immediately. Beyond that, the first
        // end starts the timer and later ends are absorbed until it fires. A 2,000-segment run
        // therefore lays out at most about four times a second instead of once per segment.
        if (controller_->RowCount() <= kLaidOutEverySegment) {
            Show();
        } else if (!pending_.isActive()) {
            pending_.start();
        }
    });
    connect(&controller, &CheckController::runFinished, this, [this] { Show(); });
    connect(&controller, &CheckController::sourcesChanged, this, [this] {
        // Lays out again only when the controller's sources pointer differs from the one last
        // shown, so progress notices that keep the same report cause no work.
        if (controller_->Sources() != shownSources_) Show();
    });
    Show();
}

void ReportView::Show() {
    // Stopping the timer lets a layout caused by any other signal stand in for a pending one, so
    // the timer does not add a redundant layout afterwards.
    pending_.stop();
    // Holding the shared pointer keeps this sources report alive while its raw pointer is used
    // during layout.
    shownSources_ = controller_->Sources();
    ShowFindings(controller_->Findings(), QString::fromStdString(controller_->Article().written),
                 controller_->FindingsFinal(), shownSources_.get());
}

void ReportView::Clear() { 报告框->clear(); }

namespace {

// How many findings are shown: all once final, else those a run has ended.
std::size_t ShownCount(const std::vector<check::SegmentFinding>& findings, bool final) {
    // Until the findings are final, this counts only the leading run of findings that are not
    // Unchecked. A segment that ended after an Unchecked gap waits. For states [Similar, Original,
    // Unchecked, Similar], not final gives 2 and final gives 4.
    if (final) return findings.size();
    std::size_t n = 0;
    while (n < findings.size() && findings[n].state != check::SegmentState::Unchecked) ++n;
    return n;
}

}  // namespace

void ReportView::ShowFindings(const std::vector<check::SegmentFinding>& findings,
                              const QString& article, bool final,
                              const sources::SourcesReport* sources) {
    // Clears the report and updates the legend before the empty check. Empty findings leave a
    // blank report whose legend still matches whether verdicts exist.
    报告框->clear();
    const std::optional<sources::ArticleVerdicts> verdicts = report::VerdictsOf(findings, sources);
    标签_图例->setText(Legend(verdicts.has_value()));
    if (findings.empty()) return;
    QString html;
    // Only final findings show the figures. An unfinished run shows a checking line above the
    // segments ended so far. Captions are HTML-escaped because they are inserted into markup.
    if (final) {
        const report::Figures figures = report::FiguresOf(findings);
        const QString engine = QString::fromStdString(figures.originalityCaption).toHtmlEscaped() + u"　"_qs +
                               QString::fromStdString(figures.similarCaption).toHtmlEscaped();
        if (verdicts) {
            // The one answer first; the engine's figures beside it say whose they are.
            html = u"<p style=\"font-size:15px\"><b>"_qs +
                   QString::fromStdString(sources::VerdictHeadline(*verdicts)).toHtmlEscaped() +
                   u"</b></p><p style=\"color:#666666\">搜索引擎（按段计，核对来源前）："_qs + engine +
                   u"</p><p style=\"color:#666666\">鼠标停在段落上，看它的结论和证明它的网页；点击标红的段落，查看它的相似网页。</p>"_qs;
        } else {
            // Without verdicts there is a single line of engine figures and a hint to click.
            html = u"<p>"_qs + engine + u"</p><p style=\"color:#666666\">点击标红的段落，查看它的相似网页。</p>"_qs;
        }
    } else {
        html = u"<p style=\"color:#666666\">正在检查…</p>"_qs;
    }
    // The same rendering as the HTML report, its links kept in this window:
    // a passage selects its row, a source's mark shows it on the 来源 tab.
    report::PassageLinks links;
    // A passage links by the segment's own number, not its row, and a source by its index.
    // Searched times are shown with the same SearchedWhen text the segment tooltips use.
    links.passage = [](const check::SegmentFinding& s) { return "segment:" + std::to_string(s.number); };
    links.source = [](int index) { return "source:" + std::to_string(index); };
    links.searchedWhen = [](std::int64_t ms) { return SearchedWhen(ms).toStdString(); };
    // The last argument limits how many findings ArticleHtml lays out. Unfinished runs pass the
    // leading ended run counted above.
    html += QString::fromStdString(report::ArticleHtml(findings, article.toStdString(), sources, links,
                                                       ShownCount(findings, final)));
    报告框->setHtml(html);
}

}  // namespace tallowin::app
