// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/DetailsWindow.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/Captions.h"
#include "app/CheckController.h"
#include "app/Globals.h"
#include "app/SourcesModel.h"
#include "check/Sites.h"
#include "common/TextOps.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/QtText.h"
#include "platform/Shell.h"

namespace tallowin::app {

using platform_gui::FromQString;
using platform_gui::ToQString;

namespace {

// Splits the stored "left-top" position at its first dash. When no dash is found, the result is
// empty text rather than the whole input.
common::Text TextBeforeFirst(const common::Text& text, const common::Text& separator) {
    const int at = common::Find(text, separator);
    return at < 0 ? common::Text() : common::Left(text, at - 1);
}

// Takes the part after the last dash, so "120-80" gives "80". Like TextBeforeFirst, it yields
// empty text when the dash is missing.
common::Text TextAfterLast(const common::Text& text, const common::Text& separator) {
    const int at = common::FindLast(text, separator);
    return at < 0 ? common::Text() : common::Mid(text, at + separator.Length());
}

// Opens a page the user asked for, or tells why it did not open.
void OpenPage(const common::Text& address) {
    // On success nothing is shown. The message box appears only when the shell refused the address
    // or no browser took it.
    if (platform::OpenInBrowser(address)) return;
    platform::ShowMessageBox("无法在浏览器中打开：\r\n" + address +
                                 "\r\n只打开 http 和 https 网址；请确认系统设置了默认浏览器。",
                             "提示", platform::kMbIconError);
}

// A missing or unreadable file reads as "".
common::Text ReadPositionFile() {
    // A failed read falls back to empty text, which ParseStoredPosition rejects, so the window
    // stays centred.
    const std::optional<common::Bytes> bytes = platform::ReadPrivateFile(DetailsPositionFile());
    return bytes ? common::TextFromBytes(*bytes) : common::Text();
}

// Replaces the file whole; a failed write is not reported.
void WritePositionFile(const common::Text& content) {
    // The result is ignored: a window that cannot save its place just opens centred next time.
    platform::WritePrivateFile(DetailsPositionFile(), common::ToBytes(content));
}

}  // namespace

// Builds one line per engine that searched the segment, in the order of finding.searches, joined
// by newlines for the search label.
QString SearchesLine(const check::SegmentFinding& finding) {
    QStringList lines;
    for (const check::EngineSearch& search : finding.searches) {
        QString line = EngineName(search.engine) + u"："_qs;
        // A failed search gives the reason instead of a count. Its pages, if any, are not counted
        // here.
        if (search.state == check::SegmentState::Failed) {
            line += u"未能检索，"_qs + ToQString(check::ReasonText(search.reason));
        } else {
            // Counts only the pages this engine found that were not excluded. With three found by
            // this engine and one excluded, the line reads "2 个相似网页".
            const auto found = std::count_if(finding.similarPages.begin(), finding.similarPages.end(), [&](const auto& p) {
                return p.engine == search.engine && !p.excluded;
            });
            line += found > 0 ? u"%1 个相似网页"_qs.arg(found) : u"没有相似网页"_qs;
        }
        // A searchedAt of zero means no time was recorded, so no time is appended in brackets.
        if (search.searchedAt != 0) line += u"（"_qs + SearchedWhen(search.searchedAt) + u"）"_qs;
        lines.append(line);
    }
    return lines.join(u'\n');
}

// The temporary folder holds the last place of the details window as plain "x-y" text, so it is
// shared by every details window.
common::Text DetailsPositionFile() {
    return platform::GetSpecialFolder(platform::SpecialFolder::Temporary) + "infowindowp.temp";
}

// A position is accepted only when both numbers lie strictly inside the screen. On 1920×1080,
// "120-80" moves the window to (120, 80). "0-80", "2000-80" and a negative x (written as "-5-80",
// whose first part is empty) all return an invalid position, and the window stays centred.
StoredPosition ParseStoredPosition(const common::Text& content, int screenWidth, int screenHeight) {
    const std::int64_t left = common::IntegerValue(TextBeforeFirst(content, "-"));
    const std::int64_t top = common::IntegerValue(TextAfterLast(content, "-"));
    if (left > 0 && left < screenWidth && top > 0 && top < screenHeight) {
        return {true, static_cast<int>(left), static_cast<int>(top)};
    }
    return {};
}

DetailsWindow::DetailsWindow(QWidget* owner, const CheckController& controller, int row)
    : QWidget(owner, Qt::Window), controller_(controller), row_(row) {
    setObjectName(u"DetailsWindow"_qs);
    setWindowTitle(u"原创度检索详情"_qs);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // Closing deletes the window, so the destructor, which saves the position, runs on every
    // close, including the close forced by findingsAboutToBeReplaced.
    setAttribute(Qt::WA_DeleteOnClose);
    // The fixed size lets the hard-coded child geometries below fit without a layout.
    setFixedSize(kDetailsWidth, kDetailsHeight);

    分组框1 = new QGroupBox(u"飘红网页（双击打开）"_qs, this);
    分组框1->setObjectName(u"分组框1"_qs);
    分组框1->setGeometry(8, 8, 456, 168);
    超级列表框1 = new QTableWidget(0, kColumns, 分组框1);
    超级列表框1->setObjectName(u"超级列表框1"_qs);
    超级列表框1->setGeometry(8, 24, 440, 128);
    超级列表框1->setHorizontalHeaderLabels(
        {u"序号"_qs, u"标题"_qs, u"网站"_qs, u"链接"_qs, u"占全文"_qs, u"引擎"_qs});
    // The share comes from comparing the whole page with the whole article,
    // not with this one segment.
    超级列表框1->horizontalHeaderItem(kColumnShare)->setToolTip(u"这个网页与文章重合的文字占全文的比例"_qs);
    超级列表框1->horizontalHeader()->setSectionsClickable(false);
    超级列表框1->horizontalHeader()->setStretchLastSection(false);
    超级列表框1->verticalHeader()->hide();
    超级列表框1->setWordWrap(false);
    // A long title keeps its start and its end; the tooltip has all of it.
    超级列表框1->setTextElideMode(Qt::ElideMiddle);
    // The title and the site fit the list; the address follows to the right.
    超级列表框1->setColumnWidth(0, 40);
    超级列表框1->setColumnWidth(kColumnTitle, 170);
    超级列表框1->setColumnWidth(kColumnSite, 120);
    超级列表框1->setColumnWidth(kColumnAddress, 350);
    // The share, when the sources were verified, next to the number.
    超级列表框1->setColumnWidth(kColumnShare, 56);
    // moveSection changes only the visual order. setItem and item() still address columns by their
    // logical constants, so AddPage and the double-click handler are unaffected by these moves.
    超级列表框1->horizontalHeader()->moveSection(kColumnShare, 1);
    // Which engine found it, after the title.
    超级列表框1->setColumnWidth(kColumnEngine, 60);
    超级列表框1->horizontalHeader()->moveSection(kColumnEngine, 3);
    超级列表框1->setSelectionBehavior(QAbstractItemView::SelectRows);
    超级列表框1->setSelectionMode(QAbstractItemView::SingleSelection);
    超级列表框1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    超级列表框1->setShowGrid(true);
    超级列表框1->setSortingEnabled(false);
    // Copying the active highlight colours into the inactive group keeps the selected row visible
    // after the window loses focus.
    QPalette palette = 超级列表框1->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    超级列表框1->setPalette(palette);

    // Over the empty list, so an empty table is not taken for one still loading.
    标签_无网页 = new QLabel(u"这一段没有找到相似网页"_qs, 超级列表框1->viewport());
    标签_无网页->setObjectName(u"标签_无网页"_qs);
    标签_无网页->setAlignment(Qt::AlignCenter);
    // It may name a page by its title: text, never markup.
    标签_无网页->setTextFormat(Qt::PlainText);
    标签_无网页->setWordWrap(true);
    // The layout on the viewport centres the label over the table area. The label is shown only by
    // ShowRow when no row was added.
    auto* emptyLayout = new QVBoxLayout(超级列表框1->viewport());
    emptyLayout->addWidget(标签_无网页);
    标签_无网页->hide();

    按钮1 = new QPushButton(u"访问实时对比地址"_qs, this);
    按钮1->setObjectName(u"按钮1"_qs);
    按钮1->setGeometry(8, 192, 456, 32);
    标签_检索 = new QLabel(this);
    标签_检索->setObjectName(u"标签_检索"_qs);
    标签_检索->setGeometry(8, 232, 456, 62);
    标签_检索->setWordWrap(true);
    标签_检索->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    标签_检索->setTextFormat(Qt::PlainText);

    connect(超级列表框1, &QTableWidget::cellDoubleClicked, this,
            [this] { OnSimilarPageDoubleClicked(); });
    connect(按钮1, &QPushButton::clicked, this, [this] { OnOpenComparisonClicked(); });
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, this, &QWidget::close);

