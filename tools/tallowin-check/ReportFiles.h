// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where tallowin-check's reports go, checked before anything is searched, and
// written whole or not at all.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "report/Report.h"

namespace tallowin::tools {

// The reports the command line asks for; an empty path: none.
struct ReportOutputs {
    std::string json, html, csv;
    bool sources = false;  // the CSV gets a second file for them
};

enum class ReportKind { Json, Html, Csv, SourcesCsv };

struct ReportFile {
    std::string path;
    ReportKind kind;
    std::size_t article = 0;
};

// Every file the reports go to, "-" for standard output. With several
// articles, "report.html" becomes "report-1.html", "report-2.html", ...; the
// JSON holds them all and goes to standard output unless named or another
// report claims it.
std::vector<ReportFile> ReportFiles(const ReportOutputs& outputs, std::size_t articles);

// "report.csv" with "-2" is "report-2.csv"; bytes as given, so any file name
// keeps its form. The window names the sources CSV the same way.
std::string WithTag(const std::string& path, const std::string& tag);

// Why the reports cannot go where they are asked to (a folder that takes no
// file, a report over an article or over another report); "" when they can.
// Nothing is created.
std::string RefusedOutputs(const ReportOutputs& outputs, std::size_t articles,
                           const std::vector<std::string>& articlePaths);

// Checks each write and the close: a full disk or a closed pipe is a failure, never a report.
bool WriteStandardOutput(std::string_view content);

// Every report whole or none of it: each file through a temporary file renamed
// over it (a pipe or a device written into), then the report on stdout, which
// stays empty when any file failed.
bool WriteReports(const ReportOutputs& outputs, const std::vector<report::ArticleReport>& articles,
                  const report::ReportContext& context);

}  // namespace tallowin::tools
