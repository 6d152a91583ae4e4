// SPDX-License-Identifier: GPL-3.0-or-later
// tallowin-check [--encoding utf-8|gbk] [--json FILE] [--html FILE] [--csv FILE]
//                [--exclude HOST]... [--engines ID,...] [--all-engines]
//                [--search-host [ENGINE=]HOST[:PORT]]...
//                [--sources [--allow-private HOST:PORT]...] [--verbose]
//                [--max-age DAYS] [--fresh] [--no-history] [--keep-pages DIR]
//                ARTICLE...
//
// --sources fetches every similar page and compares it with the article: the
// reports gain the sources and each passage's verdict, and --csv FILE a second
// file FILE-sources.csv; a line per article gives the verdict.
// Pages never reach a private address but the search host's and those named
// by --allow-private or the settings' [sources] allowPrivate.
//
// Checks each article as the main window does, with the search browsers
// offscreen (one per engine), prints a line per engine's search of a segment
// on stderr and the JSON report on stdout (or FILE). The engines are the
// window's (its 搜索引擎 menu) unless --engines names them: the first
// searches every segment, each further one the segments the ones before it
// found no similar page for, or every segment with --all-engines. Exit status:
// 0 when every segment was read, 3 when some were not, 2 for a bad command
// line, an unreadable file or a report that could not be written (nothing on
// stdout).
//
// Checks are kept in the history the window shares. What a check of the same
// file, or of an identical segment, read within --max-age days (7) is not
// searched again; --fresh searches all, --no-history neither reads nor writes it.
//
// A page the reader could not read is kept, as the window keeps one, among the
// last 50 in the user's cache folder ("tallowin/pages"); --keep-pages DIR keeps
// every page read in DIR instead. tallowin-analyse reads such a file as the
// run read the page.
//
// It speaks the writer's language (cli/Language.h): Chinese under a zh_*
// locale, English otherwise; the JSON report's keys stay English.

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QStandardPaths>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Interrupts.h"
#include "ReportFiles.h"
#include "VerdictLine.h"
#include "check/CheckRun.h"
#include "check/Engine.h"
#include "check/PageKeeper.h"
#include "check/QueryPacing.h"
#include "check/Segmentation.h"
#include "check/Sites.h"
#include "checkrun/Reuse.h"
#include "checkrun/Road.h"
#include "cli/Language.h"
#include "common/BuildConstants.h"
#include "common/TextOps.h"
#include "common/U8.h"
#include "desktop/BrowserEngine.h"
#include "desktop/Settings.h"
#include "history/SqliteStore.h"
#include "platform/Files.h"
#include "report/ArticleLayout.h"
#include "report/Report.h"
#include "sources/Verdict.h"
#include "sources/Verify.h"
#include "support/AddressPolicy.h"
#include "support/BrowserControl.h"
#include "support/BrowserDocument.h"
#include "support/CodePages.h"
#include "support/PageRenderer.h"