    // The window is centred first. OnDetailsWindowCreated may then move it to the stored position,
    // which overrides this one.
    const platform::ScreenSize screen = platform::PrimaryScreenSize();
    move((screen.width - kDetailsWidth) / 2, (screen.height - kDetailsHeight) / 2);
    // Taken before the first fill because AddPage reads sources_ for the share column and ShowRow
    // hides that column when it is null.
    sources_ = controller.Sources();
    const check::ResultRow cells = controller.Row(row);
    // at() throws when row is outside the findings, so the caller must pass an existing row.
    OnDetailsWindowCreated(&cells, &controller.Findings().at(static_cast<std::size_t>(row)));

    // The row searched again, the sources verified or forgotten: shown as they now stand.
    connect(&controller, &CheckController::segmentEnded, this, [this](int changed) {
        // The lambda takes only the row from the two-argument signal. Other rows ending leave this
        // window untouched.
        if (changed == row_) Refill();
    });
    connect(&controller, &CheckController::sourcesChanged, this, [this] {
        // Compares the report pointers. A progress-only sourcesChanged keeps the same report
        // object, so it causes no refill; a new report, or forgetting one (null), does.
        if (controller_.Sources() != sources_) Refill();
    });
    // Another run, a reset or other findings: the row shown is gone.
    connect(&controller, &CheckController::findingsAboutToBeReplaced, this, &QWidget::close);
}

