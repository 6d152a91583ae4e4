// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ReportFile.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace tallowin::app {

namespace {

// Upper bound on the characters ReportBaseName keeps from the article; it stops as soon as it
// holds this many.
constexpr qsizetype kReportNameCharacters = 12;

// Writes the string through QSaveFile, which writes to a temporary file and replaces `path` only
// on commit. If the open, the write or the commit fails, the target is left as it was and `error`
// gets the file's error text.
bool WriteWhole(const QString& path, const std::string& content, QString& error) {
    QSaveFile file(path);
    // The && chain stops at the first failing step, so commit is reached only after a successful
    // open and a full-length write. A write that returns fewer bytes than the content's size
    // counts as a failure.
    if (file.open(QIODevice::WriteOnly) &&
        file.write(content.data(), static_cast<qint64>(content.size())) ==
            static_cast<qint64>(content.size()) &&
        file.commit()) {
        return true;
    }
    error = file.errorString();
    return false;
}

}  // namespace

// Walks the trimmed article one character at a time. It keeps characters until a line break, a
// pause once two characters are held, or 12 kept characters. For example "  红烧肉，做法" keeps 红烧肉,
// stops at the comma because three characters are held, and gives "红烧肉-" followed by the date as
// yyyy-MM-dd.
QString ReportBaseName(const QString& article, const QDate& date) {
    QString words;
    for (const QChar c : article.trimmed()) {
        if (c == u'\n' || c == u'\r') break;
        // The first words end at the first pause, once there are some.
        if (QStringView(u"，。！？；：,.!?;:").contains(c)) {
            // A pause met before two characters are kept is skipped instead of ending the name.
            // For example "1.好的" keeps 1, skips the full stop and goes on to 好的.
            if (words.size() >= 2) break;
            continue;
        }
        // Nothing a file system or a file manager trips over.
        if (c.isSpace() || c.category() == QChar::Other_Control ||
            QStringView(u"/\\:*?\"<>|").contains(c)) {
            // Spaces, control characters and characters reserved in file names are dropped rather
            // than replaced, so the kept words run together.
            continue;
        }
        words += c;
        if (words.size() >= kReportNameCharacters) break;
    }
    // An article with no usable characters (empty, or only spaces and punctuation) still gets a
    // base name from this fixed word.
    if (words.isEmpty()) words = u"原创度报告"_qs;
    return words + u'-' + date.toString(u"yyyy-MM-dd"_qs);
}

// Inserts "-sources" before the last suffix, in the same folder. "/r/a.b.csv" gives
// "/r/a.b-sources.csv" because completeBaseName keeps everything before the last dot. A name with
// no suffix, such as "/r/a", gives "/r/a-sources".
QString SourcesCsvPath(const QString& path) {
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    const QString stem = suffix.isEmpty() ? info.fileName() : info.completeBaseName();
    return info.dir().filePath(stem + u"-sources"_qs + (suffix.isEmpty() ? QString() : u'.' + suffix));
}

bool WriteReportFile(const QString& path, const report::ArticleReport& article,
                     const report::ReportContext& context, QString& error) {
    // The suffix is compared in lower case, so "R.CSV" is written as CSV. Any suffix other than
    // csv or json, htm included, gets HTML.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"csv") {
        // One row per segment does not hold the sources: they go to a second file beside it.
        if (!WriteWhole(path, report::CsvReport(article), error)) return false;
        // Without a sources report only the segments file is written. The second file is attempted
        // only after the first succeeded; if it fails, the first stays written and false returns
        // with the second file's error.
        return article.sources == nullptr ||
               WriteWhole(SourcesCsvPath(path), report::SourcesCsvReport(article), error);
    }
    return WriteWhole(path,
                      suffix == u"json" ? report::JsonReport({article}, context)
                                        : report::HtmlReport(article, context),
                      error);
}

QString SavedReportLine(const QString& path, const report::ArticleReport& article) {
    const auto shown = [](const QString& file) { return QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()); };
    QString line = u"报告已保存到 "_qs + shown(path);
    // Uses the same csv-plus-sources condition that WriteReportFile uses to write the second file,
    // so the line names the files that call writes.
    if (QFileInfo(path).suffix().toLower() == u"csv" && article.sources != nullptr) {
        line += u"，来源保存到 "_qs + shown(SourcesCsvPath(path));
    }
    return line;
}

QString DefaultReportPath(const QString& article, const QDate& date) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when no documents location is known or it is not an existing
    // folder.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
    return folder + u'/' + ReportBaseName(article, date) + u".html"_qs;
}

QString AskReportPath(QWidget* parent, const QString& suggested) {
    const QString html = u"HTML 网页 (*.html *.htm)"_qs;
    const QString csv = u"CSV 表格 (*.csv)"_qs;
    const QString json = u"JSON 数据 (*.json)"_qs;
    QString filter = html;
    // `filter` starts at the HTML entry so the dialog preselects it, and getSaveFileName writes
    // the chosen entry back into it. An empty result means the dialog was cancelled and is
    // returned unchanged.
    QString path = QFileDialog::getSaveFileName(parent, u"导出报告"_qs, suggested,
                                                html + u";;"_qs + csv + u";;"_qs + json, &filter);
    if (path.isEmpty()) return path;
    // A name typed without a known suffix takes the chosen file type's.
    const QString suffix = QFileInfo(path).suffix().toLower();
    // Any other suffix is kept and the chosen type's suffix is appended after it: "a.txt" with CSV
    // chosen becomes "a.txt.csv".
    if (suffix != u"html" && suffix != u"htm" && suffix != u"csv" && suffix != u"json") {
        path += filter == csv ? u".csv"_qs : filter == json ? u".json"_qs : u".html"_qs;
    }
    return path;
}

}  // namespace tallowin::app