namespace {

namespace check = tallowin::check;
namespace checkrun = tallowin::checkrun;
namespace common = tallowin::common;
namespace desktop = tallowin::desktop;
namespace history = tallowin::history;
namespace report = tallowin::report;
namespace sources = tallowin::sources;
namespace support = tallowin::support;
using common::Text;
using tallowin::cli::Tr;
using tallowin::tools::Interrupted;
using tallowin::tools::ReportOutputs;

constexpr int kAllRead = 0;
constexpr int kUsageOrInputError = 2;
constexpr int kSomeNotRead = 3;
constexpr int kInterruptedBase = 128;  // the shell's status for a process ended by a signal

// Texts of several lines, each one message to translate.
constexpr const char* kUsage = QT_TRANSLATE_NOOP(
    "tallowin-check",
    "usage: tallowin-check [--encoding utf-8|gbk] [--json FILE] [--html FILE] [--csv FILE]\n"
    "                      [--exclude HOST]... [--engines ID,...] [--all-engines]\n"
    "                      [--search-host [ENGINE=]HOST[:PORT]]...\n"
    "                      [--sources [--allow-private HOST:PORT]...]\n"
    "                      [--max-age DAYS] [--fresh] [--no-history] [--keep-pages DIR]\n"
    "                      [--verbose] ARTICLE...\n"
    "tallowin-check --help tells more.\n");

constexpr const char* kHelp = QT_TRANSLATE_NOOP(
    "tallowin-check",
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
    "  --engines ID,...           the engines asked, in order: baidu, sogou (Sogou's web\n"
    "                             search), weixin (Sogou's WeChat search); the first\n"
    "                             searches every segment, each further one where those\n"
    "                             before it found no similar page (default: as chosen in\n"
    "                             the window's menu of search engines)\n"
    "  --all-engines              every engine asked searches every segment\n"
    "  --search-host [ENGINE=]HOST[:PORT]  another host for an engine (baidu without\n"
    "                             ENGINE=), a mirror or a local stand-in (its\n"
    "                             certificate must be trusted; see the README; repeatable)\n"
    "  --sources                  fetch every similar page and compare it with the article,\n"
    "                             then judge each passage by both the highlights and the\n"
    "                             pages (one line per article); --csv FILE also writes\n"
    "                             FILE-sources.csv\n"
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
    "A line per engine's search of a segment goes to standard error. Exit status: 0 every segment was read,\n"
    "3 some were not, 2 a bad command line, an unreadable article or a report that could\n"
    "not be written (nothing on standard output), 128+N ended by signal N (SIGINT,\n"
    "SIGTERM) with the reports written of what was read.\n");

// A line on standard error, after the program's name.
void Say(const std::string& message) { std::cerr << "tallowin-check: " << message << std::endl; }

// A command line that cannot be run: what is wrong, then how it is written.
int Refuse(const std::string& message) {
    Say(message);
    std::cerr << Tr("tallowin-check", kUsage);
    return kUsageOrInputError;
}

// An article or a report that cannot be read or written: that one line.
int Fail(const std::string& message) {
    Say(message);
    return kUsageOrInputError;
}

struct Options {
    support::ArticleEncoding encoding = support::ArticleEncoding::Auto;
    ReportOutputs reports;
    std::vector<Text> exclude;
    // Hosts by engine id, as --search-host named them; Baidu's the build's.
    std::map<std::string, Text, std::less<>> hosts = {{"baidu", Text(common::kSearchHost)}};
    std::vector<std::string> engines;  // --engines; empty: the window's choice
    bool allEngines = false;           // --all-engines
    std::vector<support::Destination> allowPrivate;  // --allow-private
    std::string keepPages;  // --keep-pages: every page read goes there
    std::vector<std::string> articles;
    bool sources = false;
    bool useHistory = true;  // false: --no-history, neither read nor written
    bool fresh = false;      // --fresh: search everything, still keep the check
    int maxAgeDays = checkrun::kDefaultReuseDays;
    bool verbose = false;
};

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
            why = Tr("tallowin-check",
                     "%1 is not a plain text file (UTF-8, GBK, or UTF-16 with its byte-order mark)")
                      .arg(path);
            return std::nullopt;
        case support::ArticleRefusal::UnknownEncoding:
            why = Tr("tallowin-check",
                     "%1 is neither UTF-8 nor GBK text; save it as UTF-8 and check it again")
                      .arg(path);
            return std::nullopt;
        case support::ArticleRefusal::None: break;
    }
    if (decoded.repaired == 1) {
        std::cerr << Tr("tallowin-check",
                        "%1: read as %2; 1 broken character was replaced by \"?\"")
                         .arg(path, decoded.encoding)
                  << std::endl;
    } else if (decoded.repaired > 1) {
        std::cerr << Tr("tallowin-check",
                        "%1: read as %2; %3 broken characters were replaced by \"?\"")
                         .arg(path, decoded.encoding, decoded.repaired)
                  << std::endl;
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

// Why a segment could not be read, in the reader's words (the JSON's names in English).
[[maybe_unused]] const char* const kReasons[] = {
    QT_TRANSLATE_NOOP("tallowin-check", "robot-check"),
    QT_TRANSLATE_NOOP("tallowin-check", "load-failed"),
    QT_TRANSLATE_NOOP("tallowin-check", "timeout"),
    QT_TRANSLATE_NOOP("tallowin-check", "unknown-page"),
    QT_TRANSLATE_NOOP("tallowin-check", "read-limit")};
// How a similar page was read, likewise.
[[maybe_unused]] const char* const kFetchStates[] = {
    QT_TRANSLATE_NOOP("tallowin-check", "fetched"),
    QT_TRANSLATE_NOOP("tallowin-check", "needs-browser"),
    QT_TRANSLATE_NOOP("tallowin-check", "unverifiable"),
    QT_TRANSLATE_NOOP("tallowin-check", "failed")};
// The engines by their ids, likewise.
[[maybe_unused]] const char* const kEngineIds[] = {
    QT_TRANSLATE_NOOP("tallowin-check", "baidu"),
    QT_TRANSLATE_NOOP("tallowin-check", "sogou"),
    QT_TRANSLATE_NOOP("tallowin-check", "weixin")};

std::string Words(const char* name) { return Tr("tallowin-check", name); }

// One line per engine's search of a segment on stderr, as the run goes: the
// segment's number among the article's `segments`, the engine, and what its
// result page showed.
void PrintSearch(const std::string& file, const check::SegmentFinding& s, const check::EngineSearch& search,
                 int segments) {
    const std::string engine = Words(search.engine.c_str());
    std::string line;
    switch (search.state) {
        case check::SegmentState::Similar:
        case check::SegmentState::Original: {
            const check::SegmentFinding alone = check::SearchOf(s, search.engine);
            line = alone.state == check::SegmentState::Similar
                       ? Tr("tallowin-check", "%1/%2 %3 similar (%4)")
                             .arg(s.number, segments, engine, report::CountingPages(alone))
                       : Tr("tallowin-check", "%1/%2 %3 original").arg(s.number, segments, engine);
            break;
        }
        case check::SegmentState::Failed:
            line = Tr("tallowin-check", "%1/%2 %3 failed (%4)")
                       .arg(s.number, segments, engine, Words(check::ReasonName(search.reason)));
            if (!s.keptPage.IsEmpty())
                line += Tr("tallowin-check", ", page kept in %1").arg(Utf8(s.keptPage));
            break;
        case check::SegmentState::Unchecked:
            line = Tr("tallowin-check", "%1/%2 %3 unchecked").arg(s.number, segments, engine);
            break;
    }
    std::cerr << file << ": " << line << std::endl;
}

// The figures of an article once its search is over.
std::string FiguresLine(const report::Figures& figures) {
    std::string originality = figures.originality ? std::to_string(*figures.originality) + "%"
                                                  : Tr("tallowin-check", "cannot be computed");
    std::vector<std::string> notes;
    if (figures.failed > 0) notes.push_back(Tr("tallowin-check", "%1 failed").arg(figures.failed));
    if (figures.unchecked > 0)
        notes.push_back(Tr("tallowin-check", "%1 unchecked").arg(figures.unchecked));
    if (!notes.empty()) {
        std::string joined = notes.front();
        if (notes.size() > 1) joined = Tr("tallowin-check", "%1, %2").arg(notes[0], notes[1]);
        originality += Tr("tallowin-check", " (%1)").arg(joined);
    }
    return Tr("tallowin-check", "originality %1, %2 similar pages")
        .arg(originality, figures.distinctPages);
}

void PrintVerdict(const std::string& file, const report::ArticleReport& article) {
    const std::optional<sources::ArticleVerdicts> verdicts = report::VerdictsOf(article.segments, article.sources);
    if (verdicts) std::cerr << file << ": " << tallowin::tools::VerdictLine(*verdicts) << std::endl;
}

// As root the browser engine runs only without its sandbox, and otherwise ends
// the process without a word: say so before anything starts.
bool RootWithSandbox() {
    return ::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX") &&
           !qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(u"--no-sandbox"_qs);
}

// Qt's and the browser engine's own messages (a missing runtime folder, the
// sandbox turned off, the graphics backend) are not for the user's terminal
// between the progress lines; --verbose lets them through.
void KeepEngineMessagesOffTheTerminal() {
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtFatalMsg) std::cerr << message.toStdString() << std::endl;
    });
}