// Findings can only be replaced after findingsAboutToBeReplaced has closed the window, but the
// guard still keeps the index below operator[] in range.
void DetailsWindow::Refill() {
    if (row_ >= controller_.RowCount()) return;
    sources_ = controller_.Sources();
    const check::ResultRow cells = controller_.Row(row_);
    ShowRow(&cells, &controller_.Findings()[static_cast<std::size_t>(row_)]);
}

// This runs the position save; saved_ makes it run once.
DetailsWindow::~DetailsWindow() { OnDetailsWindowDestroying(); }

void DetailsWindow::AddPage(const check::FoundPage& page) {
    const int r = 超级列表框1->rowCount();
    超级列表框1->insertRow(r);
    // Opened at the real address when the engine told it, else through the engine.
    const common::Text target = page.url.IsEmpty() ? page.address : page.url;
    const QString title = ToQString(page.title);
    const QString site = ToQString(check::SiteOf(page.url));
    QString share;
    // The share stays empty without a report or when the page matches no source. It is "—" when
    // the page was matched but not fetched, so nothing was compared.
    if (sources_ != nullptr) {
        const int source = SourceOfPage(*sources_, page);
        if (source >= 0) {
            const sources::SourceResult& s = sources_->sources[static_cast<std::size_t>(source)];
            share = s.page.state == sources::FetchState::Fetched
                        ? QString::fromStdString(sources::SharePercent(s.match.Share()))
                        : u"—"_qs;
        }
    }
    const QString engine = page.engine.empty() ? QString() : EngineName(page.engine);
    const QString cells[] = {QString::number(r + 1),
                             page.excluded ? u"（已排除）"_qs + title : title, site,
                             ToQString(target), share, engine};
    // The tooltip repeats the full title and address that the narrow, elided cells cut. It adds
    // the share only when it is a real percentage.
    const QString tip = (title.isEmpty() ? QString() : title + u'\n') + ToQString(target) +
                        (engine.isEmpty() ? QString() : u"\n"_qs + engine + u"找到"_qs) +
                        (page.excluded ? u"\n已排除：不计为相似"_qs : QString()) +
                        (share.isEmpty() || share == u"—"_qs ? QString() : u"\n与文章重合的文字占全文 "_qs + share);
    for (int c = 0; c < kColumns; ++c) {
        auto* item = new QTableWidgetItem(cells[c]);
        item->setToolTip(platform_gui::PlainToolTip(tip));  // titles come from pages
        // Every cell carries the target, so the double-click handler can read it from the address
        // column of the selected row.
        item->setData(Qt::UserRole, ToQString(target));
        if (page.excluded) item->setForeground(QColor(0x90, 0x90, 0x90));
        超级列表框1->setItem(r, c, item);
    }
}

