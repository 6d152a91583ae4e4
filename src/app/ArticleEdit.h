// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The article box. A text file dropped on it (or pasted as a file) is handed
// to `onFile` instead of inserting the file's address; ReadFile reads one.

#include <QPlainTextEdit>
#include <QString>
#include <functional>
#include <optional>

namespace tallowin::app {

class ArticleEdit final : public QPlainTextEdit {
    Q_OBJECT

public:
    using QPlainTextEdit::QPlainTextEdit;

    std::function<void(const QString&)> onFile;

    // The text of a text file (by its byte-order mark, else UTF-8, else GBK),
    // its line breaks "\n"; none, with the reason in `why`, when it cannot be
    // read. A file read with broken characters replaced says so in `notice`.
    static std::optional<QString> ReadFile(const QString& path, QString& why, QString* notice = nullptr);
    // Replaces the whole text, undoably.
    void ReplaceText(const QString& text);

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    // A dropped file is handed over outside the drop's edit of the text, so
    // that nothing of the drop follows what `onFile` did.
    void dropEvent(QDropEvent* event) override;
};

}  // namespace tallowin::app