// Hears one article's road: a line per segment as it ends, and the figures
// once the search is over. An interrupt ends the run at once.
class ProgressLines final : public checkrun::Observer {
public:
    explicit ProgressLines(std::string file) : file_(std::move(file)) {}

    void OnPlanned(const check::RecheckPlan& plan, int) override {
        segments_ = static_cast<int>(plan.findings.size());
        const std::size_t kept = plan.findings.size() - plan.toSearch.size();
        if (kept == 0) return;
        std::cerr << file_ << ": "
                  << Tr("tallowin-check", "%1 of %2 segments read before, %3 to search")
                         .arg(kept, plan.findings.size(), plan.toSearch.size())
                  << std::endl;
    }
    void OnHistoryChanged(const history::StoreError& error) override {
        // Said once per problem; the check goes on without it.
        if (error) Say(error.message + " (" + error.detail + ")");
    }
    void OnSegmentEnded(const check::SegmentFinding& finding, const check::RunProgress&) override {
        // The searches this finding brings that were not told yet; those taken
        // over from the history were told with the plan.
        for (const check::EngineSearch& search : finding.searches) {
            const std::pair<int, std::string> key{finding.number, search.engine};
            const auto told = told_.find(key);
            if (told != told_.end() && told->second == search.searchedAt) continue;
            told_[key] = search.searchedAt;
            if (!search.reused) PrintSearch(file_, finding, search, segments_);
        }
    }
    void OnFinished(check::CheckRunOutcome, const std::vector<check::SegmentFinding>& findings) override {
        std::cerr << file_ << ": " << FiguresLine(report::FiguresOf(findings)) << std::endl;
    }
    check::RunCommand Command() const override {
        return Interrupted() ? check::RunCommand::StopNow : check::RunCommand::Go;
    }

private:
    std::string file_;
    int segments_ = 0;
    // When each engine's search of each segment was told.
    std::map<std::pair<int, std::string>, std::int64_t> told_;
};

