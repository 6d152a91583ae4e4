// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/PgStore.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <type_traits>
#include <chrono>
#include <string_view>
#include <utility>

#include "common/U8.h"
#include "history/PgConnection.h"
#include "history/PgSchema.h"

namespace tallowin::history {

using check::FoundPage;
using check::SegmentFinding;
using common::Text;
using common::U8;
using pg::Params;
using pg::Rows;

namespace {

// Any number, the same for every program of ours: migrations of one
// database queue on it.
constexpr std::int64_t kMigrationLock = 7420028;
// No statement's parameters come near the server's limit of 65,535.
constexpr std::size_t kRowsPerStatement = 500;
constexpr std::size_t kMostParameters = 8000;
// A claim that fails this often has killed its workers: it is failed, not offered again.
constexpr int kMostAttempts = 5;
constexpr std::int64_t kFirstReconnectDelayMs = 1000;
constexpr std::int64_t kLongestReconnectDelayMs = 30000;

constexpr std::string_view kForeignKeyViolation = "23503";

std::int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The columns of a finding's row, in one place: every statement that writes
// or reads findings is made from this table, so a new column is one entry
// here and one schema step.
struct FindingColumn {
    const char* name;
    void (*write)(const SegmentFinding&, Params&);
    void (*read)(const Rows&, int row, int column, SegmentFinding&);
};

const FindingColumn kFindingColumns[] = {
    {"number", [](const SegmentFinding& f, Params& p) { p.Int(f.number); },
     [](const Rows& r, int row, int c, SegmentFinding& f) { f.number = static_cast<int>(r.Int(row, c)); }},
    {"text", [](const SegmentFinding& f, Params& p) { p.Bytes(f.text.View()); },
     [](const Rows& r, int row, int c, SegmentFinding& f) { f.text = Text(r.Bytes(row, c)); }},
    {"state", [](const SegmentFinding& f, Params& p) { p.Str(check::StateName(f.state)); },
     [](const Rows& r, int row, int c, SegmentFinding& f) { f.state = SegmentStateOf(r.Bytes(row, c)); }},
    {"reason", [](const SegmentFinding& f, Params& p) { p.Str(check::ReasonName(f.reason)); },
     [](const Rows& r, int row, int c, SegmentFinding& f) { f.reason = ReasonOf(r.Bytes(row, c)); }},
    {"searched_at", [](const SegmentFinding& f, Params& p) { p.Int(f.searchedAt); },
     [](const Rows& r, int row, int c, SegmentFinding& f) { f.searchedAt = r.Int(row, c); }},
    {"reused", [](const SegmentFinding& f, Params& p) { p.Bool(f.reused); },
     [](const Rows& r, int row, int c, SegmentFinding& f) { f.reused = r.Bool(row, c); }},
    {"page_address", [](const SegmentFinding& f, Params& p) { p.Bytes(f.pageAddress.View()); },
     [](const Rows& r, int row, int c, SegmentFinding& f) { f.pageAddress = Text(r.Bytes(row, c)); }},
};

// The same for a similar page of a finding, kept in the finding's order.
struct PageColumn {
    const char* name;
    void (*write)(const FoundPage&, Params&);
    void (*read)(const Rows&, int row, int column, FoundPage&);
};

const PageColumn kPageColumns[] = {
    {"address", [](const FoundPage& p, Params& q) { q.Bytes(p.address.View()); },
     [](const Rows& r, int row, int c, FoundPage& p) { p.address = Text(r.Bytes(row, c)); }},
    {"url", [](const FoundPage& p, Params& q) { q.Bytes(p.url.View()); },
     [](const Rows& r, int row, int c, FoundPage& p) { p.url = Text(r.Bytes(row, c)); }},
    {"title", [](const FoundPage& p, Params& q) { q.Bytes(p.title.View()); },
     [](const Rows& r, int row, int c, FoundPage& p) { p.title = Text(r.Bytes(row, c)); }},
    {"is_similar", [](const FoundPage& p, Params& q) { q.Bool(p.similar); },
     [](const Rows& r, int row, int c, FoundPage& p) { p.similar = r.Bool(row, c); }},
    {"is_excluded", [](const FoundPage& p, Params& q) { q.Bool(p.excluded); },
     [](const Rows& r, int row, int c, FoundPage& p) { p.excluded = r.Bool(row, c); }},
    {"engine", [](const FoundPage& p, Params& q) { q.Str(p.engine); },
     [](const Rows& r, int row, int c, FoundPage& p) { p.engine = r.String(row, c); }},
};

// The same for each engine's search of a finding, kept in the order asked.
struct SearchColumn {
    const char* name;
    void (*write)(const check::EngineSearch&, Params&);
    void (*read)(const Rows&, int row, int column, check::EngineSearch&);
};

const SearchColumn kSearchColumns[] = {
    {"engine", [](const check::EngineSearch& s, Params& p) { p.Str(s.engine); },
     [](const Rows& r, int row, int c, check::EngineSearch& s) { s.engine = r.String(row, c); }},
    {"host", [](const check::EngineSearch& s, Params& p) { p.Str(EngineOf(s.host)); },
     [](const Rows& r, int row, int c, check::EngineSearch& s) { s.host = r.String(row, c); }},
    {"state", [](const check::EngineSearch& s, Params& p) { p.Str(check::StateName(s.state)); },
     [](const Rows& r, int row, int c, check::EngineSearch& s) { s.state = SegmentStateOf(r.Bytes(row, c)); }},
    {"reason", [](const check::EngineSearch& s, Params& p) { p.Str(check::ReasonName(s.reason)); },
     [](const Rows& r, int row, int c, check::EngineSearch& s) { s.reason = ReasonOf(r.Bytes(row, c)); }},
    {"page_address", [](const check::EngineSearch& s, Params& p) { p.Bytes(s.pageAddress.View()); },
     [](const Rows& r, int row, int c, check::EngineSearch& s) { s.pageAddress = Text(r.Bytes(row, c)); }},
    {"searched_at", [](const check::EngineSearch& s, Params& p) { p.Int(s.searchedAt); },
     [](const Rows& r, int row, int c, check::EngineSearch& s) { s.searchedAt = r.Int(row, c); }},
    {"reused", [](const check::EngineSearch& s, Params& p) { p.Bool(s.reused); },
     [](const Rows& r, int row, int c, check::EngineSearch& s) { s.reused = r.Bool(row, c); }},
};

// A verified page's row: the covered characters and the page's text are
// read apart, as they depend on the article and on the passages.
struct SourceColumn {
    const char* name;
    void (*write)(const sources::SourceResult&, Params&);
    void (*read)(const Rows&, int row, int column, sources::SourceResult&);
};

const SourceColumn kSourceColumns[] = {
    {"address", [](const sources::SourceResult& s, Params& p) { p.Bytes(s.candidate.address); },
     [](const Rows& r, int row, int c, sources::SourceResult& s) { s.candidate.address = r.String(row, c); }},
    {"url", [](const sources::SourceResult& s, Params& p) { p.Bytes(s.candidate.url); },
     [](const Rows& r, int row, int c, sources::SourceResult& s) { s.candidate.url = r.String(row, c); }},
    {"result_title", [](const sources::SourceResult& s, Params& p) { p.Bytes(s.candidate.title); },
     [](const Rows& r, int row, int c, sources::SourceResult& s) { s.candidate.title = r.String(row, c); }},
    {"segments", [](const sources::SourceResult& s, Params& p) { p.Str(NumberList(s.candidate.segments)); },
     [](const Rows& r, int row, int c, sources::SourceResult& s) { s.candidate.segments = NumbersOf(r.Bytes(row, c)); }},
    {"final_url", [](const sources::SourceResult& s, Params& p) { p.Bytes(s.page.finalUrl); },
     [](const Rows& r, int row, int c, sources::SourceResult& s) { s.page.finalUrl = r.String(row, c); }},
    {"state", [](const sources::SourceResult& s, Params& p) { p.Str(sources::FetchStateName(s.page.state)); },
     [](const Rows& r, int row, int c, sources::SourceResult& s) { s.page.state = FetchStateOf(r.Bytes(row, c)); }},
    {"reason", [](const sources::SourceResult& s, Params& p) { p.Bytes(s.page.reason); },
     [](const Rows& r, int row, int c, sources::SourceResult& s) { s.page.reason = r.String(row, c); }},
    {"status", [](const sources::SourceResult& s, Params& p) { p.Int(s.page.status); },
     [](const Rows& r, int row, int c, sources::SourceResult& s) { s.page.status = static_cast<long>(r.Int(row, c)); }},
    {"title", [](const sources::SourceResult& s, Params& p) { p.Bytes(s.page.title); },
     [](const Rows& r, int row, int c, sources::SourceResult& s) { s.page.title = r.String(row, c); }},
    {"via_browser", [](const sources::SourceResult& s, Params& p) { p.Bool(s.viaBrowser); },
     [](const Rows& r, int row, int c, sources::SourceResult& s) { s.viaBrowser = r.Bool(row, c); }},
    {"excluded_site", [](const sources::SourceResult& s, Params& p) { p.Bool(s.excludedSite); },
     [](const Rows& r, int row, int c, sources::SourceResult& s) { s.excludedSite = r.Bool(row, c); }},
    {"matched_chars", [](const sources::SourceResult& s, Params& p) { p.Int(s.match.matchedChars); },
     [](const Rows& r, int row, int c, sources::SourceResult& s) { s.match.matchedChars = static_cast<int>(r.Int(row, c)); }},
    {"engines", [](const sources::SourceResult& s, Params& p) { p.Str(WordList(s.candidate.engines)); },
     [](const Rows& r, int row, int c, sources::SourceResult& s) { s.candidate.engines = WordsOf(r.Bytes(row, c)); }},
};

// A shared passage's numbers, in Passage's order.
constexpr const char* kPassageColumns[] = {"article_offset", "article_length", "page_offset", "page_length",
                                           "chars",          "article_index",  "page_index"};

std::array<int, std::size(kPassageColumns)> PassageNumbers(const sources::Passage& p) {
    return {p.articleOffset, p.articleLength, p.pageOffset, p.pageLength, p.chars, p.articleIndex, p.pageIndex};
}

sources::Passage PassageOf(const Rows& rows, int row, int firstColumn) {
    std::array<int, std::size(kPassageColumns)> n{};
    for (std::size_t i = 0; i < n.size(); ++i) n[i] = static_cast<int>(rows.Int(row, firstColumn + static_cast<int>(i)));
    return {n[0], n[1], n[2], n[3], n[4], n[5], n[6]};
}

template <typename Columns>
std::string ColumnNames(const Columns& columns) {
    std::string names;
    for (const auto& column : columns) {
        if (!names.empty()) names += ", ";
        if constexpr (std::is_same_v<std::decay_t<decltype(column)>, const char*>) {
            names += column;
        } else {
            names += column.name;
        }
    }
    return names;
}

// "($1, $2, $3), ($4, $5, $6)" for two rows of three values.
std::string ValuesList(std::size_t rows, std::size_t width) {
    std::string list;
    int n = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        list += r == 0 ? "(" : ", (";
        for (std::size_t c = 0; c < width; ++c) list += (c == 0 ? "$" : ", $") + std::to_string(++n);
        list += ')';
    }
    return list;
}

// The statements made from the column tables, once.
struct FindingStatements {
    std::string insertPrefix;  // up to VALUES
    std::string onConflict;
    std::string select;        // of one check, optionally one number
    std::string pagesPrefix;
    std::string selectPages;
    std::string searchesPrefix;
    std::string selectSearches;

