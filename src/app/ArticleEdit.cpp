// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ArticleEdit.h"

#include <QDropEvent>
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

// Only the first URL counts, and only when it names a local file; an empty result tells callers
// there is no file to hand over.
QString LocalFile(const QMimeData* source) {
    if (source == nullptr || !source->hasUrls() || source->urls().isEmpty()) return {};
    const QUrl url = source->urls().first();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

}  // namespace

// The cheap refusals come first (a folder, a file that cannot be opened, one over the size limit),
// so no bytes are read for them.
std::optional<QString> ArticleEdit::ReadFile(const QString& path, QString& why, QString* notice) {
    QFile file(path);
    if (QFileInfo(path).isDir()) {
        why = u"这是一个文件夹。"_qs;
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        why = file.errorString();
        return std::nullopt;
    }
    if (file.size() > kLargestArticleFile) {
        why = u"文件太大，不是一篇文章。"_qs;
        return std::nullopt;
    }
    // One byte past the limit at most, so a file that grew after the size check still cannot be
    // read whole into memory.
    const QByteArray bytes = file.read(kLargestArticleFile + 1);
    if (file.error() != QFileDevice::NoError) {
        why = file.errorString();
        return std::nullopt;
    }
    const support::ArticleDecoding decoded = support::DecodeArticleFile(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
        support::ArticleEncoding::Auto);
    if (decoded.refusal == support::ArticleRefusal::NotText) {
        why = u"不是纯文本文件（可读取 UTF-8、GBK 或带字节顺序标记的 UTF-16 编码的 .txt）。"_qs;
        return std::nullopt;
    }
    if (decoded.refusal == support::ArticleRefusal::UnknownEncoding) {
        why = u"文件既不是 UTF-8 也不是 GBK 编码，请另存为 UTF-8 后再打开。"_qs;
        return std::nullopt;
    }
    // The notice is written only when something was repaired and a caller passed one; otherwise it
    // is left untouched.
    if (decoded.repaired > 0 && notice != nullptr) {
        *notice = u"文章按 %1 读取，其中 %2 处损坏的字符已替换为“?”。"_qs.arg(
            QString::fromLatin1(decoded.encoding), QString::number(decoded.repaired));
    }
    QString text = platform_gui::ToQString(decoded.text);
    // CRLF is replaced before lone CR, so "a\r\nb\rc" becomes "a\nb\nc" and no break is doubled.
    text.replace(u"\r\n"_qs, u"\n"_qs).replace(u'\r', u'\n');
    return text;
}

void ArticleEdit::ReplaceText(const QString& text) {
    // Through the cursor, so Ctrl+Z brings back what the box held.
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    // After the replacement the caret and view go back to the top of the new text.
    moveCursor(QTextCursor::Start);
}

bool ArticleEdit::canInsertFromMimeData(const QMimeData* source) const {
    return !LocalFile(source).isEmpty() || QPlainTextEdit::canInsertFromMimeData(source);
}

void ArticleEdit::dropEvent(QDropEvent* event) {
    const QString file = LocalFile(event->mimeData());
    // Without an onFile handler, a file drop falls back to the default, which inserts what the
    // drag carried.
    if (file.isEmpty() || !onFile) {
        QPlainTextEdit::dropEvent(event);
        return;
    }
    // The drop caret the drag showed goes, as a drag that left would take it.
    QDragLeaveEvent leave;
    QPlainTextEdit::dragLeaveEvent(&leave);
    // The drop counts as handled, and the text itself is left unchanged.
    event->acceptProposedAction();
    onFile(file);
}

void ArticleEdit::insertFromMimeData(const QMimeData* source) {
    const QString file = LocalFile(source);
    // A pasted file follows the same rule as a dropped one.
    if (file.isEmpty() || !onFile) {
        QPlainTextEdit::insertFromMimeData(source);
    } else {
        onFile(file);
    }
}

}  // namespace tallowin::app
