// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ReportFile.h"

#include <QFileInfo>
#include <QSaveFile>

namespace tallowin::app {

bool WriteReportFile(const QString& path, const report::ArticleReport& article,
                     const report::ReportContext& context, QString& error) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    std::string content;
    if (suffix == u"csv") {
        content = report::CsvReport(article);
    } else if (suffix == u"json") {
        content = report::JsonReport({article}, context);
    } else {
        content = report::HtmlReport(article, context);
    }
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

}  // namespace tallowin::app
