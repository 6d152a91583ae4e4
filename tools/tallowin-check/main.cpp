// SPDX-License-Identifier: GPL-3.0-or-later
// tallowin-check [--encoding utf-8|gbk] [--json FILE] [--html FILE] [--csv FILE]
//                [--exclude HOST]... [--search-host HOST[:PORT]] [--sources]
//                [--max-age DAYS] [--fresh] [--no-history] [--keep-pages DIR]
//                ARTICLE...
//
// --sources fetches every similar page and compares it with the article: the
// reports gain the sources, and --csv FILE a second file FILE-sources.csv.
//
// Checks each article as the main window does, with the search browser
// offscreen, prints a line per segment on stderr and the JSON report on
// stdout (or FILE). Exit status: 0 when every segment was read, 3 when some
// were not, 2 for a bad command line or an unreadable file (nothing on stdout).
//
// Checks are kept in the history the window shares. What a check of the same
// file, or of an identical segment, read within --max-age days (7) is not
// searched again; --fresh searches all, --no-history neither reads nor writes it.
//
// A page the reader could not read is kept, as the window keeps one, among the
// last 50 in the user's cache folder ("tallowin/pages"); --keep-pages DIR keeps
// every page read in DIR instead. tallowin-analyse reads such a file as the
// run read the page.

#include <QApplication>
#include <QDateTime>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "CheckHistory.h"
#include "app/CheckRunAdapters.h"
#include "app/ExcludedSites.h"
#include "check/CheckRun.h"
#include "check/PageKeeper.h"
#include "check/QueryPacing.h"
#include "check/Segmentation.h"
#include "check/Sites.h"
#include "common/BuildConstants.h"
#include "common/TextOps.h"
#include "platform/Files.h"
#include "report/Report.h"
#include "sources/Verify.h"
#include "support/BrowserControl.h"
#include "support/BrowserDocument.h"
#include "support/CodePages.h"
#include "support/PageRenderer.h"