void DetailsWindow::OnDetailsWindowCreated(const check::ResultRow* row,
                                           const check::SegmentFinding* finding) {
    ShowRow(row, finding);
    const common::Text content = ReadPositionFile();
    const platform::ScreenSize screen = platform::PrimaryScreenSize();
    const StoredPosition position = ParseStoredPosition(content, screen.width, screen.height);
    if (position.valid) move(position.left, position.top);
}

void DetailsWindow::ShowRow(const check::ResultRow* row, const check::SegmentFinding* finding) {
    // The table is emptied first, so a refill after a recheck does not append to the old rows.
    超级列表框1->setRowCount(0);
    超级列表框1->setColumnHidden(kColumnShare, sources_ == nullptr);
    if (row != nullptr) {
        if (finding != nullptr) {
            for (const check::FoundPage& page : finding->similarPages) AddPage(page);
        } else {
            for (const common::Text& address :
                 common::Split((*row)[check::kColumnSimilarUrls], "\r\n")) {
                check::FoundPage page;
                page.address = address;
                AddPage(page);
            }
        }
        ComparisonAddress = (*row)[check::kColumnComparison];
        const int number =
            finding != nullptr
                ? finding->number
                : static_cast<int>(common::IntegerValue((*row)[check::kColumnNumber]));
        setWindowTitle(u"第 %1 段的相似网页 - 原创度检索详情"_qs.arg(number));
        标签_无网页->setText(NoPageText(number));
        // Decided after the pages were added: the label shows exactly when the table stayed empty.
        标签_无网页->setVisible(超级列表框1->rowCount() == 0);
        // Without a finding there are no engine searches to describe, so the label is cleared.
        标签_检索->setText(finding != nullptr ? SearchesLine(*finding) : QString());
    }
}

QString DetailsWindow::NoPageText(int number) const {
    QString none = u"这一段没有找到相似网页"_qs;
    // The engine found none, but a page found for another segment may hold it: said, not hidden.
    const std::optional<sources::ArticleVerdicts>& verdicts = controller_.Verdicts();
    // Segment numbers count from 1 into verdicts->segments. A number out of that range, or missing
    // verdicts or report, keeps the plain message.
    if (!verdicts || sources_ == nullptr || number < 1 || number > static_cast<int>(verdicts->segments.size()))
        return none;
    const sources::SegmentVerdicts& segment = verdicts->segments[static_cast<std::size_t>(number - 1)];
    // The first proof entry of zero or more is taken as the index of a verified source that holds
    // this segment's text. Negative entries hold none.
    const auto held = std::find_if(segment.proof.begin(), segment.proof.end(), [](int p) { return p >= 0; });
    if (segment.counts.verified == 0 || held == segment.proof.end()) return none;
    const sources::SourceResult& page = sources_->sources[static_cast<std::size_t>(*held)];
    // The source index is shown counting from 1, matching the 来源 tab. A held index of 2 reads "网页
    // [3]".
    return u"搜索引擎没有为这一段找到相似网页，\n但核对来源时，网页 [%1] %2 含有它的 %3 个字（见“来源”页）"_qs
        .arg(*held + 1)
        .arg(QString::fromStdString(page.Title()).simplified())
        .arg(segment.counts.verified);
}

void DetailsWindow::OnSimilarPageDoubleClicked() {
    // With single selection, the first range is the row just double-clicked. Its top row picks the
    // page.
    const QList<QTableWidgetSelectionRange> ranges = 超级列表框1->selectedRanges();
    if (ranges.isEmpty()) return;
    const QTableWidgetItem* item = 超级列表框1->item(ranges.first().topRow(), kColumnAddress);
    // Only web addresses reach the shell; OpenInBrowser refuses anything else.
    OpenPage(item ? FromQString(item->data(Qt::UserRole).toString()) : common::Text());
}

void DetailsWindow::OnOpenComparisonClicked() {
    // An empty comparison address means the row was never searched, so the user is told instead of
    // the browser being asked.
    if (ComparisonAddress.IsEmpty()) {
        platform::ShowMessageBox("这一段还没有检索，没有实时对比地址。", "提示",
                                 platform::kMbIconInformation);
        return;
    }
    OpenPage(ComparisonAddress);
}

void DetailsWindow::OnDetailsWindowDestroying() {
    if (saved_) return;
    saved_ = true;
    // frameGeometry includes the title bar, matching what move() positions on the next open, so
    // the window reopens where it was.
    const QPoint at = frameGeometry().topLeft();
    const common::Text content = common::NumberText(at.x()) + "-" + common::NumberText(at.y());
    WritePositionFile(content);
}

}  // namespace tallowin::app
