// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ReportFile.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace tallowin::app {

namespace {

bool WriteWhole(const QString& path, const std::string& content, QString& error) {
    QSaveFile file(path);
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

QString SourcesCsvPath(const QString& path) {
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    const QString stem = suffix.isEmpty() ? info.fileName() : info.completeBaseName();
    return info.dir().filePath(stem + u"-sources"_qs + (suffix.isEmpty() ? QString() : u'.' + suffix));
}

bool WriteReportFile(const QString& path, const report::ArticleReport& article,
                     const report::ReportContext& context, QString& error) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"csv") {
        // One row per segment does not hold the sources: they go to a second file beside it.
        if (!WriteWhole(path, report::CsvReport(article), error)) return false;
        return article.sources == nullptr ||
               WriteWhole(SourcesCsvPath(path), report::SourcesCsvReport(article), error);
    }
    return WriteWhole(path,
                      suffix == u"json" ? report::JsonReport({article}, context)
                                        : report::HtmlReport(article, context),
                      error);
}

QString AskReportPath(QWidget* parent, const QString& articleFile) {
    const QString html = u"HTML 网页 (*.html *.htm)"_qs;
    const QString csv = u"CSV 表格 (*.csv)"_qs;
    const QString json = u"JSON 数据 (*.json)"_qs;
    const QString base = articleFile.isEmpty()
                             ? u"原创度报告"_qs
                             : QFileInfo(articleFile).completeBaseName() + u"-原创度报告"_qs;
    const QString folder =
        articleFile.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                              : QFileInfo(articleFile).absolutePath();
    QString filter = html;
    QString path =
        QFileDialog::getSaveFileName(parent, u"导出报告"_qs, folder + u'/' + base + u".html"_qs,
                                     html + u";;"_qs + csv + u";;"_qs + json, &filter);
    if (path.isEmpty()) return path;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != u"html" && suffix != u"htm" && suffix != u"csv" && suffix != u"json") {
        path += filter == csv ? u".csv"_qs : filter == json ? u".json"_qs : u".html"_qs;
    }
    return path;
}

}  // namespace tallowin::app
