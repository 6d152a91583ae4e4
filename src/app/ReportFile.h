// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writes a run's report to a file: CSV or JSON by the file's suffix, HTML
// otherwise.

#include <QDate>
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

// "报告已保存到 /home/a/报告.html", naming the second file of a CSV report too.
QString SavedReportLine(const QString& path, const report::ArticleReport& article);

}  // namespace tallowin::app

class QWidget;

namespace tallowin::app {

// Asks where to save a report, starting at `suggested`: HTML, CSV or JSON,
// the chosen type's suffix added to a name typed without one. Empty when the
// user cancels.
QString AskReportPath(QWidget* parent, const QString& suggested);

// A report's file name without its suffix: the article's first words (up to
// its first comma or full stop, at most 12 characters, nothing a file name
// cannot hold) and the date, as in "红烧肉的家常做法-2026-12-12".
QString ReportBaseName(const QString& article, const QDate& date);
// Where a report of the article checked on `date` is first offered: the
// documents folder (the home folder without one), named by ReportBaseName.
QString DefaultReportPath(const QString& article, const QDate& date);

}  // namespace tallowin::app
