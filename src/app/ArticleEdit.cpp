// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ArticleEdit.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTextCursor>
#include <QUrl>

#include "platform/QtText.h"
#include "support/CodePages.h"

namespace tallowin::app {

namespace {

// An article file is text of a sensible size; anything else is refused
// before it replaces what the user has in the box.
constexpr qint64 kLargestArticleFile = qint64{16} * 1024 * 1024;

QString LocalFile(const QMimeData* source) {
    if (source == nullptr || !source->hasUrls() || source->urls().isEmpty()) return {};
    const QUrl url = source->urls().first();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

}  // namespace

bool ArticleEdit::LoadFile(const QString& path, QString& why) {
    QFile file(path);
    if (QFileInfo(path).isDir()) {
        why = u"这是一个文件夹。"_qs;
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        why = file.errorString();
        return false;
    }
    if (file.size() > kLargestArticleFile) {
        why = u"文件太大，不是一篇文章。"_qs;
        return false;
    }
    const QByteArray bytes = file.read(kLargestArticleFile + 1);
    if (file.error() != QFileDevice::NoError) {
        why = file.errorString();
        return false;
    }
    // A zero byte never occurs in UTF-8 or GBK text: a document, a picture or UTF-16.
    if (bytes.contains('\0')) {
        why = u"不是纯文本文件（可读取 UTF-8 或 GBK 编码的 .txt）。"_qs;
        return false;
    }
    QString text = platform_gui::ToQString(support::ArticleFromFileBytes(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
        support::ArticleEncoding::Auto));
    text.replace(u"\r\n"_qs, u"\n"_qs).replace(u'\r', u'\n');
    // Through the cursor, so Ctrl+Z brings back what the box held.
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    moveCursor(QTextCursor::Start);
    return true;
}

bool ArticleEdit::canInsertFromMimeData(const QMimeData* source) const {
    return !LocalFile(source).isEmpty() || QPlainTextEdit::canInsertFromMimeData(source);
}

void ArticleEdit::insertFromMimeData(const QMimeData* source) {
    const QString file = LocalFile(source);
    if (file.isEmpty() || !onFile) {
        QPlainTextEdit::insertFromMimeData(source);
    } else {
        onFile(file);
    }
}

}  // namespace tallowin::app