// Pages whose text needs script or a browser's headers, in an offscreen page
// off the record. An interrupt ends the event loop it waits in, and the page.
class RendererFallback : public sources::BrowserFallback {
public:
    explicit RendererFallback(const support::AddressPolicy& addresses) : renderer_(addresses) {}
    sources::RenderedPage Render(const std::string& url, int timeoutMs, std::size_t maxBytes) override {
        return renderer_.Render(url, timeoutMs, maxBytes);
    }

private:
    support::PageRenderer renderer_;
};

// The sources of each checked article, compared at once on this thread, one
// line per page on stderr as it ends; an interrupt stops the fetches.
class SourcesNow final : public checkrun::SourcesPort {
public:
    // Pages reach no private address but those of `addresses`.
    explicit SourcesNow(support::AddressPolicy addresses)
        : addresses_(std::move(addresses)), browser_(addresses_) {}

    // The article the next verification belongs to.
    void For(std::string file) {
        file_ = std::move(file);
        report_.reset();
    }
    std::unique_ptr<sources::SourcesReport> Take() { return std::move(report_); }

    void Verify(const std::string& article, const std::vector<check::SegmentFinding>& findings,
                const std::vector<Text>& excludedSites) override {
        sources::VerifyOptions options;
        options.limits.addresses = addresses_;
        options.excludedSites = excludedSites;
        options.browser = &browser_;
        options.keepGoing = [] { return !Interrupted(); };
        options.onSource = [this](const sources::SourceResult& r) {
            std::string state = Words(sources::FetchStateName(r.page.state));
            if (r.page.state == sources::FetchState::Fetched)
                state += " " + sources::SharePercent(r.match.Share());
            if (!r.page.reason.empty()) state += Tr("tallowin-check", " (%1)").arg(r.page.reason);
            std::cerr << file_ << ": "
                      << Tr("tallowin-check", "source %1 %2").arg(r.Address(), state) << std::endl;
        };
        std::cerr << file_ << ": "
                  << Tr("tallowin-check", "comparing %1 similar pages with the article")
                         .arg(sources::CollectCandidates(findings).size())
                  << std::endl;
        report_ = std::make_unique<sources::SourcesReport>(sources::VerifySources(article, findings, options));
        std::cerr << file_ << ": "
                  << Tr("tallowin-check", "copied text in all: %1")
                         .arg(sources::SharePercent(report_->total.totalShare))
                  << std::endl;
    }

private:
    support::AddressPolicy addresses_;
    RendererFallback browser_;
    std::string file_;
    std::unique_ptr<sources::SourcesReport> report_;
};

