// SPDX-License-Identifier: GPL-3.0-or-later
// tallowin-check [--encoding utf-8|gbk] [--json FILE] [--html FILE] [--csv FILE]
//                [--exclude HOST]... [--search-host HOST[:PORT]]
//                [--sources [--allow-private HOST:PORT]...] [--verbose]
//                [--max-age DAYS] [--fresh] [--no-history] [--keep-pages DIR]
//                ARTICLE...
//
// --sources fetches every similar page and compares it with the article: the
// reports gain the sources, and --csv FILE a second file FILE-sources.csv.
// Pages never reach a private address but the search host's and those named
// by --allow-private or the settings' [sources] allowPrivate.
//
// Checks each article as the main window does, with the search browser
// offscreen, prints a line per segment on stderr and the JSON report on
// stdout (or FILE). Exit status: 0 when every segment was read, 3 when some
// were not, 2 for a bad command line, an unreadable file or a report that could
// not be written (nothing on stdout).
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
#include <QSocketNotifier>
#include <QStandardPaths>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CheckHistory.h"
#include "app/CheckRunAdapters.h"
#include "app/ExcludedSites.h"
#include "app/SourceVerification.h"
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
constexpr int kInterruptedBase = 128;  // the shell's status for a process ended by a signal

constexpr const char* kUsage =
    "usage: tallowin-check [--encoding utf-8|gbk] [--json FILE] [--html FILE] [--csv FILE]\n"
    "                      [--exclude HOST]... [--search-host HOST[:PORT]]\n"
    "                      [--sources [--allow-private HOST:PORT]...]\n"
    "                      [--max-age DAYS] [--fresh] [--no-history] [--keep-pages DIR]\n"
    "                      [--verbose] ARTICLE...\n";

constexpr const char* kHelp =
    "usage: tallowin-check [OPTION]... ARTICLE...\n"
    "Checks how original each article file is: every segment of 36 characters is searched\n"
    "on the search engine and the similar pages it finds are reported.\n"
    "\n"
    "  --encoding utf-8|gbk       how the files are written (default: by their content)\n"
    "  --json FILE                the JSON report to FILE instead of standard output\n"
    "  --html FILE, --csv FILE    an HTML or CSV report as well; with several articles\n"
    "                             one each, numbered (FILE-1.html, FILE-2.html, ...);\n"
    "                             FILE - is standard output, which then holds that report\n"
    "                             instead of the JSON; a pipe or a device is written into\n"
    "  --exclude HOST             pages on HOST and its subdomains never count (repeatable)\n"
    "  --search-host HOST[:PORT]  another engine host, a mirror or a local stand-in\n"
    "                             (its certificate must be trusted; see the README)\n"
    "  --sources                  fetch every similar page and compare it with the article;\n"
    "                             --csv FILE also writes FILE-sources.csv\n"
    "  --allow-private HOST:PORT  let --sources read pages at this address of the local\n"
    "                             network or machine, or at what the name HOST resolves to\n"
    "                             (repeatable); others are never reached\n"
    "  --max-age DAYS             reuse what the history read of the same file or of an\n"
    "                             identical segment within DAYS days (default 7)\n"
    "  --fresh                    search every segment again (the check is still kept)\n"
    "  --no-history               neither read nor write the history of checks\n"
    "  --keep-pages DIR           keep every result page read in DIR (by default only\n"
    "                             pages that could not be read, in the cache folder)\n"
    "  --verbose                  let the browser engine's own messages through\n"
    "  --help, --version          this text, or the version\n"
    "\n"
    "A line per segment goes to standard error. Exit status: 0 every segment was read,\n"
    "3 some were not, 2 a bad command line, an unreadable article or a report that could\n"
    "not be written (nothing on standard output), 128+N ended by signal N (SIGINT,\n"
    "SIGTERM) with the reports written of what was read.\n";

int Fail(const std::string& message) {
    std::cerr << "tallowin-check: " << message << "\n" << kUsage;
    return kUsageOrInputError;
}

struct Options {
    support::ArticleEncoding encoding = support::ArticleEncoding::Auto;
    std::string json, html, csv;
    std::vector<Text> exclude;
    Text searchHost = tallowin::common::kSearchHost;
    std::vector<support::Destination> allowPrivate;  // --allow-private
    std::string keepPages;  // --keep-pages: every page read goes there
    std::vector<std::string> articles;
    bool sources = false;
    tallowin::tools::CheckHistory::Settings history;
    bool verbose = false;
};

