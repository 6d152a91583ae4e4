// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/HistoryDialog.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/ReportFile.h"
#include "history/Store.h"
#include "platform/MessageBox.h"
#include "platform/QtText.h"
#include "report/Report.h"

namespace tallowin::app {

using platform_gui::FromQString;
using platform_gui::ToQString;

namespace {

// Every cell of a row stores its check's id under this role, so any selected item gives the id.
constexpr int kIdRole = Qt::UserRole;

// The milliseconds since the epoch are shown in local time.
QString TimeText(std::int64_t ms) {
    // To the second: checks of one article minutes apart are told apart.
    return QDateTime::fromMSecsSinceEpoch(ms).toString(u"yyyy-MM-dd HH:mm:ss"_qs);
}

// For example, a finished check at 85 reads "85%", and an unfinished check without a figure reads
// "—（未完成）".
QString OriginalityText(const history::CheckInfo& info) {
    const std::optional<int> originality = info.Originality();
    QString text = originality ? QString::number(*originality) + u'%' : u"—"_qs;
    if (info.state != history::CheckState::Finished) text += u"（未完成）"_qs;
    return text;
}

}  // namespace

// Builds the table, the export line and the button bar, then fills the table with Reload() last,
// because Reload() updates the buttons.
HistoryDialog::HistoryDialog(history::Store& history, QWidget* owner)
    : QDialog(owner), history_(history) {
    setObjectName(u"HistoryDialog"_qs);
    setWindowTitle(u"历史记录"_qs);
    auto* layout = new QVBoxLayout(this);
    列表_历史 = new QTableWidget(0, kColumns, this);
    列表_历史->setObjectName(u"列表_历史"_qs);
    列表_历史->setHorizontalHeaderLabels({u"时间"_qs, u"文章开头"_qs, u"分段"_qs, u"原创度"_qs});
    // The list counts segments as the engine judged them; a check opened shows its verdict.
    列表_历史->horizontalHeaderItem(kColumnOriginality)->setToolTip(
        u"搜索引擎按段计的原创度。核对过来源的检查，打开后显示核对来源后的结论。"_qs);
    列表_历史->verticalHeader()->hide();
    // Only whole rows can be selected, one at a time, and no cell can be edited, so the selected
    // items all belong to one check.
    列表_历史->setSelectionBehavior(QAbstractItemView::SelectRows);
    列表_历史->setSelectionMode(QAbstractItemView::SingleSelection);
    列表_历史->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The time, the segments and the originality as wide as they are, in the dialog's face.
    列表_历史->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The first-words column takes whatever width the other columns leave.
    列表_历史->horizontalHeader()->setSectionResizeMode(kColumnFirstWords, QHeaderView::Stretch);
    layout->addWidget(列表_历史, 1);
    // Where the last export went.
    标签_导出 = new QLabel(this);
    标签_导出->setObjectName(u"标签_导出"_qs);
    // The user can select the path of the export to copy it.
    标签_导出->setTextInteractionFlags(Qt::TextSelectableByMouse);
    标签_导出->setWordWrap(true);
    layout->addWidget(标签_导出);

    auto* bar = new QHBoxLayout;
    // Creates a named button and appends it to the bar, so the buttons read left to right in the
    // order they are made.
    const auto button = [&](const QString& name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        bar->addWidget(b);
        return b;
    };
    按钮_打开 = button(u"按钮_打开"_qs, u"打开"_qs);
    按钮_导出 = button(u"按钮_导出"_qs, u"导出…"_qs);
    按钮_删除 = button(u"按钮_删除"_qs, u"删除"_qs);
    按钮_全部删除 = button(u"按钮_全部删除"_qs, u"全部删除"_qs);
    // The stretch pushes 关闭 to the right end.
    bar->addStretch(1);
    auto* close = new QPushButton(u"关闭"_qs, this);
    bar->addWidget(close);
    layout->addLayout(bar);
    // Enter opens the selected check.
    按钮_打开->setDefault(true);

    connect(按钮_打开, &QPushButton::clicked, this, [this] { OpenSelected(); });
    connect(按钮_导出, &QPushButton::clicked, this, [this] { ExportSelectedWithDialog(); });
    connect(按钮_删除, &QPushButton::clicked, this, [this] { DeleteSelected(); });
    connect(按钮_全部删除, &QPushButton::clicked, this, [this] { DeleteEverything(); });
    // Closing rejects the dialog, so no check is opened.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(列表_历史, &QTableWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    // The first press of the double-click has already selected the row, so OpenSelected() opens
    // that row.
    connect(列表_历史, &QTableWidget::cellDoubleClicked, this, [this] { OpenSelected(); });
    resize(640, 400);
    Reload();
}

void HistoryDialog::Reload() {
    // When the list cannot be read, the table is simply left empty.
    const history::Result<std::vector<history::CheckInfo>> listed = history_.ListChecks();
    const std::vector<history::CheckInfo> checks = listed ? *listed : std::vector<history::CheckInfo>{};
    // clearContents() deletes the items but keeps the header labels; the row count is then set to
    // the new list.
    列表_历史->clearContents();
    列表_历史->setRowCount(static_cast<int>(checks.size()));
    for (int row = 0; row < static_cast<int>(checks.size()); ++row) {
        const history::CheckInfo& info = checks[static_cast<std::size_t>(row)];
        const QString cells[kColumns] = {TimeText(info.startedAt), QString::fromStdString(info.firstWords),
                                         QString::number(info.figures.segments),
                                         OriginalityText(info)};
        for (int c = 0; c < kColumns; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setData(kIdRole, QVariant::fromValue<qint64>(info.id));
            // The source file, when known, shows as the tooltip of every cell in the row.
            if (!info.source.empty()) item->setToolTip(QString::fromStdString(info.source));
            列表_历史->setItem(row, c, item);
        }
    }
    // The first row is selected, so 打开 works at once.
    if (!checks.empty()) 列表_历史->selectRow(0);
    // Called explicitly because an empty list changes no selection and so raises no signal.
    UpdateButtons();
}

std::optional<std::int64_t> HistoryDialog::SelectedCheck() const {
    const QList<QTableWidgetItem*> selected = 列表_历史->selectedItems();
    if (selected.isEmpty()) return std::nullopt;
    // Any selected item of the row holds the same id.
    return selected.first()->data(kIdRole).toLongLong();
}

void HistoryDialog::SelectCheck(int row) {
    // An out-of-range row, such as -1 after the last check is gone, clears the selection instead.
    if (row < 0 || row >= 列表_历史->rowCount()) {
        列表_历史->clearSelection();
        return;
    }
    列表_历史->selectRow(row);
}

void HistoryDialog::UpdateButtons() {
    const bool selected = SelectedCheck().has_value();
    按钮_打开->setEnabled(selected);
    按钮_导出->setEnabled(selected);
    按钮_删除->setEnabled(selected);
    // 全部删除 depends only on whether there are rows, not on the selection.
    按钮_全部删除->setEnabled(列表_历史->rowCount() > 0);
}

void HistoryDialog::OpenSelected() {
    const std::optional<std::int64_t> id = SelectedCheck();
    if (!id) return;
    // The signal is sent while the dialog still exists; accept() closes it afterwards.
    emit checkOpened(*id);
    accept();
}

void HistoryDialog::DeleteSelected() {
    const std::optional<std::int64_t> id = SelectedCheck();
    if (!id) return;
    // The row is taken before Reload() rebuilds the table.
    const int row = 列表_历史->currentRow();
    // kMbDefaultButton2 makes 否 the default, and any answer other than Yes leaves the check alone.
    if (platform::ShowMessageBox("确定要删除这次检查吗？此操作无法撤销。", "提示",
                                 platform::kMbYesNoInformation | platform::kMbDefaultButton2) != platform::kIdYes) {
        return;
    }
    // A failed delete is reported, but the list is still read again.
    if (const history::Result<void> deleted = history_.DeleteCheck(*id); !deleted) {
        platform::ShowMessageBox(FromQString(QString::fromStdString(deleted.Error().message)), "提示",
                                 platform::kMbIconError);
    }
    // Reload() selects row 0, then the old row is selected again, clamped to the new end: deleting
    // row 4 of 5 selects row 3, and deleting the only check gives -1, which clears the selection.
    Reload();
    // The next check down takes the deleted one's place.
    SelectCheck(std::min(row, 列表_历史->rowCount() - 1));
}

void HistoryDialog::DeleteEverything() {
    // With nothing listed there is no prompt.
    if (列表_历史->rowCount() == 0) return;
    if (platform::ShowMessageBox("确定要删除全部历史记录吗？此操作无法撤销。", "提示",
                                 platform::kMbYesNoInformation | platform::kMbDefaultButton2) != platform::kIdYes) {
        return;
    }
    if (const history::Result<void> deleted = history_.DeleteAll(); !deleted) {
        platform::ShowMessageBox(FromQString(QString::fromStdString(deleted.Error().message)), "提示",
                                 platform::kMbIconError);
    }
    Reload();
}

bool HistoryDialog::ExportCheck(std::int64_t checkId, const QString& path) {
    const history::Result<history::StoredCheck> stored = history_.LoadCheck(checkId);
    QString error = QString::fromStdString(stored.Error().message);
    if (stored) {
        report::ArticleReport article;
        article.file = stored->info.source;
        article.segments = stored->findings;
        article.article = stored->article;
        // With the sources verified for it, and so its verdicts.
        article.sources = stored->sources ? &*stored->sources : nullptr;
        // The report names the engine host and the check's start time to the second.
        const report::ReportContext context{stored->info.engineHost,
                                            TimeText(stored->info.startedAt).toStdString()};
        if (WriteReportFile(path, article, context, error)) {
            标签_导出->setText(SavedReportLine(path, article));
            return true;
        }
    }
    // Reached when the check cannot be loaded or the report cannot be written; the path is shown
    // with native separators.
    platform::ShowMessageBox(FromQString(u"无法保存报告：\r\n"_qs + QDir::toNativeSeparators(path) +
                                         u"\r\n"_qs + error),
                             "提示", platform::kMbIconError);
    return false;
}

void HistoryDialog::ExportSelectedWithDialog() {
    const std::optional<std::int64_t> id = SelectedCheck();
    if (!id) return;
    // The check is loaded only to propose a file name from its article and date; when it cannot be
    // loaded, the name uses empty text and today's date.
    const history::Result<history::StoredCheck> stored = history_.LoadCheck(*id);
    const QString path = AskReportPath(
        this, stored ? DefaultReportPath(QString::fromStdString(stored->article),
                                         QDateTime::fromMSecsSinceEpoch(stored->info.startedAt).date())
                     : DefaultReportPath(QString(), QDate::currentDate()));
    // An empty path means the user cancelled the file dialog.
    if (!path.isEmpty()) ExportCheck(*id, path);
}

}  // namespace tallowin::app