// Says of each engine that asked for its robot check, with no display to pass
// it on, that the rest of its searches failed: the other engines went on.
void TellRobotChecks(const std::string& file, const std::vector<check::SegmentFinding>& segments) {
    std::set<std::string> told;
    for (const check::SegmentFinding& s : segments) {
        for (const check::EngineSearch& search : s.searches) {
            if (search.reason != check::FailReason::RobotCheck || !told.insert(search.engine).second) continue;
            std::cerr << file << ": "
                      << Tr("tallowin-check",
                            "%1 asks for its robot check and there is no display to pass it on; "
                            "the rest of its searches of this article are marked failed")
                             .arg(Words(search.engine.c_str()))
                      << std::endl;
        }
    }
}

// The file as the history names it: its absolute path, so a check from another
// folder finds it too.
std::string SourceOf(const std::string& path) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    return absolute.empty() ? path : absolute.string();
}

// "--max-age DAYS": a whole number of days from 0 on; none otherwise.
std::optional<int> ParseMaxAgeDays(const std::string& value) {
    int days = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), days);
    if (ec != std::errc() || end != value.data() + value.size() || days < 0) return std::nullopt;
    return std::min(days, checkrun::kMaxReuseDays);
}

// An engine id no engine has, with the ones there are.
std::string UnknownEngine(const std::string& id) {
    std::string known;
    for (const check::Engine* engine : check::Engines()) known += (known.empty() ? "" : ", ") + std::string(engine->id);
    return Tr("tallowin-check", "unknown engine \"%1\" (the engines are %2)").arg(id, known);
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
            if (!value(v)) return Refused(error, Tr("tallowin-check", "--encoding needs a value"));
            if (v == "utf-8") {
                options.encoding = support::ArticleEncoding::Utf8;
            } else if (v == "gbk") {
                options.encoding = support::ArticleEncoding::Gbk;
            } else {
                return Refused(error, Tr("tallowin-check", "unknown encoding \"%1\"").arg(v));
            }
        } else if (arg == "--json" || arg == "--html" || arg == "--csv") {
            if (!value(v) || v.empty())
                return Refused(error, Tr("tallowin-check", "%1 needs a file").arg(arg));
            (arg == "--json" ? options.reports.json : arg == "--html" ? options.reports.html : options.reports.csv) = v;
        } else if (arg == "--exclude") {
            if (!value(v)) return Refused(error, Tr("tallowin-check", "--exclude needs a host"));
            const std::vector<Text> hosts = check::ParseExcludedSites(Text(v));
            if (hosts.empty())
                return Refused(error,
                               Tr("tallowin-check", "--exclude needs a host, not \"%1\"").arg(v));
            options.exclude.insert(options.exclude.end(), hosts.begin(), hosts.end());
        } else if (arg == "--keep-pages") {
            if (!value(v) || v.empty())
                return Refused(error, Tr("tallowin-check", "--keep-pages needs a folder"));
            options.keepPages = v;
        } else if (arg == "--search-host") {
            if (!value(v) || v.empty())
                return Refused(error, Tr("tallowin-check", "--search-host needs a host"));
            // "ENGINE=HOST" names the engine; a bare host is Baidu's.
            const std::size_t equals = v.find('=');
            const std::string id = equals == std::string::npos ? "baidu" : v.substr(0, equals);
            const std::string host = equals == std::string::npos ? v : v.substr(equals + 1);
            if (check::FindEngine(id) == nullptr) return Refused(error, UnknownEngine(id));
            if (host.empty()) return Refused(error, Tr("tallowin-check", "--search-host needs a host"));
            options.hosts[id] = Text(host);
        } else if (arg == "--engines") {
            if (!value(v)) return Refused(error, Tr("tallowin-check", "--engines needs engines"));
            options.engines.clear();
            std::stringstream list(v);
            for (std::string id; std::getline(list, id, ',');) {
                if (check::FindEngine(id) == nullptr) return Refused(error, UnknownEngine(id));
                options.engines.push_back(id);
            }
            if (options.engines.empty()) return Refused(error, Tr("tallowin-check", "--engines needs engines"));
        } else if (arg == "--all-engines") {
            options.allEngines = true;
        } else if (arg == "--sources") {
            options.sources = options.reports.sources = true;
        } else if (arg == "--allow-private") {
            if (!value(v))
                return Refused(error, Tr("tallowin-check", "--allow-private needs HOST:PORT"));
            const std::optional<support::Destination> destination = support::ParseDestination(v);
            if (!destination)
                return Refused(
                    error,
                    Tr("tallowin-check", "--allow-private needs HOST:PORT, not \"%1\"").arg(v));
            options.allowPrivate.push_back(*destination);
        } else if (arg == "--max-age") {
            const std::optional<int> days = value(v) ? ParseMaxAgeDays(v) : std::nullopt;
            if (!days)
                return Refused(error,
                               Tr("tallowin-check", "--max-age needs a whole number of days"));
            options.maxAgeDays = *days;
        } else if (arg == "--fresh") {
            options.fresh = true;
        } else if (arg == "--no-history") {
            options.useHistory = false;
        } else if (arg == "--help" || arg == "-h") {
            return Parsed::Help;
        } else if (arg == "--version") {
            return Parsed::Version;
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--") {
            for (++i; i < argc; ++i) options.articles.emplace_back(argv[i]);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Refused(error, Tr("tallowin-check", "unknown option \"%1\"").arg(arg));
        } else {
            options.articles.push_back(arg);
        }
    }
    if (options.articles.empty()) return Refused(error, Tr("tallowin-check", "no ARTICLE given"));
    return Parsed::Run;
}

}  // namespace