// Checks each write and the close: a full disk or a closed pipe is a failure, never a report.
bool WriteStandardOutput(std::string_view content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            std::cerr << "tallowin-check: cannot write the report to standard output: "
                      << std::strerror(errno) << "\n";
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(STDOUT_FILENO) != 0 && errno != EINTR) {
        std::cerr << "tallowin-check: cannot write the report to standard output: "
                  << std::strerror(errno) << "\n";
        return false;
    }
    return true;
}

// "-" names standard output for every report.
constexpr std::string_view kStandardOutput = "-";

// The report's path takes it: standard output, a pipe or a device written
// into, or a folder that takes new files. Nothing is created yet.
bool CanWrite(const std::string& path, std::string& error) {
    if (path == kStandardOutput) return true;
    if (tallowin::platform::WritesThrough(path, error)) return error.empty();
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

// The article's text, or why it cannot be checked: never a misread text
// reported as if it were the article.
std::optional<support::ArticleDecoding> ArticleText(const std::string& path,
                                                    std::string_view bytes,
                                                    support::ArticleEncoding encoding,
                                                    std::string& why) {
    support::ArticleDecoding decoded = support::DecodeArticleFile(bytes, encoding);
    switch (decoded.refusal) {
        case support::ArticleRefusal::NotText:
            // Text ends at a zero byte: a document or a picture would be checked cut short.
            why = path + " is not a plain text file (UTF-8, GBK, or UTF-16 with its byte-order mark)";
            return std::nullopt;
        case support::ArticleRefusal::UnknownEncoding:
            why = path + " is neither UTF-8 nor GBK text; save it as UTF-8 and check it again";
            return std::nullopt;
        case support::ArticleRefusal::None: break;
    }
    if (decoded.repaired > 0) {
        std::cerr << path << ": read as " << decoded.encoding << "; " << decoded.repaired
                  << (decoded.repaired == 1 ? " broken character was" : " broken characters were")
                  << " replaced by \"?\"\n";
    }
    return decoded;
}

// Text besides blanks, line breaks and ideographic spaces (GBK A1 A1): a file of
// those alone would be reported as a check of nothing.
bool HasSomethingToCheck(const Text& article) {
    const std::string_view s = article.View();
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n' || s[i] == '\f' ||
            s[i] == '\v')
            continue;
        if (s.substr(i, 2) == "\xA1\xA1") {
            ++i;
            continue;
        }
        return true;
    }
    return false;
}

// Two paths that name one file: the same file when both exist, else the same
// place once "..", "." and links are resolved. A device takes any number of
// reports; standard output only one.
bool SameFile(const std::string& a, const std::string& b) {
    if (a == kStandardOutput || b == kStandardOutput) return a == b;
    struct stat info {};
    if (::stat(a.c_str(), &info) == 0 && S_ISCHR(info.st_mode)) return false;
    std::error_code error;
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
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        for (const std::string& article : articles) {
            if (SameFile(outputs[i], article)) {
                error = "the report " + outputs[i] + " would overwrite the article " + article;
                return false;
            }
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (SameFile(outputs[i], outputs[j])) {
                error = "two reports would be written to " +
                        (outputs[i] == kStandardOutput ? std::string("standard output (-)") : outputs[i]);
                return false;
            }
        }
    }
    return true;
}

// "report.csv" with "-2" is "report-2.csv"; bytes as given, so any file name
// keeps its form. The window names the sources CSV the same way.
std::string WithTag(const std::string& path, const std::string& tag) {
    if (path == kStandardOutput) return path;
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return hasExtension ? path.substr(0, dot) + tag + path.substr(dot) : path + tag;
}

enum class ReportKind { Json, Html, Csv, SourcesCsv };

struct ReportFile {
    std::string path;
    ReportKind kind;
    std::size_t article = 0;
};

