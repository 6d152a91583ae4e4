// SPDX-License-Identifier: GPL-3.0-or-later
// tallowin-check [--encoding utf-8|gbk] [--json FILE] [--html FILE] [--csv FILE]
//                [--exclude HOST]... [--engines ID,...] [--all-engines]
//                [--search-host [ENGINE=]HOST[:PORT]]...
//                [--sources [--allow-private HOST:PORT]...] [--verbose]
//                [--max-age DAYS] [--fresh] [--no-history] [--keep-pages DIR]
//                [--store URL] ARTICLE...
// tallowin-check [--store URL] --queue ARTICLE...
// tallowin-check [--store URL] --worker [--wait] [--lease SECONDS] [--cool-down SECONDS] [OPTION]...
// tallowin-check [--store URL] --queue-status
// tallowin-check [--store URL] --queue-reports DIR [--html] [--csv]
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
// A team keeps its checks in one PostgreSQL database (--store URL, else
// TALLOWIN_STORE, else [store] url in tallowin.conf): a segment anyone read
// within --max-age days is not searched again. Without one the history is
// the user's own file. --queue puts articles on the database's queue;
// --worker takes them one at a time, on as many machines as run one.
//
// It speaks the writer's language (cli/Language.h): Chinese under a zh_*
// locale, English otherwise; the JSON report's keys stay English.

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QStandardPaths>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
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
#include "ProgressLines.h"
#include "ReportFiles.h"
#include "Team.h"
#include "VerdictLine.h"
#include "check/CheckRun.h"
#include "check/MachinePacing.h"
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
#include "desktop/History.h"
#include "desktop/Settings.h"
#include "history/Store.h"
#include "platform/Files.h"
#include "platform/LockedFile.h"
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
using tallowin::tools::ProgressLines;
using tallowin::tools::ReportOutputs;
using tallowin::tools::Say;
using tallowin::tools::Words;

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
    "                      [--store URL] [--verbose] ARTICLE...\n"
    "       tallowin-check [--store URL] --queue ARTICLE...\n"
    "       tallowin-check [--store URL] --worker [--wait] [--lease SECONDS] [--cool-down SECONDS] [OPTION]...\n"
    "       tallowin-check [--store URL] --queue-status\n"
    "       tallowin-check [--store URL] --queue-reports DIR [--html] [--csv]\n"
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
    "  --store URL                the team's PostgreSQL database (postgresql://...; the\n"
    "                             default is TALLOWIN_STORE, else [store] url in\n"
    "                             tallowin.conf, else the user's own history file)\n"
    "\n"
    "Batches over many machines (they need a team's database):\n"
    "  --queue ARTICLE...         put the articles on the queue (their text is stored)\n"
    "  --worker                   check queued articles one at a time until the queue is\n"
    "                             empty; --wait: wait for more instead of ending\n"
    "  --lease SECONDS            how long an article stays a silent worker's (60)\n"
    "  --cool-down SECONDS        how long a worker without a display waits after the\n"
    "                             engine's robot check, its article back on the queue (600)\n"
    "  --queue-status             waiting, running, done and failed articles, and workers\n"
    "  --queue-reports DIR        each finished article's report as DIR/NAME.json, and\n"
    "                             NAME.html and NAME.csv with --html and --csv\n"
    "  --verbose                  let the browser engine's own messages through\n"
    "  --help, --version          this text, or the version\n"
    "\n"
    "A line per engine's search of a segment goes to standard error. Exit status: 0 every segment was read,\n"
    "3 some were not, 2 a bad command line, an unreadable article or a report that could\n"
    "not be written (nothing on standard output), 128+N ended by signal N (SIGINT,\n"
    "SIGTERM) with the reports written of what was read.\n");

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
    std::string store;  // --store
    enum class Mode { Check, Queue, Worker, QueueStatus, QueueReports } mode = Mode::Check;
    std::string queueReports;  // --queue-reports DIR
    bool queueHtml = false;    // and its --html, --csv
    bool queueCsv = false;
    tallowin::tools::WorkerOptions worker;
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
class SourcesNow final : public checkrun::SourcesPort, public tallowin::tools::ArticleSources {
public:
    // Pages reach no private address but those of `addresses`.
    explicit SourcesNow(support::AddressPolicy addresses)
        : addresses_(std::move(addresses)), browser_(addresses_) {}