    FindingStatements() {
        insertPrefix = "INSERT INTO findings (check_id, " + ColumnNames(kFindingColumns) + ") VALUES ";
        onConflict = " ON CONFLICT (check_id, number) DO UPDATE SET ";
        bool first = true;
        for (const FindingColumn& column : kFindingColumns) {
            if (std::string_view(column.name) == "number") continue;
            onConflict += (first ? "" : ", ") + std::string(column.name) + " = excluded." + column.name;
            first = false;
        }
        select = "SELECT " + ColumnNames(kFindingColumns) +
                 " FROM findings WHERE check_id = $1 AND ($2 = 0 OR number = $2) ORDER BY number";
        pagesPrefix = "INSERT INTO pages (check_id, number, position, " + ColumnNames(kPageColumns) + ") VALUES ";
        selectPages = "SELECT number, " + ColumnNames(kPageColumns) +
                      " FROM pages WHERE check_id = $1 AND ($2 = 0 OR number = $2) ORDER BY number, position";
        searchesPrefix =
            "INSERT INTO searches (check_id, number, position, " + ColumnNames(kSearchColumns) + ") VALUES ";
        selectSearches = "SELECT number, " + ColumnNames(kSearchColumns) +
                         " FROM searches WHERE check_id = $1 AND ($2 = 0 OR number = $2) ORDER BY number, position";
    }
};

const FindingStatements& Statements() {
    static const FindingStatements statements;
    return statements;
}

// The columns InfoOf reads, in its order.
#define TALLOWIN_PG_CHECK_COLUMNS                                                                       \
    "id, started_at, ended_at, state, engine_host, source, first_words, segments, read, flagged, " \
    "similar_pages, user_name, host_name"

JobState JobStateOf(std::string_view name) {
    for (const JobState state : {JobState::Running, JobState::Done, JobState::Failed}) {
        if (name == JobStateName(state)) return state;
    }
    return JobState::Waiting;
}

}  // namespace

const char* JobStateName(JobState state) {
    switch (state) {
        case JobState::Running: return "running";
        case JobState::Done: return "done";
        case JobState::Failed: return "failed";
        case JobState::Waiting: break;
    }
    return "waiting";
}

