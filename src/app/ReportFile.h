// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writes a run's report to a file: CSV or JSON by the file's suffix, HTML
// otherwise.

#include <QString>

#include "report/Report.h"

namespace tallowin::app {

// "报告.csv" -> "报告-sources.csv": where a CSV report's sources go.
QString SourcesCsvPath(const QString& path);

// A CSV report with verified sources is two files, the sources beside it.
// Written whole or not at all: an old report is never left half overwritten.
// False with the reason in `error` when it cannot be written.
bool WriteReportFile(const QString& path, const report::ArticleReport& article,
                     const report::ReportContext& context, QString& error);

}  // namespace tallowin::app

class QWidget;

namespace tallowin::app {

// Asks where to save a report of the article from `articleFile` (empty for
// pasted text): HTML, CSV or JSON, the chosen type's suffix added to a name
// typed without one. Empty when the user cancels.
QString AskReportPath(QWidget* parent, const QString& articleFile);

}  // namespace tallowin::app