    // The article the next verification belongs to.
    void For(std::string file) override {
        file_ = std::move(file);
        report_.reset();
    }
    std::unique_ptr<sources::SourcesReport> Take() override { return std::move(report_); }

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

// A profile no other tallowin-check of this user holds (a second worker
// on the machine): two browsers on one profile would spoil its cookies.
QString FreeProfile(const QString& base, std::optional<tallowin::platform::HeldLock>& held) {
    constexpr int kMostProfiles = 64;
    for (int n = 1; n <= kMostProfiles; ++n) {
        QString path = n == 1 ? base : base + u'-' + QString::number(n);
        held = tallowin::platform::HeldLock::TryHold((path + u".lock"_qs).toStdString());
        if (held) return path;
    }
    return base;
}

// The history of this run. A team's store that does not answer: a check
// goes on in the user's own file, said in one line, and a worker told to
// wait waits for the store too. One that turns the user away, one of a newer
// version, and one missing for a queue command are said, and give none.
std::optional<desktop::History> OpenStore(const Options& options, const std::string& url) {
    for (;;) {
        desktop::History history = desktop::OpenHistory(url);
        const history::StoreError& error = history.notice;
        const std::string& detail = error.detail;
        if (!history.fellBack) {
            if (error) Say(error.message + " (" + error.detail + ")");
            return history;
        }
        if (error.kind == history::ErrorKind::Refused) {
            Say(Tr("tallowin-check",
                                            "the team's store refused the connection (%1): check its address, "
                                            "the user name, the password and the database")
                    .arg(detail));
            return std::nullopt;
        }
        if (error.kind == history::ErrorKind::NewerVersion) {
            Say(Tr("tallowin-check",
                                            "the team's store was made by a newer version of Tallowin (%1); "
                                            "update this program")
                    .arg(detail));
            return std::nullopt;
        }
        if (options.mode == Options::Mode::Check) {
            Say(Tr("tallowin-check",
                                            "the team's store does not answer (%1); this check is kept in the "
                                            "local history")
                    .arg(detail));
            return history;
        }
        if (options.mode != Options::Mode::Worker || !options.worker.wait) {
            Say(Tr("tallowin-check", "the team's store does not answer (%1)").arg(detail));
            return std::nullopt;
        }
        Say(Tr("tallowin-check", "the team's store does not answer (%1); trying again in 10 s")
                .arg(detail));
        if (!tallowin::tools::PauseUnlessInterrupted(10000)) return std::nullopt;
    }
}

// Findings kept while the team's server was away are written before the
// program ends, if it comes back within a minute.
void WriteWhatWasKept(history::TeamStore* team) {
    if (team == nullptr || team->Pending() == 0) return;
    Say(Tr("tallowin-check",
                                    "%1 writes wait for the team's store to answer again; waiting up to a minute")
            .arg(team->Pending()));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!team->Flush() && std::chrono::steady_clock::now() < deadline &&
           tallowin::tools::PauseUnlessInterrupted(2000)) {
    }
    if (team->Pending() > 0) {
        Say(Tr("tallowin-check",
                                        "%1 writes could not be made to the team's store; the reports hold what was read")
                .arg(team->Pending()));
    }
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

// "--lease SECONDS": a whole number of seconds from 1 on, as milliseconds.
std::optional<std::int64_t> ParseSeconds(const std::string& value) {
    int seconds = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    if (ec != std::errc() || end != value.data() + value.size() || seconds < 1) return std::nullopt;
    return std::int64_t{seconds} * 1000;
}

// The command line into `options`; what is wrong with it in `error`.
Parsed ParseArguments(int argc, char** argv, Options& options, std::string& error) {
    // The reports of a queue are named after their articles: --html and --csv only ask for them.
    const bool queueReports = std::any_of(argv + 1, argv + argc, [](const char* a) { return std::string_view(a) == "--queue-reports"; });
    const auto mode = [&](Options::Mode m, const std::string& arg) {
        if (options.mode != Options::Mode::Check && options.mode != m) return false;
        options.mode = m;
        return !arg.empty();
    };
    const auto notAlone = [&](const std::string& arg) {
        return Refused(error, Tr("tallowin-check", "%1 goes with no other of --queue, --worker, --queue-status, "
                                                   "--queue-reports")
                                  .arg(arg));
    };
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
        } else if (queueReports && (arg == "--html" || arg == "--csv")) {
            (arg == "--html" ? options.queueHtml : options.queueCsv) = true;
        } else if (arg == "--store") {
            if (!value(v) || v.empty()) return Refused(error, Tr("tallowin-check", "--store needs a URL"));
            options.store = v;
        } else if (arg == "--queue" || arg == "--worker" || arg == "--queue-status") {
            const Options::Mode m = arg == "--queue"    ? Options::Mode::Queue
                                    : arg == "--worker" ? Options::Mode::Worker
                                                        : Options::Mode::QueueStatus;
            if (!mode(m, arg)) return notAlone(arg);
        } else if (arg == "--queue-reports") {
            if (!value(v) || v.empty()) return Refused(error, Tr("tallowin-check", "--queue-reports needs a folder"));
            if (!mode(Options::Mode::QueueReports, arg)) {
                return notAlone(arg);
            }
            options.queueReports = v;
        } else if (arg == "--wait") {
            options.worker.wait = true;
        } else if (arg == "--lease" || arg == "--cool-down") {
            const std::optional<std::int64_t> ms = value(v) ? ParseSeconds(v) : std::nullopt;
            if (!ms) return Refused(error, Tr("tallowin-check", "%1 needs a whole number of seconds").arg(arg));
            (arg == "--lease" ? options.worker.leaseMs : options.worker.coolDownMs) = *ms;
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
    const bool takesArticles = options.mode == Options::Mode::Check || options.mode == Options::Mode::Queue;
    if (takesArticles && options.articles.empty()) return Refused(error, Tr("tallowin-check", "no ARTICLE given"));
    if (!takesArticles && !options.articles.empty())
        return Refused(error, Tr("tallowin-check", "ARTICLE goes with a check or --queue only"));
    if (options.worker.wait && options.mode != Options::Mode::Worker)
        return Refused(error, Tr("tallowin-check", "--wait goes with --worker"));
    if (options.mode != Options::Mode::Check && !options.useHistory) {
        return Refused(error, Tr("tallowin-check",
                                 "--no-history goes with a check only: a queue lives in the team's database"));
    }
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

    const bool checking = options.mode == Options::Mode::Check;
    if (checking) {
        if (const std::string refused =
                tallowin::tools::RefusedOutputs(options.reports, reports.size(), options.articles);
            !refused.empty()) {
            return Fail(refused);
        }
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
    const std::string storeUrl = desktop::StoreUrl(options.store);
    if (!checking && storeUrl.empty()) {
        return Fail(Tr("tallowin-check",
                                                "a queue lives in a team's database: give it with --store URL, "
                                                "TALLOWIN_STORE or [store] url in tallowin.conf"));
    }

    // What needs no browser is done before one starts.
    if (!checking && options.mode != Options::Mode::Worker) {
        std::optional<desktop::History> history = OpenStore(options, storeUrl);
        if (!history) return kUsageOrInputError;
        switch (options.mode) {
            case Options::Mode::Queue:
                return tallowin::tools::QueueArticles(*history->team, options.articles, articles);
            case Options::Mode::QueueStatus: return tallowin::tools::ShowQueueStatus(*history->team);
            default:
                return tallowin::tools::WriteQueueReports(*history->store, *history->team, options.queueReports,
                                                          options.queueHtml, options.queueCsv);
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

    std::optional<desktop::History> history;
    if (options.useHistory) {
        history = OpenStore(options, storeUrl);
        if (!history) {
            const int interrupt = tallowin::tools::HoldSignals();
            return interrupt != 0 ? kInterruptedBase + interrupt : kUsageOrInputError;
        }
    }
    history::Store* store = history ? history->store.get() : nullptr;
    history::TeamStore* team = history ? history->team : nullptr;

    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(data);
    // Profiles of their own: the window may be open with the application's
    // profiles, and another tallowin-check (a second worker) with others.
    std::optional<tallowin::platform::HeldLock> profileHeld;
    const QString profile = FreeProfile(data + u"/check-browser"_qs, profileHeld);
    support::BrowserControl baidu(nullptr, "", profile);
    support::BrowserDocument document;
    desktop::DocumentAdapter documentAdapter(&document);
    const bool display = desktop::HasDisplay();
    desktop::DesktopEngines::Setup setup;
    setup.profileFolder = [&profile](const check::Engine& engine) {
        return profile + u'-' + QString::fromUtf8(engine.id.data(), static_cast<qsizetype>(engine.id.size()));
    };
    setup.hosts = options.hosts;
    setup.verification = display;
    setup.baidu = &baidu;
    // Every tallowin-check of the machine that asks an engine at a host keeps one pace.
    setup.pacingFile = [&data](const check::Engine& engine, const common::Text& host) {
        return (data + u"/pacing-"_qs).toStdString() + std::string(engine.id) + "-" + history::EngineOf(host.View());
    };
    desktop::DesktopEngines engines(std::move(setup), documentAdapter);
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
    checkrun::Road road(engines.Engines(), {store, sourcesNow ? &*sourcesNow : nullptr, team});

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

    if (options.mode == Options::Mode::Worker) {
        options.worker.display = display;
        if (sourcesNow) options.worker.sources = &*sourcesNow;
        const int status = tallowin::tools::RunWorker(road, *store, *team, runOptions, options.worker);
        WriteWhatWasKept(team);
        const int interrupt = tallowin::tools::HoldSignals();
        return interrupt != 0 ? kInterruptedBase + interrupt : status;
    }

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
    WriteWhatWasKept(team);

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
