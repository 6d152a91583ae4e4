// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The article box. A text file dropped on it (or pasted as a file) is handed
// to `onFile` instead of inserting the file's address; LoadFile reads one in.

#include <QPlainTextEdit>
#include <QString>
#include <functional>

namespace tallowin::app {

class ArticleEdit final : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

    std::function<void(const QString&)> onFile;

    // Replaces the text with a text file (UTF-8, or GBK when it is not valid
    // UTF-8), undoably. False with the reason in `why` when it cannot be
    // read; the text is then left as it was.
    bool LoadFile(const QString& path, QString& why);

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
};

}  // namespace tallowin::app