// BEGIN ... COMMIT, rolled back unless committed (when the connection still stands).
class PgStore::Transaction {
public:
    explicit Transaction(pg::Connection& connection, const char* begin = "BEGIN")
        : connection_(connection), begun_(connection.ExecScript(begin)) {}
    ~Transaction() {
        if (begun_.Ok() && !done_ && !connection_.Lost()) (void)connection_.ExecScript("ROLLBACK");
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    const Rows& Begun() const { return begun_; }
    Rows Commit() {
        Rows committed = connection_.ExecScript("COMMIT");
        done_ = committed.Ok();
        return committed;
    }

private:
    pg::Connection& connection_;
    Rows begun_;
    bool done_ = false;
};

PgStore::PgStore(std::unique_ptr<pg::Connection> connection, std::string url, const Options& options)
    : connection_(std::move(connection)),
      url_(std::move(url)),
      options_(options),
      owner_(options.me.host + "/" + platform::OwnProcessTag()),
      worker_(options.me.user + "@" + options.me.host + "/" + std::to_string(::getpid())) {}

PgStore::~PgStore() = default;

PgStore::Opened PgStore::Open(const std::string& url, const Options& options) {
    Opened opened;
    pg::ConnectFailure failure = pg::ConnectFailure::None;
    std::string error;
    std::unique_ptr<pg::Connection> connection = pg::Connection::Open(url, failure, error);
    const std::string shown = MaskedUrl(url);
    if (!connection) {
        opened.notice = failure == pg::ConnectFailure::NoAnswer
                            ? StoreError{ErrorKind::Unavailable, U8(u8"团队的历史记录服务器没有应答。"),
                                         shown + ": " + error}
                            : StoreError{ErrorKind::Refused,
                                         U8(u8"团队的历史记录服务器拒绝了连接：请检查地址、用户名、密码和数据库名。"),
                                         shown + ": " + error};
        return opened;
    }
    const auto unavailable = [&](const Rows& rows) {
        opened.notice = {ErrorKind::Unavailable, U8(u8"无法读取团队的历史记录。"), shown + ": " + rows.Error()};
        return std::move(opened);
    };
    {
        Transaction transaction(*connection);
        if (!transaction.Begun().Ok()) return unavailable(transaction.Begun());
        // Workers started together: one brings the tables up to date, the others wait and find them so.
        if (const Rows locked = connection->Exec("SELECT pg_advisory_xact_lock($1)", Params().Int(kMigrationLock));
            !locked.Ok()) {
            return unavailable(locked);
        }
        const Rows exists = connection->Exec("SELECT to_regclass('tallowin_schema') IS NOT NULL");
        if (!exists.Ok()) return unavailable(exists);
        std::int64_t version = 0;
        if (exists.Bool(0, 0)) {
            const Rows read = connection->Exec("SELECT version FROM tallowin_schema");
            if (!read.Ok()) return unavailable(read);
            version = read.Count() == 1 ? read.Int(0, 0) : -1;
        }
        if (version < 0 || version > kPgSchemaVersion) {
            opened.notice = {ErrorKind::NewerVersion,
                             U8(u8"团队的历史记录由更新版本的程序建立，本版本不能使用它；请更新本程序。"),
                             shown + ": schema version " + std::to_string(version) + ", this program knows up to " +
                                 std::to_string(kPgSchemaVersion)};
            return opened;
        }
        if (version < kPgSchemaVersion) {
            for (std::int64_t step = version; step < kPgSchemaVersion; ++step) {
                const Rows stepped = connection->ExecScript(kPgMigrations[static_cast<std::size_t>(step)]);
                if (!stepped.Ok()) return unavailable(stepped);
            }
            const Rows set = connection->Exec("UPDATE tallowin_schema SET version = $1", Params().Int(kPgSchemaVersion));
            if (!set.Ok()) return unavailable(set);
        }
        if (const Rows committed = transaction.Commit(); !committed.Ok()) return unavailable(committed);
    }
    opened.store.reset(new PgStore(std::move(connection), url, options));
    return opened;
}

std::string PgStore::Shown() const { return MaskedUrl(url_); }

bool PgStore::Connected() {
    if (!connection_->Lost()) return true;
    const std::int64_t now = SteadyMs();
    if (now < nextReconnectMs_) return false;
    if (connection_->Reset()) {
        reconnectDelayMs_ = 0;
        return true;
    }
    // A server that stays away is asked less and less often: a blocked
    // connect attempt holds the run up to connect_timeout.
    reconnectDelayMs_ = std::min(std::max(reconnectDelayMs_ * 2, kFirstReconnectDelayMs), kLongestReconnectDelayMs);
    nextReconnectMs_ = now + reconnectDelayMs_;
    return false;
}

StoreError PgStore::Failure(const Rows& rows, ErrorKind kind) {
    std::string detail = Shown() + ": " + rows.Error();
    if (connection_->Lost()) {
        return {ErrorKind::Unavailable, U8(u8"与团队的历史记录服务器的连接中断。"), std::move(detail)};
    }
    switch (kind) {
        case ErrorKind::NotSaved: return NotSaved(std::move(detail));
        case ErrorKind::NotFound: return NotFound(std::move(detail));
        default: return Unavailable(std::move(detail));
    }
}

Result<void> PgStore::UpsertFindings(CheckId check, const std::vector<SegmentFinding>& findings) {
    const FindingStatements& statements = Statements();
    const std::size_t width = std::size(kFindingColumns) + 1;
    for (std::size_t from = 0; from < findings.size(); from += kRowsPerStatement) {
        const std::size_t count = std::min(kRowsPerStatement, findings.size() - from);
        Params params;
        for (std::size_t i = from; i < from + count; ++i) {
            params.Int(check);
            for (const FindingColumn& column : kFindingColumns) column.write(findings[i], params);
        }
        const std::string sql = statements.insertPrefix + ValuesList(count, width) + statements.onConflict;
        const Rows upserted = connection_->Exec(sql.c_str(), params);
        // A foreign-key failure: the check is not (or no longer) in the store.
        if (upserted.State() == kForeignKeyViolation) return Failure(upserted, ErrorKind::NotFound);
        if (!upserted.Ok()) return Failure(upserted, ErrorKind::NotSaved);
    }
    // The pages and searches of the findings written are replaced by theirs.
    std::vector<std::int64_t> numbers;
    numbers.reserve(findings.size());
    for (const SegmentFinding& finding : findings) numbers.push_back(finding.number);
    for (const char* remove : {"DELETE FROM pages WHERE check_id = $1 AND number = ANY ($2)",
                               "DELETE FROM searches WHERE check_id = $1 AND number = ANY ($2)"}) {
        const Rows removed = connection_->Exec(remove, Params().Int(check).IntArray(numbers));
        if (!removed.Ok()) return Failure(removed, ErrorKind::NotSaved);
    }
    if (Result<void> done = InsertPerFinding(statements.pagesPrefix, std::size(kPageColumns), check, findings,
                                             [](const SegmentFinding& f) { return f.similarPages.size(); },
                                             [](const SegmentFinding& f, std::size_t i, Params& params) {
                                                 for (const PageColumn& column : kPageColumns)
                                                     column.write(f.similarPages[i], params);
                                             });
        !done) {
        return done;
    }
    return InsertPerFinding(statements.searchesPrefix, std::size(kSearchColumns), check, findings,
                            [](const SegmentFinding& f) { return f.searches.size(); },
                            [](const SegmentFinding& f, std::size_t i, Params& params) {
                                for (const SearchColumn& column : kSearchColumns) column.write(f.searches[i], params);
                            });
}

Result<void> PgStore::InsertPerFinding(const std::string& prefix, std::size_t columns, CheckId check,
                                       const std::vector<SegmentFinding>& findings,
                                       std::size_t (*count)(const SegmentFinding&),
                                       void (*write)(const SegmentFinding&, std::size_t, Params&)) {
    const std::size_t width = columns + 3;
    Params params;
    std::size_t rows = 0;
    const auto insert = [&]() -> Result<void> {
        if (rows == 0) return {};
        const std::string sql = prefix + ValuesList(rows, width);
        const Rows inserted = connection_->Exec(sql.c_str(), params);
        if (!inserted.Ok()) return Failure(inserted, ErrorKind::NotSaved);
        params = Params();
        rows = 0;
        return {};
    };
    for (const SegmentFinding& finding : findings) {
        const std::size_t n = count(finding);
        for (std::size_t i = 0; i < n; ++i) {
            params.Int(check).Int(finding.number).Int(static_cast<std::int64_t>(i) + 1);
            write(finding, i, params);
            if (++rows == kRowsPerStatement) {
                if (Result<void> done = insert(); !done) return done;
            }
        }
    }
    return insert();
}

Result<void> PgStore::UpdateFigures(CheckId check) {
    const Rows updated = connection_->Exec(
        "UPDATE checks SET "
        "read = (SELECT count(*) FROM findings WHERE check_id = $1 AND state IN ('similar', 'original')), "
        "flagged = (SELECT count(*) FROM findings WHERE check_id = $1 AND state = 'similar'), "
        // A page two engines found for a segment is one, as the window counts
        // it: by its real address, else the engine's, without a fragment.
        "similar_pages = (SELECT count(*) FROM (SELECT DISTINCT number, CASE WHEN position('\\x23'::bytea IN k) > 0 "
        "THEN substring(k FROM 1 FOR position('\\x23'::bytea IN k) - 1) ELSE k END FROM (SELECT number, "
        "CASE WHEN length(url) > 0 THEN url ELSE address END AS k FROM pages WHERE check_id = $1 AND NOT is_excluded) "
        "AS p) AS d) "
        "WHERE id = $1",
        Params().Int(check));
    if (!updated.Ok()) return Failure(updated, ErrorKind::NotSaved);
    return {};
}

Result<CheckId> PgStore::BeginCheck(const NewCheck& check, const std::vector<SegmentFinding>& findings) {
    if (!Connected() || !WritePending()) {
        return StoreError{ErrorKind::NotSaved, U8(u8"无法连接团队的历史记录服务器，本次检查不会保存。"), Shown()};
    }
    Transaction transaction(*connection_);
    if (!transaction.Begun().Ok()) return Failure(transaction.Begun(), ErrorKind::NotSaved);
    const Rows inserted = connection_->Exec(
        "INSERT INTO checks (started_at, state, engine_host, engine, source, first_words, segments, owner, "
        "user_name, host_name) VALUES ($1, 'running', $2, $3, $4, $5, $6, $7, $8, $9) RETURNING id",
        Params()
            .Int(check.startedAt)
            .Str(check.engineHost)
            .Str(EngineOf(check.engineHost))
            .Str(check.source)
            .Str(FirstWords(check.article))
            .Int(static_cast<std::int64_t>(findings.size()))
            .Str(owner_)
            .Str(options_.me.user)
            .Str(options_.me.host));
    if (!inserted.Ok() || inserted.Count() != 1) return Failure(inserted, ErrorKind::NotSaved);
    const CheckId id = inserted.Int(0, 0);
    const Rows article =
        connection_->Exec("INSERT INTO articles (check_id, text) VALUES ($1, $2)", Params().Int(id).Str(check.article));
    if (!article.Ok()) return Failure(article, ErrorKind::NotSaved);
    if (Result<void> saved = UpsertFindings(id, findings); !saved) return saved.Error();
    if (Result<void> counted = UpdateFigures(id); !counted) return counted.Error();
    if (const Rows committed = transaction.Commit(); !committed.Ok()) return Failure(committed, ErrorKind::NotSaved);
    return id;
}

Result<void> PgStore::InsertRows(const std::string& prefix, std::size_t width, std::size_t count,
                                const std::function<void(std::size_t, Params&)>& fill) {
    const std::size_t perStatement = std::max<std::size_t>(1, kMostParameters / width);
    for (std::size_t from = 0; from < count; from += perStatement) {
        const std::size_t rows = std::min(perStatement, count - from);
        Params params;
        for (std::size_t i = from; i < from + rows; ++i) fill(i, params);
        const std::string sql = prefix + ValuesList(rows, width);
        const Rows inserted = connection_->Exec(sql.c_str(), params);
        if (inserted.State() == kForeignKeyViolation) return Failure(inserted, ErrorKind::NotFound);
        if (!inserted.Ok()) return Failure(inserted, ErrorKind::NotSaved);
    }
    return {};
}

Result<void> PgStore::InsertSources(CheckId check, const sources::SourcesReport& report) {
    const Rows removed = connection_->Exec("DELETE FROM verifications WHERE check_id = $1", Params().Int(check));
    if (!removed.Ok()) return Failure(removed, ErrorKind::NotSaved);
    const Rows inserted = connection_->Exec(
        "INSERT INTO verifications (check_id, article, article_chars, minimum_run, stopped) VALUES ($1, $2, $3, $4, $5)",
        Params().Int(check).Bytes(report.article).Int(report.articleChars).Int(report.minimumRun).Bool(report.stopped));
    if (inserted.State() == kForeignKeyViolation) return Failure(inserted, ErrorKind::NotFound);
    if (!inserted.Ok()) return Failure(inserted, ErrorKind::NotSaved);

    const std::vector<sources::SourceResult>& pages = report.sources;
    const std::string sourcesPrefix =
        "INSERT INTO sources (check_id, position, " + ColumnNames(kSourceColumns) + ", covered, text) VALUES ";
    if (Result<void> done = InsertRows(sourcesPrefix, std::size(kSourceColumns) + 4, pages.size(),
                                       [&](std::size_t i, Params& params) {
                                           const sources::SourceResult& page = pages[i];
                                           params.Int(check).Int(static_cast<std::int64_t>(i) + 1);
                                           for (const SourceColumn& column : kSourceColumns) column.write(page, params);
                                           // The text proves the passages; a page without one proves nothing.
                                           params.Str(CoveredRanges(page.match.covered))
                                               .Bytes(page.match.passages.empty() ? std::string_view()
                                                                                  : std::string_view(page.page.text));
                                       });
        !done) {
        return done;
    }
    std::vector<std::pair<std::size_t, std::size_t>> passages;  // (source, passage)
    for (std::size_t i = 0; i < pages.size(); ++i) {
        for (std::size_t p = 0; p < pages[i].match.passages.size(); ++p) passages.emplace_back(i, p);
    }
    const std::string passagesPrefix =
        "INSERT INTO passages (check_id, source, position, " + ColumnNames(kPassageColumns) + ") VALUES ";
    return InsertRows(passagesPrefix, std::size(kPassageColumns) + 3, passages.size(),
                      [&](std::size_t i, Params& params) {
                          const auto [source, passage] = passages[i];
                          params.Int(check)
                              .Int(static_cast<std::int64_t>(source) + 1)
                              .Int(static_cast<std::int64_t>(passage) + 1);
                          for (const int n : PassageNumbers(pages[source].match.passages[passage])) params.Int(n);
                      });
}

Result<std::optional<sources::SourcesReport>> PgStore::LoadSources(CheckId check) {
    const Rows verified = connection_->Exec(
        "SELECT article, article_chars, minimum_run, stopped FROM verifications WHERE check_id = $1",
        Params().Int(check));
    if (!verified.Ok()) return Failure(verified, ErrorKind::Unavailable);
    if (verified.Count() == 0) return std::optional<sources::SourcesReport>();
    sources::SourcesReport report;
    report.article = verified.String(0, 0);
    report.articleChars = static_cast<int>(verified.Int(0, 1));
    report.minimumRun = static_cast<int>(verified.Int(0, 2));
    report.stopped = verified.Bool(0, 3);

    const std::string select = "SELECT " + ColumnNames(kSourceColumns) +
                               ", covered, text FROM sources WHERE check_id = $1 ORDER BY position";
    const Rows pages = connection_->Exec(select.c_str(), Params().Int(check));
    if (!pages.Ok()) return Failure(pages, ErrorKind::Unavailable);
    constexpr int kCovered = static_cast<int>(std::size(kSourceColumns));
    for (int row = 0; row < pages.Count(); ++row) {
        sources::SourceResult& page = report.sources.emplace_back();
        int c = 0;
        for (const SourceColumn& column : kSourceColumns) column.read(pages, row, c++, page);
        page.page.requestedUrl = page.candidate.url.empty() ? page.candidate.address : page.candidate.url;
        // Only a page read was compared.
        if (page.page.state == sources::FetchState::Fetched)
            page.match.covered = CoveredFromRanges(pages.Bytes(row, kCovered), report.articleChars);
        page.page.text = pages.String(row, kCovered + 1);
    }

    const std::string selectPassages = "SELECT source, " + ColumnNames(kPassageColumns) +
                                       " FROM passages WHERE check_id = $1 ORDER BY source, position";
    const Rows passages = connection_->Exec(selectPassages.c_str(), Params().Int(check));
    if (!passages.Ok()) return Failure(passages, ErrorKind::Unavailable);
    for (int row = 0; row < passages.Count(); ++row) {
        const std::int64_t source = passages.Int(row, 0);
        if (source < 1 || source > static_cast<std::int64_t>(report.sources.size())) continue;
        report.sources[static_cast<std::size_t>(source - 1)].match.passages.push_back(PassageOf(passages, row, 1));
    }
    RecountSources(report);
    return std::optional<sources::SourcesReport>(std::move(report));
}

Result<void> PgStore::Apply(const PendingWrite& write) {
    if (write.sources) {
        Transaction transaction(*connection_);
        if (!transaction.Begun().Ok()) return Failure(transaction.Begun(), ErrorKind::NotSaved);
        if (Result<void> saved = InsertSources(write.check, *write.sources); !saved) return saved;
        if (const Rows committed = transaction.Commit(); !committed.Ok()) return Failure(committed, ErrorKind::NotSaved);
        return {};
    }
    if (!write.finding) {
        const Rows updated = connection_->Exec("UPDATE checks SET state = $2, ended_at = $3 WHERE id = $1",
                                               Params().Int(write.check).Str(CheckStateCode(write.state)).Int(write.endedAt));
        if (!updated.Ok()) return Failure(updated, ErrorKind::NotSaved);
        if (updated.Affected() == 0) return NotFound(Shown() + ": check " + std::to_string(write.check));
        return {};
    }
    // A finding's commit does not wait for the server's disk: a crash of the
    // server loses at most the last moment's findings (searched again), never
    // a check's consistency, as with the SQLite file's WAL; and the next commit
    // that does wait (a check's end, an article done) takes them to disk first.
    Transaction transaction(*connection_, "BEGIN; SET LOCAL synchronous_commit TO off");
    if (!transaction.Begun().Ok()) return Failure(transaction.Begun(), ErrorKind::NotSaved);
    if (Result<void> saved = UpsertFindings(write.check, {*write.finding}); !saved) return saved;
    // The sources were verified for the findings before this one.
    if (const Rows removed = connection_->Exec("DELETE FROM verifications WHERE check_id = $1", Params().Int(write.check));
        !removed.Ok()) {
        return Failure(removed, ErrorKind::NotSaved);
    }
    if (Result<void> counted = UpdateFigures(write.check); !counted) return counted;
    if (const Rows committed = transaction.Commit(); !committed.Ok()) return Failure(committed, ErrorKind::NotSaved);
    return {};
}

bool PgStore::WritePending() {
    while (!pending_.empty()) {
        if (!Connected()) return false;
        const Result<void> written = Apply(pending_.front());
        if (!written && connection_->Lost()) return false;
        // Written, or refused for good (the check was deleted meanwhile): either way done with.
        pending_.pop_front();
    }
    return true;
}

Result<void> PgStore::Write(PendingWrite write) {
    const auto deferred = [this] {
        return StoreError{ErrorKind::Deferred,
                          U8(u8"与团队的历史记录服务器的连接中断：结果暂存在本机，连接恢复后写入。"),
                          Shown() + ": " + std::to_string(pending_.size()) + " writes kept"};
    };
    if (!pending_.empty() || !Connected()) {
        pending_.push_back(std::move(write));
        if (!WritePending()) return deferred();
        return {};
    }
    Result<void> written = Apply(write);
    if (!written && connection_->Lost()) {
        pending_.push_back(std::move(write));
        return deferred();
    }
    return written;
}

Result<void> PgStore::SaveFinding(CheckId check, const SegmentFinding& finding) {
    return Write({check, finding, CheckState::Running, 0});
}

Result<void> PgStore::SaveSources(CheckId check, const sources::SourcesReport& report) {
    return Write({check, std::nullopt, CheckState::Running, 0, std::make_shared<const sources::SourcesReport>(report)});
}

Result<void> PgStore::FinishCheck(CheckId check, CheckState state, std::int64_t endedAt) {
    return Write({check, std::nullopt, state, endedAt});
}

Result<void> PgStore::Flush() {
    if (WritePending()) return {};
    return StoreError{ErrorKind::Deferred, U8(u8"团队的历史记录服务器仍然没有应答，结果暂存在本机。"),
                      Shown() + ": " + std::to_string(pending_.size()) + " writes kept"};
}

Result<void> PgStore::ResumeCheck(CheckId check) {
    if (!Connected()) return Unavailable(Shown());
    const Rows updated = connection_->Exec("UPDATE checks SET state = 'running', ended_at = 0, owner = $2 WHERE id = $1",
                                           Params().Int(check).Str(owner_));
    if (!updated.Ok()) return Failure(updated, ErrorKind::NotSaved);
    if (updated.Affected() == 0) return NotFound(Shown() + ": check " + std::to_string(check));
    return {};
}

Result<std::optional<CheckId>> PgStore::FindUnfinished() {
    if (!Connected()) return Unavailable(Shown());
    const Rows running = connection_->Exec(
        "SELECT c.id, c.owner FROM checks AS c WHERE c.state = 'running' AND c.user_name = $1 "
        "AND left(c.owner, length($2)) = $2 AND NOT EXISTS (SELECT 1 FROM queue AS q WHERE q.check_id = c.id) "
        "ORDER BY c.started_at DESC, c.id DESC",
        Params().Str(options_.me.user).Str(options_.me.host + "/"));
    if (!running.Ok()) return Failure(running, ErrorKind::Unavailable);
    for (int row = 0; row < running.Count(); ++row) {
        const std::string owner = running.String(row, 1);
        if (!platform::IsProcessRunning(owner.substr(owner.find('/') + 1))) {
            return std::optional<CheckId>(running.Int(row, 0));
        }
    }
    return std::optional<CheckId>();
}

Result<std::optional<CheckId>> PgStore::LatestCheckOf(std::string_view source, std::string_view engineHost) {
    if (!Connected()) return Unavailable(Shown());
    const Rows latest = connection_->Exec(
        "SELECT id FROM checks WHERE source = $1 AND engine = $2 ORDER BY started_at DESC, id DESC LIMIT 1",
        Params().Str(source).Str(EngineOf(engineHost)));
    if (!latest.Ok()) return Failure(latest, ErrorKind::Unavailable);
    if (latest.Count() == 0) return std::optional<CheckId>();
    return std::optional<CheckId>(latest.Int(0, 0));
}

CheckInfo PgStore::InfoOf(const Rows& rows, int row) const {
    CheckInfo info;
    info.id = rows.Int(row, 0);
    info.startedAt = rows.Int(row, 1);
    info.endedAt = rows.Int(row, 2);
    info.state = CheckStateOf(rows.Bytes(row, 3));
    info.engineHost = rows.String(row, 4);
    info.source = rows.String(row, 5);
    info.firstWords = rows.String(row, 6);
    info.figures.segments = static_cast<int>(rows.Int(row, 7));
    info.figures.read = static_cast<int>(rows.Int(row, 8));
    info.figures.flagged = static_cast<int>(rows.Int(row, 9));
    info.figures.similarPages = static_cast<int>(rows.Int(row, 10));
    info.user = rows.String(row, 11);
    info.host = rows.String(row, 12);
    info.mine = info.user == options_.me.user;
    info.deletable = info.mine || options_.deleteOthers;
    return info;
}

Result<std::vector<CheckInfo>> PgStore::ListChecks(Whose whose) {
    if (!Connected()) return Unavailable(Shown());
    const Rows listed =
        whose == Whose::Mine
            ? connection_->Exec("SELECT " TALLOWIN_PG_CHECK_COLUMNS
                                " FROM checks WHERE user_name = $1 ORDER BY started_at DESC, id DESC",
                                Params().Str(options_.me.user))
            : connection_->Exec("SELECT " TALLOWIN_PG_CHECK_COLUMNS " FROM checks ORDER BY started_at DESC, id DESC");
    if (!listed.Ok()) return Failure(listed, ErrorKind::Unavailable);
    std::vector<CheckInfo> checks;
    checks.reserve(static_cast<std::size_t>(listed.Count()));
    for (int row = 0; row < listed.Count(); ++row) checks.push_back(InfoOf(listed, row));
    return checks;
}

Result<std::vector<SegmentFinding>> PgStore::LoadFindings(CheckId check, int onlyNumber) {
    const FindingStatements& statements = Statements();
    const Rows rows = connection_->Exec(statements.select.c_str(), Params().Int(check).Int(onlyNumber));
    if (!rows.Ok()) return Failure(rows, ErrorKind::Unavailable);
    std::vector<SegmentFinding> findings(static_cast<std::size_t>(rows.Count()));
    for (int row = 0; row < rows.Count(); ++row) {
        int c = 0;
        for (const FindingColumn& column : kFindingColumns) column.read(rows, row, c++, findings[static_cast<std::size_t>(row)]);
    }
    const Rows pages = connection_->Exec(statements.selectPages.c_str(), Params().Int(check).Int(onlyNumber));
    if (!pages.Ok()) return Failure(pages, ErrorKind::Unavailable);
    std::size_t at = 0;
    for (int row = 0; row < pages.Count(); ++row) {
        const int number = static_cast<int>(pages.Int(row, 0));
        while (at < findings.size() && findings[at].number < number) ++at;
        if (at == findings.size() || findings[at].number != number) continue;
        FoundPage page;
        int c = 1;
        for (const PageColumn& column : kPageColumns) column.read(pages, row, c++, page);
        findings[at].similarPages.push_back(std::move(page));
    }
    const Rows searches = connection_->Exec(statements.selectSearches.c_str(), Params().Int(check).Int(onlyNumber));
    if (!searches.Ok()) return Failure(searches, ErrorKind::Unavailable);
    at = 0;
    for (int row = 0; row < searches.Count(); ++row) {
        const int number = static_cast<int>(searches.Int(row, 0));
        while (at < findings.size() && findings[at].number < number) ++at;
        if (at == findings.size() || findings[at].number != number) continue;
        check::EngineSearch search;
        int c = 1;
        for (const SearchColumn& column : kSearchColumns) column.read(searches, row, c++, search);
        findings[at].searches.push_back(std::move(search));
    }
    return findings;
}

Result<StoredCheck> PgStore::LoadCheck(CheckId check) {
    if (!Connected()) return Unavailable(Shown());
    // One snapshot, so that the check and its findings agree while others write.
    Transaction read(*connection_, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    if (!read.Begun().Ok()) return Failure(read.Begun(), ErrorKind::Unavailable);
    const Rows selected = connection_->Exec(
        "SELECT " TALLOWIN_PG_CHECK_COLUMNS ", (SELECT text FROM articles WHERE check_id = id) FROM checks WHERE id = $1",
        Params().Int(check));
    if (!selected.Ok()) return Failure(selected, ErrorKind::Unavailable);
    if (selected.Count() == 0) return NotFound(Shown() + ": check " + std::to_string(check));
    StoredCheck stored;
    stored.info = InfoOf(selected, 0);
    stored.article = selected.String(0, 13);
    Result<std::vector<SegmentFinding>> findings = LoadFindings(check, 0);
    if (!findings) return findings.Error();
    stored.findings = std::move(*findings);
    Result<std::optional<sources::SourcesReport>> verified = LoadSources(check);
    if (!verified) return verified.Error();
    stored.sources = std::move(*verified);
    (void)read.Commit();
    return stored;
}

Result<void> PgStore::DeleteCheck(CheckId check) {
    if (!Connected()) return Unavailable(Shown());
    const Rows removed = connection_->Exec(
        "WITH target AS (SELECT id, user_name FROM checks WHERE id = $1), "
        "gone AS (DELETE FROM checks WHERE id IN (SELECT id FROM target WHERE user_name = $2 OR $3) RETURNING id) "
        "SELECT (SELECT count(*) FROM target), (SELECT count(*) FROM gone)",
        Params().Int(check).Str(options_.me.user).Bool(options_.deleteOthers));
    if (!removed.Ok()) return Failure(removed, ErrorKind::NotSaved);
    if (removed.Int(0, 0) == 0) return NotFound(Shown() + ": check " + std::to_string(check));
    if (removed.Int(0, 1) == 0) return NotAllowed(Shown() + ": check " + std::to_string(check) + " is another user's");
    return {};
}

Result<void> PgStore::DeleteAll() {
    if (!Connected()) return Unavailable(Shown());
    const Rows removed = connection_->Exec("DELETE FROM checks WHERE user_name = $1 OR $2",
                                           Params().Str(options_.me.user).Bool(options_.deleteOthers));
    if (!removed.Ok()) return Failure(removed, ErrorKind::NotSaved);
    return {};
}

Result<std::optional<SegmentFinding>> PgStore::FreshestFinding(const Text& segment, std::int64_t notBefore,
                                                              std::string_view engine, std::string_view engineHost) {
    if (!Connected()) return Unavailable(Shown());
    // The findings of the text first (by their index), then their searches.
    const Rows found = connection_->Exec(
        "SELECT s.check_id, s.number FROM findings AS f JOIN searches AS s "
        "ON s.check_id = f.check_id AND s.number = f.number "
        "WHERE f.text = $1 AND s.engine = $2 AND s.host = $3 AND s.searched_at >= $4 "
        "AND s.state IN ('similar', 'original') ORDER BY s.searched_at DESC LIMIT 1",
        Params().Bytes(segment.View()).Str(engine).Str(EngineOf(engineHost)).Int(notBefore));
    if (!found.Ok()) return Failure(found, ErrorKind::Unavailable);
    if (found.Count() == 0) return std::optional<SegmentFinding>();
    Result<std::vector<SegmentFinding>> loaded = LoadFindings(found.Int(0, 0), static_cast<int>(found.Int(0, 1)));
    if (!loaded) return loaded.Error();
    // Deleted between the two statements: as if never found.
    if (loaded->empty()) return std::optional<SegmentFinding>();
    return std::optional<SegmentFinding>(check::SearchOf(loaded->front(), engine));
}

Result<std::optional<CheckId>> PgStore::CheckMostAlike(const std::vector<Text>& texts, std::string_view engineHost,
                                                       int atLeast) {
    if (!Connected()) return Unavailable(Shown());
    const Rows alike = connection_->Exec(
        "SELECT f.check_id FROM findings AS f JOIN checks AS c ON c.id = f.check_id "
        "WHERE f.text = ANY ($1) AND c.engine = $2 GROUP BY f.check_id, c.started_at "
        "HAVING count(DISTINCT f.number) >= $3 "
        "ORDER BY count(DISTINCT f.number) DESC, c.started_at DESC, f.check_id DESC LIMIT 1",
        Params().BytesArray(texts).Str(EngineOf(engineHost)).Int(atLeast));
    if (!alike.Ok()) return Failure(alike, ErrorKind::Unavailable);
    if (alike.Count() == 0) return std::optional<CheckId>();
    return std::optional<CheckId>(alike.Int(0, 0));
}

Result<bool> PgStore::ClaimSearch(const Text& segment, std::string_view engine, std::string_view engineHost,
                                  std::int64_t leaseMs) {
    if (!Connected()) return Unavailable(Shown());
    const std::string host = EngineOf(engineHost);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const Rows claimed = connection_->Exec(
            "INSERT INTO searches_in_flight (engine, host, text, owner, until) "
            "VALUES ($1, $2, $3, $4, now() + $5 * interval '1 millisecond') "
            "ON CONFLICT (engine, host, text) DO UPDATE SET owner = excluded.owner, until = excluded.until "
            "WHERE searches_in_flight.owner = excluded.owner OR searches_in_flight.until < now() RETURNING 1",
            Params().Str(engine).Str(host).Bytes(segment.View()).Str(owner_).Int(leaseMs));
        if (!claimed.Ok()) return Failure(claimed, ErrorKind::Unavailable);
        if (claimed.Count() == 1) return true;
        // A process of this machine that died holding it holds nothing: its
        // claim goes now, not when its lease runs out.
        const Rows holder =
            connection_->Exec("SELECT owner FROM searches_in_flight WHERE engine = $1 AND host = $2 AND text = $3",
                              Params().Str(engine).Str(host).Bytes(segment.View()));
        if (!holder.Ok()) return Failure(holder, ErrorKind::Unavailable);
        if (holder.Count() == 0) continue;
        const std::string owner = holder.String(0, 0);
        const std::string here = options_.me.host + "/";
        if (!owner.starts_with(here) || platform::IsProcessRunning(owner.substr(here.size()))) return false;
        const Rows freed = connection_->Exec(
            "DELETE FROM searches_in_flight WHERE engine = $1 AND host = $2 AND text = $3 AND owner = $4",
            Params().Str(engine).Str(host).Bytes(segment.View()).Str(owner));
        if (!freed.Ok()) return Failure(freed, ErrorKind::Unavailable);
    }
    return false;
}

Result<void> PgStore::ReleaseSearch(const Text& segment, std::string_view engine, std::string_view engineHost) {
    if (!Connected()) return Unavailable(Shown());
    const Rows released = connection_->Exec(
        "DELETE FROM searches_in_flight WHERE engine = $1 AND host = $2 AND text = $3 AND owner = $4",
        Params().Str(engine).Str(EngineOf(engineHost)).Bytes(segment.View()).Str(owner_));
    if (!released.Ok()) return Failure(released, ErrorKind::NotSaved);
    return {};
}

Result<std::vector<JobId>> PgStore::Enqueue(const std::vector<NewJob>& jobs) {
    if (!Connected()) return Unavailable(Shown());
    Transaction transaction(*connection_);
    if (!transaction.Begun().Ok()) return Failure(transaction.Begun(), ErrorKind::NotSaved);
    std::vector<JobId> ids;
    const std::string by = options_.me.user + "@" + options_.me.host;
    for (const NewJob& job : jobs) {
        const Rows inserted = connection_->Exec(
            "INSERT INTO queue (name, source, article, queued_by) VALUES ($1, $2, $3, $4) RETURNING id",
            Params().Str(job.name).Str(job.source).Str(job.article).Str(by));
        if (!inserted.Ok()) return Failure(inserted, ErrorKind::NotSaved);
        ids.push_back(inserted.Int(0, 0));
    }
    // Delivered at the commit to the workers waiting for work.
    if (const Rows told = connection_->ExecScript("NOTIFY tallowin_queue"); !told.Ok()) {
        return Failure(told, ErrorKind::NotSaved);
    }
    if (const Rows committed = transaction.Commit(); !committed.Ok()) return Failure(committed, ErrorKind::NotSaved);
    return ids;
}

Result<std::optional<Job>> PgStore::ClaimJob(std::int64_t leaseMs) {
    if (!Connected()) return Unavailable(Shown());
    for (;;) {
        // A row another worker is claiming right now is skipped, not waited
        // for: each claim gets a row of its own or none.
        const Rows claimed = connection_->Exec(
            "UPDATE queue SET state = 'running', worker = $1, lease_until = now() + $2 * interval '1 millisecond', "
            "attempts = attempts + 1 WHERE id = (SELECT id FROM queue WHERE state = 'waiting' "
            "OR (state = 'running' AND lease_until < now()) ORDER BY id LIMIT 1 FOR UPDATE SKIP LOCKED) "
            "RETURNING id, name, source, article, check_id, attempts",
            Params().Str(worker_).Int(leaseMs));
        if (!claimed.Ok()) return Failure(claimed, ErrorKind::Unavailable);
        const std::optional<JobId> doing =
            claimed.Count() == 1 ? std::optional<JobId>(claimed.Int(0, 0)) : std::nullopt;
        const Rows seen = connection_->Exec(
            "INSERT INTO workers (name, seen_at, doing) VALUES ($1, now(), $2) "
            "ON CONFLICT (name) DO UPDATE SET seen_at = now(), doing = excluded.doing",
            doing ? Params().Str(worker_).Int(*doing) : Params().Str(worker_).Int(0));
        if (!seen.Ok()) return Failure(seen, ErrorKind::NotSaved);
        if (!doing) return std::optional<Job>();
        Job job;
        job.id = *doing;
        job.name = claimed.String(0, 1);
        job.source = claimed.String(0, 2);
        job.article = claimed.String(0, 3);
        if (!claimed.Null(0, 4)) job.check = claimed.Int(0, 4);
        job.attempts = static_cast<int>(claimed.Int(0, 5));
        if (job.attempts <= kMostAttempts) return std::optional<Job>(std::move(job));
        const Result<bool> ended =
            EndJob(job.id, JobState::Failed, "given up after " + std::to_string(kMostAttempts) + " workers ended on it");
        if (!ended) return ended.Error();
    }
}

Result<bool> PgStore::RenewJob(JobId job, std::int64_t leaseMs) {
    if (!Connected()) return Unavailable(Shown());
    const Rows renewed = connection_->Exec(
        "WITH renewed AS (UPDATE queue SET lease_until = now() + $3 * interval '1 millisecond' "
        "WHERE id = $1 AND worker = $2 AND state = 'running' RETURNING id), "
        "seen AS (UPDATE workers SET seen_at = now() WHERE name = $2) SELECT count(*) FROM renewed",
        Params().Int(job).Str(worker_).Int(leaseMs));
    if (!renewed.Ok()) return Failure(renewed, ErrorKind::NotSaved);
    return renewed.Int(0, 0) == 1;
}

Result<void> PgStore::AttachCheck(JobId job, CheckId check) {
    if (!Connected()) return Unavailable(Shown());
    const Rows attached = connection_->Exec("UPDATE queue SET check_id = $3 WHERE id = $1 AND worker = $2",
                                            Params().Int(job).Str(worker_).Int(check));
    if (!attached.Ok()) return Failure(attached, ErrorKind::NotSaved);
    return {};
}

Result<void> PgStore::ReleaseJob(JobId job) {
    if (!Connected()) return Unavailable(Shown());
    const Rows released = connection_->Exec(
        "UPDATE queue SET state = 'waiting', worker = '', lease_until = NULL, attempts = greatest(attempts - 1, 0) "
        "WHERE id = $1 AND worker = $2 AND state = 'running'",
        Params().Int(job).Str(worker_));
    if (!released.Ok()) return Failure(released, ErrorKind::NotSaved);
    return {};
}

Result<bool> PgStore::EndJob(JobId job, JobState state, const std::string& reason) {
    if (!Connected()) return Unavailable(Shown());
    const Rows ended = connection_->Exec(
        "UPDATE queue SET state = $3, reason = $4, ended_at = now(), lease_until = NULL "
        "WHERE id = $1 AND worker = $2 AND state = 'running'",
        Params().Int(job).Str(worker_).Str(JobStateName(state)).Str(reason));
    if (!ended.Ok()) return Failure(ended, ErrorKind::NotSaved);
    (void)connection_->Exec("UPDATE workers SET seen_at = now(), doing = NULL WHERE name = $1", Params().Str(worker_));
    return ended.Affected() == 1;
}

Result<QueueStatus> PgStore::Status() {
    if (!Connected()) return Unavailable(Shown());
    QueueStatus status;
    // A lease run out is an article waiting for the next worker.
    const Rows counts = connection_->Exec(
        "SELECT CASE WHEN state = 'running' AND lease_until < now() THEN 'waiting' ELSE state END, count(*) "
        "FROM queue GROUP BY 1");
    if (!counts.Ok()) return Failure(counts, ErrorKind::Unavailable);
    for (int row = 0; row < counts.Count(); ++row) {
        const int count = static_cast<int>(counts.Int(row, 1));
        switch (JobStateOf(counts.Bytes(row, 0))) {
            case JobState::Waiting: status.waiting += count; break;
            case JobState::Running: status.running += count; break;
            case JobState::Done: status.done += count; break;
            case JobState::Failed: status.failed += count; break;
        }
    }
    const Rows workers = connection_->Exec(
        "SELECT name, extract(epoch FROM now() - seen_at)::bigint, doing FROM workers "
        "WHERE seen_at > now() - interval '1 day' ORDER BY seen_at DESC, name");
    if (!workers.Ok()) return Failure(workers, ErrorKind::Unavailable);
    for (int row = 0; row < workers.Count(); ++row) {
        WorkerSeen seen{workers.String(row, 0), workers.Int(row, 1), std::nullopt};
        if (!workers.Null(row, 2) && workers.Int(row, 2) != 0) seen.doing = workers.Int(row, 2);
        status.workers.push_back(std::move(seen));
    }
    return status;
}

Result<std::vector<EndedJob>> PgStore::EndedJobs() {
    if (!Connected()) return Unavailable(Shown());
    const Rows ended = connection_->Exec(
        "SELECT id, name, state, check_id, reason FROM queue WHERE state IN ('done', 'failed') ORDER BY id");
    if (!ended.Ok()) return Failure(ended, ErrorKind::Unavailable);
    std::vector<EndedJob> jobs;
    for (int row = 0; row < ended.Count(); ++row) {
        EndedJob job{ended.Int(row, 0), ended.String(row, 1), JobStateOf(ended.Bytes(row, 2)), std::nullopt,
                     ended.String(row, 4)};
        if (!ended.Null(row, 3)) job.check = ended.Int(row, 3);
        jobs.push_back(std::move(job));
    }
    return jobs;
}

Result<bool> PgStore::WaitForWork(int timeoutMs) {
    if (!Connected()) return Unavailable(Shown());
    return connection_->WaitForNotification("tallowin_queue", timeoutMs);
}

}  // namespace tallowin::history