// Every file the reports go to. With several articles, "report.html" becomes
// "report-1.html", "report-2.html", ...; the JSON holds them all and goes to
// standard output unless named or another report claims it.
std::vector<ReportFile> ReportFiles(const Options& options, std::size_t articles) {
    std::vector<ReportFile> files;
    const bool otherOnStandardOutput =
        options.html == kStandardOutput || options.csv == kStandardOutput;
    if (!options.json.empty() || !otherOnStandardOutput)
        files.push_back({options.json.empty() ? std::string(kStandardOutput) : options.json, ReportKind::Json});
    const auto numbered = [articles](const std::string& path, std::size_t a) {
        return articles <= 1 ? path : WithTag(path, "-" + std::to_string(a + 1));
    };
    for (std::size_t a = 0; a < articles; ++a) {
        if (!options.html.empty()) files.push_back({numbered(options.html, a), ReportKind::Html, a});
        if (!options.csv.empty()) files.push_back({numbered(options.csv, a), ReportKind::Csv, a});
        if (!options.csv.empty() && options.sources)
            files.push_back({WithTag(numbered(options.csv, a), "-sources"), ReportKind::SourcesCsv, a});
    }
    return files;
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

// As root the browser engine runs only without its sandbox, and otherwise ends
// the process without a word: say so before anything starts.
bool RootWithSandbox() {
    return ::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX") &&
           !qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(u"--no-sandbox"_qs);
}

// Hears one article's run: a line per segment as it ends. Once `stop` is set
// (an interrupt) the run ends at once and no further query is sent.
class ProgressLines final : public check::RunObserver {
public:
    ProgressLines(std::string file, const bool& stop, tallowin::tools::CheckHistory& history)
        : file_(std::move(file)), stop_(stop), history_(history) {}
    void OnSegmentEnded(const check::SegmentFinding& finding,
                        const check::RunProgress& progress) override {
        PrintSegment(file_, finding, progress.total);
        history_.Save(finding);
    }
    check::RunCommand Command() const override {
        return stop_ ? check::RunCommand::StopNow : check::RunCommand::Go;
    }

private:
    std::string file_;
    const bool& stop_;
    tallowin::tools::CheckHistory& history_;
};

// Pages whose text needs script or a browser's headers, in an offscreen page.
class RendererFallback : public tallowin::sources::BrowserFallback {
public:
    explicit RendererFallback(const support::AddressPolicy& addresses) : renderer_(addresses) {}
    tallowin::sources::RenderedPage Render(const std::string& url, int timeoutMs,
                                           std::size_t maxBytes) override {
        return renderer_.Render(url, timeoutMs, maxBytes);
    }

private:
    support::PageRenderer renderer_;
};

// The sources of one checked article, one line per page on stderr as it ends.
std::unique_ptr<tallowin::sources::SourcesReport> VerifyArticleSources(
    const std::string& file, const Text& text, const std::vector<check::SegmentFinding>& segments,
    const std::vector<Text>& excluded, const support::AddressPolicy& addresses,
    tallowin::sources::BrowserFallback& browser) {
    namespace sources = tallowin::sources;
    sources::VerifyOptions options;
    options.limits.addresses = addresses;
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


// Qt's and the browser engine's own messages (a missing runtime folder, the
// sandbox turned off, the graphics backend) are not for the user's terminal
// between the progress lines; --verbose lets them through.
void KeepEngineMessagesOffTheTerminal() {
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtFatalMsg) std::cerr << message.toStdString() << std::endl;
    });
}

// The write end of the pipe the signal handler tells the run through.
int interruptPipe[2] = {-1, -1};

extern "C" void OnInterrupt(int signal) {
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(interruptPipe[1], &byte, 1);
}

