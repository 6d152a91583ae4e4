// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "历史记录": the past checks, newest first (time, the article's first words,
// segments, originality). One opens in the window without a query, is
// exported as the window exports its report, or is deleted; all can go at once.
// With a team's store it lists everyone's checks or only the user's, says who
// ran each, and deletes only the user's own unless the team allows more.

#include <QDialog>
#include <cstdint>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace tallowin::history {
class Store;
}

namespace tallowin::app {

class HistoryDialog : public QDialog {
    Q_OBJECT

public:
    enum Column { kColumnTime, kColumnFirstWords, kColumnSegments, kColumnOriginality, kColumnWho, kColumns };
    // The entries of 选择_范围, a team's store only.
    enum Scope { kScopeEveryone, kScopeMine };

    // `history` must outlive the dialog.
    HistoryDialog(history::Store& history, QWidget* owner);

    // Reads the list again from the history.
    void Reload();
    // The check of the selected row, or none.
    std::optional<std::int64_t> SelectedCheck() const;
    void SelectCheck(int row);
    // "打开": asks the window to show the selected check and closes.
    void OpenSelected();
    // "删除": deletes the selected check once the user confirms.
    void DeleteSelected();
    // "全部删除": after the user confirms (否 is the default), deletes every check.
    void DeleteEverything();
    // Writes the report of a check to `path` (HTML, CSV or JSON by its
    // suffix) and says where it went. False, after telling the user, when it
    // cannot be written.
    bool ExportCheck(std::int64_t checkId, const QString& path);
    // "导出…": asks for the file, then ExportCheck.
    void ExportSelectedWithDialog();

    QComboBox* 选择_范围 = nullptr;  // null for the user's own file
    QTableWidget* 列表_历史 = nullptr;
    QPushButton* 按钮_打开 = nullptr;
    QPushButton* 按钮_导出 = nullptr;
    QPushButton* 按钮_删除 = nullptr;
    QPushButton* 按钮_全部删除 = nullptr;
    QLabel* 标签_导出 = nullptr;

signals:
    void checkOpened(qint64 checkId);

private:
    void UpdateButtons();
    // Whether the user may delete the check of the selected row.
    bool SelectedDeletable() const;

    history::Store& history_;
};

}  // namespace tallowin::app