namespace {

using tallowin::common::Text;
namespace check = tallowin::check;
namespace report = tallowin::report;
namespace support = tallowin::support;

constexpr int kAllRead = 0;
constexpr int kUsageOrInputError = 2;
constexpr int kSomeNotRead = 3;

constexpr const char* kUsage =
    "usage: tallowin-check [--encoding utf-8|gbk] [--json FILE] [--html FILE] [--csv FILE]\n"
    "                      [--exclude HOST]... [--search-host HOST[:PORT]] [--sources]\n"
    "                      [--max-age DAYS] [--fresh] [--no-history] [--keep-pages DIR]\n"
    "                      ARTICLE...\n";

int Fail(const std::string& message) {
    std::cerr << "tallowin-check: " << message << "\n" << kUsage;
    return kUsageOrInputError;
}

struct Options {
    support::ArticleEncoding encoding = support::ArticleEncoding::Auto;
    std::string json, html, csv;
    std::vector<Text> exclude;
    Text searchHost = tallowin::common::kSearchHost;
    std::string keepPages;  // --keep-pages: every page read goes there
    std::vector<std::string> articles;
    bool sources = false;
    tallowin::tools::CheckHistory::Settings history;
};

bool WriteFile(const std::string& path, const std::string& content) {
    std::string error;
    if (tallowin::platform::WriteNativeFile(path, content, error)) return true;
    std::cerr << "tallowin-check: cannot write " << path << ": " << error << "\n";
    return false;
}

// Opens the file for writing without changing what it holds.
bool CanWrite(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    ::close(fd);
    return true;
}

// With several articles, "report.html" becomes "report-1.html", "report-2.html", ...
std::string NumberedPath(const std::string& path, std::size_t index, std::size_t count) {
    if (count <= 1) return path;
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string number = "-" + std::to_string(index + 1);
    return hasExtension ? path.substr(0, dot) + number + path.substr(dot) : path + number;
}

std::string Utf8(const Text& gbk) { return support::GbkToUtf8(gbk).Bytes(); }

// Where pages are kept: every page in the folder of --keep-pages; without it,
// the last pages the reader could not read, in the user's cache folder as the
// window keeps them.
check::PageKeeper PageKeeperFor(const Options& options) {
    if (!options.keepPages.empty()) {
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::absolute(options.keepPages, error);
        return check::PageKeeper(support::Utf8ToGbk(Text(folder.string())), check::KeepPages::Every,
                                 0);
    }
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return check::PageKeeper(
        cache.isEmpty() ? Text() : support::Utf8ToGbk(Text((cache + u"/pages"_qs).toStdString())),
        check::KeepPages::Unread);
}

// The article of a file as the window would check it: its line breaks, of
// whatever system, become the window's CR LF, which segmentation removes.
Text ArticleOfFile(std::string_view bytes, support::ArticleEncoding encoding) {
    return check::WithCrLfLineBreaks(support::ArticleFromFileBytes(bytes, encoding));
}

// One line per segment on stderr, as the run goes.
void PrintSegment(const std::string& file, const check::SegmentFinding& s, int total) {
    std::string line = file + ": " + std::to_string(s.number) + "/" + std::to_string(total) + " ";
    switch (s.state) {
        case check::SegmentState::Similar:
            line += "similar (" + std::to_string(report::CountingPages(s)) + ")";
            break;
        case check::SegmentState::Original: line += "original"; break;
        case check::SegmentState::Failed:
            line += std::string("failed (") + check::ReasonName(s.reason) + ")";
            if (!s.keptPage.IsEmpty()) line += ", page kept in " + Utf8(s.keptPage);
            break;
        case check::SegmentState::Unchecked: line += "unchecked"; break;
    }
    std::cerr << line << std::endl;
}

// Hears one article's run: a line per segment as it ends, each finding saved.
class ProgressLines final : public check::RunObserver {
public:
    ProgressLines(std::string file, tallowin::tools::CheckHistory& history)
        : file_(std::move(file)), history_(history) {}
    void OnSegmentEnded(const check::SegmentFinding& finding,
                        const check::RunProgress& progress) override {
        PrintSegment(file_, finding, progress.total);
        history_.Save(finding);
    }

private:
    std::string file_;
    tallowin::tools::CheckHistory& history_;
};

// Pages whose text needs script or a browser's headers, in an offscreen page.
class RendererFallback : public tallowin::sources::BrowserFallback {
public:
    explicit RendererFallback(const QString& profile) : renderer_(profile) {}
    tallowin::sources::RenderedPage Render(const std::string& url, int timeoutMs) override {
        const support::RenderedDocument document = renderer_.Render(url, timeoutMs);
        return {document.loaded, document.finalUrl, document.html, document.reason};
    }

private:
    support::PageRenderer renderer_;
};

// The sources of one checked article, one line per page on stderr as it ends.
std::unique_ptr<tallowin::sources::SourcesReport> VerifyArticleSources(
    const std::string& file, const Text& text, const std::vector<check::SegmentFinding>& segments,
    const std::vector<Text>& excluded, tallowin::sources::BrowserFallback& browser) {
    namespace sources = tallowin::sources;
    sources::VerifyOptions options;
    options.excludedSites = excluded;
    options.browser = &browser;
    options.onSource = [&file](const sources::SourceResult& r) {
        std::string line = file + ": source " + r.Address() + " " + sources::FetchStateName(r.page.state);
        if (r.page.state == sources::FetchState::Fetched) line += " " + sources::SharePercent(r.match.Share());
        if (!r.page.reason.IsEmpty()) line += " (" + Utf8(r.page.reason) + ")";
        std::cerr << line << std::endl;
    };
    auto report = std::make_unique<sources::SourcesReport>(sources::VerifySources(text, segments, options));
    std::cerr << file << ": " << Utf8(Text("总文字复制比：")) << sources::SharePercent(report->total.totalShare)
              << std::endl;
    return report;
}

// "report.csv" -> "report-sources.csv"
std::string SourcesCsvPath(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return hasExtension ? path.substr(0, dot) + "-sources" + path.substr(dot) : path + "-sources";
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--encoding") {
            if (!value(v)) return Fail("--encoding needs a value");
            if (v == "utf-8") {
                options.encoding = support::ArticleEncoding::Utf8;
            } else if (v == "gbk") {
                options.encoding = support::ArticleEncoding::Gbk;
            } else {
                return Fail("unknown encoding \"" + v + "\"");
            }
        } else if (arg == "--json" || arg == "--html" || arg == "--csv") {
            if (!value(v) || v.empty()) return Fail(arg + " needs a file");
            (arg == "--json" ? options.json : arg == "--html" ? options.html : options.csv) = v;
        } else if (arg == "--exclude") {
            if (!value(v)) return Fail("--exclude needs a host");
            const std::vector<Text> hosts = check::ParseExcludedSites(Text(v));
            if (hosts.empty()) return Fail("--exclude needs a host, not \"" + v + "\"");
            options.exclude.insert(options.exclude.end(), hosts.begin(), hosts.end());
        } else if (arg == "--keep-pages") {
            if (!value(v) || v.empty()) return Fail("--keep-pages needs a folder");
            options.keepPages = v;
        } else if (arg == "--search-host") {
            if (!value(v) || v.empty()) return Fail("--search-host needs a host");
            options.searchHost = Text(v);
        } else if (arg == "--sources") {
            options.sources = true;
        } else if (arg == "--max-age") {
            const std::optional<int> days = value(v) ? tallowin::tools::ParseMaxAgeDays(v) : std::nullopt;
            if (!days) return Fail("--max-age needs a whole number of days");
            options.history.maxAgeDays = *days;
        } else if (arg == "--fresh") {
            options.history.fresh = true;
        } else if (arg == "--no-history") {
            options.history.use = false;
        } else if (arg == "--") {
            for (++i; i < argc; ++i) options.articles.emplace_back(argv[i]);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Fail("unknown option \"" + arg + "\"");
        } else {
            options.articles.push_back(arg);
        }
    }
    if (options.articles.empty()) return Fail("no ARTICLE given");

    // Every file is read, and every report file opened, before anything is
    // searched: a bad one costs no queries and no lost work.
    std::vector<report::ArticleReport> articles;
    std::vector<Text> texts;
    for (const std::string& path : options.articles) {
        std::string error;
        const std::optional<std::string> bytes = tallowin::platform::ReadNativeFile(path, error);
        if (!bytes) return Fail("cannot read " + path + ": " + error);
        // Text ends at a zero byte: a document, a picture or UTF-16 would be
        // checked cut short and reported as if whole.
        if (bytes->find('\0') != std::string::npos) {
            return Fail(path + " is not a plain text file (UTF-8 or GBK)");
        }
        texts.push_back(ArticleOfFile(*bytes, options.encoding));
        report::ArticleReport article;
        article.file = support::Utf8ToGbk(Text(path));
        articles.push_back(std::move(article));
    }

    std::vector<std::string> outputs;
    if (!options.json.empty()) outputs.push_back(options.json);
    for (std::size_t a = 0; a < articles.size(); ++a) {
        if (!options.html.empty()) outputs.push_back(NumberedPath(options.html, a, articles.size()));
        if (!options.csv.empty()) outputs.push_back(NumberedPath(options.csv, a, articles.size()));
        if (!options.csv.empty() && options.sources)
            outputs.push_back(SourcesCsvPath(NumberedPath(options.csv, a, articles.size())));
    }
    for (const std::string& path : outputs) {
        std::string error;
        if (!CanWrite(path, error)) return Fail("cannot write " + path + ": " + error);
    }

    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The browser engine's start-up report (GL backends, flags) is not for the user's stderr.
    QLoggingCategory::setFilterRules(u"qt.webenginecontext.info=false"_qs);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tallowin"));

    std::vector<Text> excluded = tallowin::app::LoadExcludedSites();
    excluded.insert(excluded.end(), options.exclude.begin(), options.exclude.end());

    // A profile of its own: the window may be open with the application's profile.
    const QString profile =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/check-browser"_qs;
    support::BrowserControl browser(nullptr, "", profile);
    support::BrowserDocument document;
    tallowin::app::BrowserAdapter browserAdapter(browser);
    tallowin::app::DocumentAdapter documentAdapter(&document);
    tallowin::app::PacedStep wait;
    const bool display = tallowin::app::HasDisplay();
    tallowin::app::VerificationPrompt verification(nullptr, browser);
    check::SteadyClock clock;
    check::QueryPacer pacer;
    tallowin::tools::CheckHistory history(options.history);
    check::PageKeeper pageKeeper = PageKeeperFor(options);

    bool allRead = true;
    std::vector<std::unique_ptr<tallowin::sources::SourcesReport>> verified;
    // A profile of its own: pages of unknown sites share nothing with the search browser.
    RendererFallback sourceBrowser(profile + u"-source-pages"_qs);
    for (std::size_t a = 0; a < articles.size(); ++a) {
        const std::string file = options.articles[a];
        const check::RunEngine engine{browserAdapter, documentAdapter, wait, &clock,
                                      display ? &verification : nullptr};
        ProgressLines lines(file, history);
        const check::RecheckPlan plan = history.Plan(file, texts[a], options.searchHost, excluded);
        const std::size_t kept = plan.findings.size() - plan.toSearch.size();
        if (kept > 0) {
            std::cerr << file << ": " << kept << " of " << plan.findings.size()
                      << " segments read before, " << plan.toSearch.size() << " to search" << std::endl;
        }
        history.Begin(file, texts[a], options.searchHost, plan);
        check::RunOptions runOptions{options.searchHost, excluded, &pacer};
        runOptions.pageKeeper = &pageKeeper;
        check::CheckRunResult run = check::RunPlannedCheck(plan, engine, runOptions, lines);
        history.Finish(run.outcome);
        articles[a].segments = std::move(run.findings);
        const report::Figures figures = report::FiguresOf(articles[a].segments);
        if (figures.failed + figures.unchecked > 0) {
            allRead = false;
            const bool robot = !articles[a].segments.empty() &&
                               articles[a].segments.back().reason == check::FailReason::RobotCheck;
            if (robot && !display) {
                std::cerr << file
                          << ": the search engine asks for its robot check and there is no display "
                             "to pass it on; the rest of this article is marked failed\n";
            }
        }
        std::cerr << file << ": " << Utf8(figures.originalityCaption) << ", "
                  << Utf8(figures.similarCaption) << std::endl;
        if (options.sources) {
            verified.push_back(
                VerifyArticleSources(file, texts[a], articles[a].segments, excluded, sourceBrowser));
            articles[a].sources = verified.back().get();
        }
    }

    const report::ReportContext context{
        options.searchHost,
        QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm"_qs).toStdString()};
    const std::string json = report::JsonReport(articles, context);
    bool written = true;
    if (options.json.empty()) {
        std::cout << json << std::flush;
    } else {
        written = WriteFile(options.json, json) && written;
    }
    for (std::size_t a = 0; a < articles.size(); ++a) {
        if (!options.html.empty()) {
            written = WriteFile(NumberedPath(options.html, a, articles.size()),
                                report::HtmlReport(articles[a], context)) && written;
        }
        if (!options.csv.empty()) {
            written = WriteFile(NumberedPath(options.csv, a, articles.size()),
                                report::CsvReport(articles[a])) && written;
        }
        if (!options.csv.empty() && options.sources) {
            written = WriteFile(SourcesCsvPath(NumberedPath(options.csv, a, articles.size())),
                                report::SourcesCsvReport(articles[a])) && written;
        }
    }
    if (!written) return kUsageOrInputError;
    return allRead ? kAllRead : kSomeNotRead;
}