// SIGINT and SIGTERM end the run after the page it waits for, and the reports are
// written of what was read; a second signal ends the process at once.
// `stop` is set, and `signal` tells which one came.
void StopOnInterrupt(bool& stop, int& signal, QObject* parent) {
    if (::pipe2(interruptPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(interruptPipe[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, parent, [&stop, &signal] {
        unsigned char byte = 0;
        while (::read(interruptPipe[0], &byte, 1) == 1) signal = byte;
        if (!stop) {
            std::cerr << "tallowin-check: interrupted; the reports hold what was read, the rest "
                         "is unchecked\n";
        }
        stop = true;
    });
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

// Every report whole or none of it: each file through a temporary file renamed
// over it, then the report on stdout, which stays empty when any file failed.
bool WriteReports(const Options& options, const std::vector<report::ArticleReport>& articles,
                  const report::ReportContext& context) {
    const std::string json = report::JsonReport(articles, context);
    bool written = true;
    std::optional<std::string> standardOutput;
    for (const ReportFile& file : ReportFiles(options, articles.size())) {
        std::string content = json;
        if (file.kind != ReportKind::Json) {
            const report::ArticleReport& article = articles[file.article];
            content = file.kind == ReportKind::Html  ? report::HtmlReport(article, context)
                      : file.kind == ReportKind::Csv ? report::CsvReport(article)
                                                     : report::SourcesCsvReport(article);
        }
        std::string error;
        if (file.path == kStandardOutput) {
            standardOutput = std::move(content);
        } else if (!tallowin::platform::WriteNativeFile(file.path, content, error)) {
            std::cerr << "tallowin-check: cannot write " << file.path << ": " << error << "\n";
            written = false;
        }
    }
    if (!written) return false;
    return !standardOutput || WriteStandardOutput(*standardOutput);
}

enum class Parsed { Run, Help, Version, Refused };

Parsed Refused(std::string& error, const std::string& why) {
    error = why;
    return Parsed::Refused;
}

// The command line into `options`; what is wrong with it in `error`.
Parsed ParseArguments(int argc, char** argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--encoding") {
            if (!value(v)) return Refused(error, "--encoding needs a value");
            if (v == "utf-8") {
                options.encoding = support::ArticleEncoding::Utf8;
            } else if (v == "gbk") {
                options.encoding = support::ArticleEncoding::Gbk;
            } else {
                return Refused(error, "unknown encoding \"" + v + "\"");
            }
        } else if (arg == "--json" || arg == "--html" || arg == "--csv") {
            if (!value(v) || v.empty()) return Refused(error, arg + " needs a file");
            (arg == "--json" ? options.json : arg == "--html" ? options.html : options.csv) = v;
        } else if (arg == "--exclude") {
            if (!value(v)) return Refused(error, "--exclude needs a host");
            const std::vector<Text> hosts = check::ParseExcludedSites(Text(v));
            if (hosts.empty()) return Refused(error, "--exclude needs a host, not \"" + v + "\"");
            options.exclude.insert(options.exclude.end(), hosts.begin(), hosts.end());
        } else if (arg == "--keep-pages") {
            if (!value(v) || v.empty()) return Refused(error, "--keep-pages needs a folder");
            options.keepPages = v;
        } else if (arg == "--search-host") {
            if (!value(v) || v.empty()) return Refused(error, "--search-host needs a host");
            options.searchHost = Text(v);
        } else if (arg == "--sources") {
            options.sources = true;
        } else if (arg == "--allow-private") {
            const auto destination = value(v) ? support::ParseDestination(v) : std::nullopt;
            if (!destination) return Refused(error, "--allow-private needs HOST:PORT");
            options.allowPrivate.push_back(*destination);
        } else if (arg == "--max-age") {
            const std::optional<int> days = value(v) ? tallowin::tools::ParseMaxAgeDays(v) : std::nullopt;
            if (!days) return Refused(error, "--max-age needs a whole number of days");
            options.history.maxAgeDays = *days;
        } else if (arg == "--fresh") {
            options.history.fresh = true;
        } else if (arg == "--no-history") {
            options.history.use = false;
        } else if (arg == "--help" || arg == "-h") {
            return Parsed::Help;
        } else if (arg == "--version") {
            return Parsed::Version;
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--") {
            for (++i; i < argc; ++i) options.articles.emplace_back(argv[i]);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Refused(error, "unknown option \"" + arg + "\"");
        } else {
            options.articles.push_back(arg);
        }
    }
    if (options.articles.empty()) return Refused(error, "no ARTICLE given");
    return Parsed::Run;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::string argumentError;
    switch (ParseArguments(argc, argv, options, argumentError)) {
        case Parsed::Help: return WriteStandardOutput(kHelp) ? kAllRead : kUsageOrInputError;
        case Parsed::Version:
            return WriteStandardOutput(std::string("tallowin-check ") +
                                       tallowin::common::kVersionNumber + "\n")
                       ? kAllRead
                       : kUsageOrInputError;
        case Parsed::Refused: return Fail(argumentError);
        case Parsed::Run: break;
    }

    // Every file is read, and every report's folder checked, before anything is
    // searched: a bad one costs no queries and no lost work.
    std::vector<report::ArticleReport> articles;
    std::vector<Text> texts;
    std::vector<std::string> written;  // as the files have them, for the reports
    for (const std::string& path : options.articles) {
        std::string error;
        // The window's limit: an article, not a device or a dump.
        const std::optional<std::string> bytes =
            tallowin::platform::ReadNativeFile(path, error, tallowin::platform::kLargestInputFile);
        if (!bytes) return Fail("cannot read " + path + ": " + error);
        std::string why;
        std::optional<support::ArticleDecoding> decoded =
            ArticleText(path, *bytes, options.encoding, why);
        if (!decoded) return Fail(why);
        // Line breaks of any system vanish from segments, as in the window.
        texts.push_back(check::WithCrLfLineBreaks(decoded->text));
        written.push_back(std::move(decoded->written));
        if (!HasSomethingToCheck(texts.back())) {
            return Fail(path + ": nothing to check (the file holds only blanks)");
        }
        report::ArticleReport article;
        article.file = support::Utf8ToGbk(Text(path));
        articles.push_back(std::move(article));
    }

    std::vector<std::string> outputs;
    for (const ReportFile& file : ReportFiles(options, articles.size())) outputs.push_back(file.path);
    std::string outputError;
    if (!CheckOutputPaths(outputs, options.articles, outputError)) return Fail(outputError);
    for (const std::string& path : outputs) {
        std::string error;
        if (!CanWrite(path, error)) return Fail("cannot write " + path + ": " + error);
    }
    if (!options.keepPages.empty()) {
        // Told now, not after a run whose pages were silently not kept.
        std::error_code error;
        std::filesystem::create_directories(options.keepPages, error);
        if (error || ::access(options.keepPages.c_str(), W_OK | X_OK) != 0) {
            return Fail("cannot keep pages in " + options.keepPages + ": " +
                        (error ? error.message() : std::strerror(errno)));
        }
    }

    if (RootWithSandbox()) {
        std::cerr << "tallowin-check: as root the browser engine cannot use its sandbox; run as "
                     "an ordinary user, or set QTWEBENGINE_DISABLE_SANDBOX=1 to run without it\n";
        return kUsageOrInputError;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (!options.verbose) KeepEngineMessagesOffTheTerminal();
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
    bool interrupted = false;
    int interruptSignal = 0;
    StopOnInterrupt(interrupted, interruptSignal, &application);
    tallowin::app::PacedStep wait;
    const bool display = tallowin::app::HasDisplay();
    tallowin::app::VerificationPrompt verification(nullptr, browser);
    check::SteadyClock clock;
    check::QueryPacer pacer;
    tallowin::tools::CheckHistory history(options.history);
    check::PageKeeper pageKeeper = PageKeeperFor(options);

    bool allRead = true;
    std::vector<std::unique_ptr<tallowin::sources::SourcesReport>> verified;
    // Pages of unknown sites share nothing with the search browser, and reach
    // no private address but the search host and those named.
    std::optional<support::AddressPolicy> sourceAddresses;
    std::optional<RendererFallback> sourceBrowser;
    if (options.sources) {
        sourceAddresses.emplace(tallowin::app::PrivateDestinations(options.searchHost, options.allowPrivate));
        sourceBrowser.emplace(*sourceAddresses);
    }
    for (std::size_t a = 0; a < articles.size(); ++a) {
        const std::string file = options.articles[a];
        const check::RunEngine engine{browserAdapter, documentAdapter, wait, &clock,
                                      display ? &verification : nullptr};
        ProgressLines lines(file, interrupted, history);
        const check::RecheckPlan plan = history.Plan(file, texts[a], options.searchHost, excluded);
        const std::size_t kept = plan.findings.size() - plan.toSearch.size();
        if (kept > 0) {
            std::cerr << file << ": " << kept << " of " << plan.findings.size()
                      << " segments read before, " << plan.toSearch.size() << " to search" << std::endl;
        }
        // After an interrupt the rest are only reported unchecked: no empty
        // check in the history to stand for the file's last one.
        if (!interrupted) history.Begin(file, texts[a], options.searchHost, plan);
        check::RunOptions runOptions{options.searchHost, excluded, &pacer};
        runOptions.pageKeeper = &pageKeeper;
        check::CheckRunResult run = check::RunPlannedCheck(plan, engine, runOptions, lines);
        history.Finish(run.outcome);
        articles[a].segments = std::move(run.findings);
        articles[a].writtenSegments = report::WrittenSegments(articles[a].segments, written[a]);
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
        // An interrupted run fetches nothing more.
        if (options.sources && !interrupted) {
            verified.push_back(
                VerifyArticleSources(file, texts[a], articles[a].segments, excluded, *sourceAddresses,
                                     *sourceBrowser));
            articles[a].sources = verified.back().get();
        }
    }

    const report::ReportContext context{
        options.searchHost,
        QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm"_qs).toStdString()};
    if (!WriteReports(options, articles, context)) return kUsageOrInputError;
    if (interrupted) return kInterruptedBase + interruptSignal;
    return allRead ? kAllRead : kSomeNotRead;
}
