// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReportFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>

#include "cli/Language.h"
#include "platform/Files.h"

namespace tallowin::tools {

using cli::Tr;

namespace {

// "-" names standard output for every report.
constexpr std::string_view kStandardOutput = "-";

// The report's path takes it: standard output, a pipe or a device written
// into, or a folder that takes new files. Nothing is created yet.
bool CanWrite(const std::string& path, std::string& error) {
    // Standard output needs no check; it is written once everything else has succeeded.
    if (path == kStandardOutput) return true;
    // A path WritesThrough accepts is written in place, so its own verdict stands: it passes only
    // when no error was given.
    if (platform::WritesThrough(path, error)) return error.empty();
    const std::size_t slash = path.find_last_of('/');
    // Example: "out/r.json" checks "out/", "/r.json" checks "/", and a bare "r.json" checks the
    // current folder ".".
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    // Creating a file in a folder needs write and search permission on it; the report file itself
    // is neither created nor checked here.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

// Two paths that name one file: the same file when both exist, else the same
// place once "..", "." and links are resolved. A device takes any number of
// reports; standard output only one.
bool SameFile(const std::string& a, const std::string& b) {
    if (a == kStandardOutput || b == kStandardOutput) return a == b;
    struct stat info {};
    // Only `a` is tested for being a character device. In CheckOutputPaths `a` is always an
    // output, so any number of reports may share one device.
    if (::stat(a.c_str(), &info) == 0 && S_ISCHR(info.st_mode)) return false;
    std::error_code error;
    // equivalent only succeeds when both paths exist; otherwise the weakly canonical forms are
    // compared, and if either cannot be formed the plain strings are.
    if (std::filesystem::equivalent(a, b, error)) return true;
    const auto canonicalA = std::filesystem::weakly_canonical(a, error);
    if (error) return a == b;
    const auto canonicalB = std::filesystem::weakly_canonical(b, error);
    if (error) return a == b;
    return canonicalA == canonicalB;
}

// A report never overwrites an article or another report.
bool CheckOutputPaths(const std::vector<std::string>& outputs,
                      const std::vector<std::string>& articles, std::string& error) {
    // Each output is checked against every article and every earlier output; the first clash ends
    // the check with its message.
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        for (const std::string& article : articles) {
            if (SameFile(outputs[i], article)) {
                error = Tr("tallowin-check", "the report %1 would overwrite the article %2")
                            .arg(outputs[i], article);
                return false;
            }
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (SameFile(outputs[i], outputs[j])) {
                error = Tr("tallowin-check", "two reports would be written to %1")
                            .arg(outputs[i] == kStandardOutput
                                     ? Tr("tallowin-check", "standard output (-)")
                                     : outputs[i]);
                return false;
            }
        }
    }
    return true;
}

}  // namespace

// The check uses exactly the paths ReportFiles will write, numbered names included, and reports
// clashes before any unwritable folder.
std::string RefusedOutputs(const ReportOutputs& outputs, std::size_t articles,
                           const std::vector<std::string>& articlePaths) {
    std::vector<std::string> paths;
    for (const ReportFile& file : ReportFiles(outputs, articles)) paths.push_back(file.path);
    std::string error;
    if (!CheckOutputPaths(paths, articlePaths, error)) return error;
    for (const std::string& path : paths) {
        if (!CanWrite(path, error))
            return Tr("tallowin-check", "cannot write %1: %2").arg(path, error);
    }
    return {};
}

bool WriteStandardOutput(std::string_view content) {
    const auto failed = [] {
        std::cerr << "tallowin-check: "
                  << Tr("tallowin-check", "cannot write the report to standard output: %1")
                         .arg(std::strerror(errno))
                  << "\n";
        return false;
    };
    std::size_t done = 0;
    // write may take only part of the content or be interrupted by a signal, so it is retried
    // until every byte is out.
    while (done < content.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed();
        done += static_cast<std::size_t>(n);
    }
    // Closing makes a late write error show up here rather than going unnoticed; stdout stays
    // closed afterwards, so nothing more can be written to it.
    if (::close(STDOUT_FILENO) != 0 && errno != EINTR) return failed();
    return true;
}

std::string WithTag(const std::string& path, const std::string& tag) {
    if (path == kStandardOutput) return path;
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // Only a dot after the last slash counts as an extension. Example: "out.d/report" with "-2"
    // becomes "out.d/report-2", and "report.csv" becomes "report-2.csv".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return hasExtension ? path.substr(0, dot) + tag + path.substr(dot) : path + tag;
}

std::vector<ReportFile> ReportFiles(const ReportOutputs& outputs, std::size_t articles) {
    std::vector<ReportFile> files;
    // The JSON is always written when named; unnamed, it defaults to "-" only when neither HTML
    // nor CSV is on "-". With html "-" and no json path, no JSON file is made.
    const bool otherOnStandardOutput = outputs.html == kStandardOutput || outputs.csv == kStandardOutput;
    if (!outputs.json.empty() || !otherOnStandardOutput)
        files.push_back({outputs.json.empty() ? std::string(kStandardOutput) : outputs.json, ReportKind::Json});
    const auto numbered = [articles](const std::string& path, std::size_t a) {
        // Example with two articles: "r.html" becomes "r-1.html" and "r-2.html", and the sources
        // of "r.csv" go to "r-1-sources.csv"; a single article keeps its names.
        return articles <= 1 ? path : WithTag(path, "-" + std::to_string(a + 1));
    };
    for (std::size_t a = 0; a < articles; ++a) {
        if (!outputs.html.empty()) files.push_back({numbered(outputs.html, a), ReportKind::Html, a});
        if (!outputs.csv.empty()) files.push_back({numbered(outputs.csv, a), ReportKind::Csv, a});
        if (!outputs.csv.empty() && outputs.sources)
            files.push_back({WithTag(numbered(outputs.csv, a), "-sources"), ReportKind::SourcesCsv, a});
    }
    return files;
}

bool WriteReports(const ReportOutputs& outputs, const std::vector<report::ArticleReport>& articles,
                  const report::ReportContext& context) {
    // One JSON holds every article and is built once, even when no JSON file is asked for.
    const std::string json = report::JsonReport(articles, context);
    bool written = true;
    std::optional<std::string> standardOutput;
    for (const ReportFile& file : ReportFiles(outputs, articles.size())) {
        std::string content = json;
        if (file.kind != ReportKind::Json) {
            const report::ArticleReport& article = articles[file.article];
            content = file.kind == ReportKind::Html  ? report::HtmlReport(article, context)
                      : file.kind == ReportKind::Csv ? report::CsvReport(article)
                                                     : report::SourcesCsvReport(article);
        }
        std::string error;
        if (file.path == kStandardOutput) {
            // Standard output content is held back until every file is written; RefusedOutputs
            // allows only one report on "-".
            standardOutput = std::move(content);
        } else if (!platform::WriteNativeFile(file.path, content, error)) {
            std::cerr << "tallowin-check: "
                      << Tr("tallowin-check", "cannot write %1: %2").arg(file.path, error) << "\n";
            written = false;
        }
    }
    // When any file failed, stdout receives nothing.
    if (!written) return false;
    return !standardOutput || WriteStandardOutput(*standardOutput);
}

}  // namespace tallowin::tools
