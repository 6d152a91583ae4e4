// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The article box. A text file dropped on it (or pasted as a file) is handed
// to `onFile` instead of inserting the file's address; LoadFile reads one in.

#include <QPlainTextEdit>
#include <QString>
#include <functional>

namespace tallowin::app {

class ArticleEdit final : public QPlainTextEdit {
    Q_OBJECT

public:
    using QPlainTextEdit::QPlainTextEdit;

    std::function<void(const QString&)> onFile;

    // Replaces the text with a text file (by its byte-order mark, else UTF-8,
    // else GBK), undoably. False with the reason in `why` when it cannot be
    // read; the text is then left as it was.
    // A file read with broken characters replaced says so in `notice`.
    bool LoadFile(const QString& path, QString& why, QString* notice = nullptr);

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
};

}  // namespace tallowin::app