int main(int argc, char** argv) {
    tallowin::cli::SpeakWritersLanguage("tallowin-check");
    Options options;
    std::string argumentError;
    switch (ParseArguments(argc, argv, options, argumentError)) {
        case Parsed::Help:
            return tallowin::tools::WriteStandardOutput(std::string(Tr("tallowin-check", kHelp)))
                       ? kAllRead
                       : kUsageOrInputError;
        case Parsed::Version:
            return tallowin::tools::WriteStandardOutput(std::string("tallowin-check ") + common::kVersionNumber + "\n")
                       ? kAllRead
                       : kUsageOrInputError;
        case Parsed::Refused:
            return Refuse(argumentError);
        case Parsed::Run: break;
    }

    // Every file is read, and every report's folder checked, before anything is
    // searched: a bad one costs no queries and no lost work.
    std::vector<report::ArticleReport> reports;
    std::vector<checkrun::Article> articles;
    for (const std::string& path : options.articles) {
        std::string error;
        // The window's limit: an article, not a device or a dump.
        const std::optional<std::string> bytes =
            tallowin::platform::ReadNativeFile(path, error, tallowin::platform::kLargestInputFile);
        if (!bytes) return Fail(Tr("tallowin-check", "cannot read %1: %2").arg(path, error));
        std::string why;
        std::optional<support::ArticleDecoding> decoded = ArticleText(path, *bytes, options.encoding, why);
        if (!decoded) return Fail(why);
        // Line breaks of any system vanish from segments, as in the window.
        const Text text = check::WithCrLfLineBreaks(decoded->text);
        if (!HasSomethingToCheck(text)) {
            return Fail(
                bytes->empty()
                    ? Tr("tallowin-check", "%1 is empty: nothing to check").arg(path)
                    : Tr("tallowin-check", "%1 holds only blanks: nothing to check").arg(path));
        }
        articles.push_back({text, std::move(decoded->written), SourceOf(path)});
        report::ArticleReport report;
        report.file = path;
        reports.push_back(std::move(report));
    }

    if (const std::string refused = tallowin::tools::RefusedOutputs(options.reports, reports.size(), options.articles);
        !refused.empty()) {
        return Fail(refused);
    }
    if (!options.keepPages.empty()) {
        // Told now, not after a run whose pages were silently not kept.
        std::error_code error;
        std::filesystem::create_directories(options.keepPages, error);
        if (error || ::access(options.keepPages.c_str(), W_OK | X_OK) != 0) {
            return Fail(Tr("tallowin-check", "cannot keep pages in %1: %2")
                            .arg(options.keepPages,
                                 error ? error.message() : std::string(std::strerror(errno))));
        }
    }

    if (RootWithSandbox()) {
        return Fail(
            Tr("tallowin-check",
               "as root the browser engine cannot use its sandbox; run as an ordinary user, "
               "or set QTWEBENGINE_DISABLE_SANDBOX=1 to run without it"));
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (!options.verbose) KeepEngineMessagesOffTheTerminal();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tallowin"));
    tallowin::tools::StopOnInterrupt(&application);

    // Profiles of their own: the window may be open with the application's.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    support::BrowserControl baidu(nullptr, "", data + u"/check-browser"_qs);
    support::BrowserDocument document;
    desktop::DocumentAdapter documentAdapter(&document);
    const bool display = desktop::HasDisplay();
    desktop::DesktopEngines::Setup setup;
    setup.profileFolder = [&data](const check::Engine& engine) {
        return data + u"/check-browser-"_qs + QString::fromUtf8(engine.id.data(), static_cast<qsizetype>(engine.id.size()));
    };
    setup.hosts = options.hosts;
    setup.verification = display;
    setup.baidu = &baidu;
    desktop::DesktopEngines engines(std::move(setup), documentAdapter);
    std::unique_ptr<history::SqliteStore> store;
    if (options.useHistory) {
        history::SqliteStore::Opened opened = history::SqliteStore::Open(history::DefaultHistoryPath());
        if (opened.notice) Say(opened.notice.message + " (" + opened.notice.detail + ")");
        store = std::move(opened.store);
    }
    // Pages of unknown sites share nothing with the search browser, and reach
    // no private address but the search host and those named.
    std::optional<SourcesNow> sourcesNow;
    if (options.sources) {
        const desktop::PrivateDestinations destinations =
            desktop::SourcePrivateDestinations(engines.Hosts(), options.allowPrivate);
        for (const std::string& entry : destinations.malformed) {
            Say(Tr("tallowin-check",
                   "the setting [sources] allowPrivate names \"%1\", which is not HOST:PORT; it "
                   "allows nothing")
                    .arg(entry));
        }
        sourcesNow.emplace(support::AddressPolicy(destinations.allowed));
    }
    checkrun::Road road(engines.Engines(), {store.get(), sourcesNow ? &*sourcesNow : nullptr});

    check::PageKeeper pageKeeper = PageKeeperFor(options);
    checkrun::Options runOptions;
    runOptions.reuseDays = options.maxAgeDays;
    runOptions.fresh = options.fresh;
    runOptions.excludedSites = desktop::LoadExcludedSites();
    runOptions.excludedSites.insert(runOptions.excludedSites.end(), options.exclude.begin(), options.exclude.end());
    runOptions.verifySources = options.sources;
    runOptions.pageKeeper = &pageKeeper;
    runOptions.engines = options.engines.empty() ? desktop::ChosenEngines() : options.engines;
    runOptions.everySegment = options.allEngines || desktop::EveryEngineSearchesEverySegment();

    bool allRead = true;
    std::vector<std::unique_ptr<sources::SourcesReport>> verified;
    for (std::size_t a = 0; a < articles.size(); ++a) {
        const std::string& file = options.articles[a];
        if (sourcesNow) sourcesNow->For(file);
        ProgressLines lines(file);
        check::CheckRunResult run = road.Check(articles[a], std::nullopt, runOptions, lines);
        reports[a].segments = std::move(run.findings);
        reports[a].article = articles[a].written;
        const report::Figures figures = report::FiguresOf(reports[a].segments);
        if (figures.failed + figures.unchecked > 0) allRead = false;
        if (!display) TellRobotChecks(file, reports[a].segments);
        if (sourcesNow) {
            verified.push_back(sourcesNow->Take());
            reports[a].sources = verified.back().get();
            if (reports[a].sources != nullptr) {
                // Kept with the check, so that the window opens it with the same answer.
                road.KeepSources(*reports[a].sources, lines);
                PrintVerdict(file, reports[a]);
            }
        }
    }

    const int interrupt = tallowin::tools::HoldSignals();
    if (interrupt != 0)
        Say(Tr("tallowin-check",
               "interrupted; the reports hold what was read, the rest is unchecked"));
    const report::ReportContext context{
        options.hosts.at("baidu").Bytes(), QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm"_qs).toStdString()};
    if (!tallowin::tools::WriteReports(options.reports, reports, context)) return kUsageOrInputError;
    if (interrupt != 0) return kInterruptedBase + interrupt;
    return allRead ? kAllRead : kSomeNotRead;
}
