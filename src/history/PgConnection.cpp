// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/PgConnection.h"

#include "history/PgStore.h"

#include <endian.h>
#include <libpq-fe.h>
#include <poll.h>

#include <array>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace tallowin::history {
namespace pg {

namespace {

// The types of the parameters, by their fixed numbers in the server's catalogue.
constexpr unsigned kBool = 16;
constexpr unsigned kBytea = 17;
constexpr unsigned kInt8 = 20;
constexpr unsigned kText = 25;
constexpr unsigned kByteaArray = 1001;
constexpr unsigned kInt8Array = 1016;
constexpr int kBinary = 1;

void AppendBigEndian32(std::string& out, std::uint32_t value) {
    const std::uint32_t big = htobe32(value);
    out.append(reinterpret_cast<const char*>(&big), sizeof big);
}

// libpq's messages end in a line break and may hold several lines (one per address tried).
std::string OneLine(std::string_view message) {
    std::string line;
    for (const char c : message) {
        const bool blank = c == '\n' || c == '\t' || c == ' ';
        if (blank && (line.empty() || line.back() == ' ')) continue;
        line += blank ? ' ' : c;
    }
    if (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

// The password a connection string carries, if it parses.
std::optional<std::string> PasswordIn(const std::string& url) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(url.c_str(), &error);
    PQfreemem(error);
    if (options == nullptr) return std::nullopt;
    std::string password;
    for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
        if (std::strcmp(o->keyword, "password") == 0 && o->val != nullptr) password = o->val;
    }
    PQconninfoFree(options);
    return password;
}

// `text` with every occurrence of `secret` hidden.
std::string Scrubbed(std::string text, const std::string& secret) {
    if (secret.empty()) return text;
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
        text.replace(at, secret.size(), "***");
    }
    return text;
}

// What we ask of every connection; what the address says comes after the
// first group and wins, the encoding comes last and always holds.
struct ConnectWords {
    std::vector<const char*> keys;
    std::vector<const char*> values;
};

ConnectWords WordsFor(const std::string& url) {
    ConnectWords words;
    const auto add = [&](const char* key, const char* value) {
        words.keys.push_back(key);
        words.values.push_back(value);
    };
    add("connect_timeout", "5");
    add("keepalives", "1");
    add("keepalives_idle", "15");
    add("keepalives_interval", "5");
    add("keepalives_count", "3");
    add("application_name", "tallowin");
    add("dbname", url.c_str());
    add("client_encoding", "UTF8");
    add(nullptr, nullptr);
    return words;
}

}  // namespace

Params& Params::Add(unsigned type, std::string value, int format) {
    values_.push_back(std::move(value));
    types_.push_back(type);
    pointers_.push_back(values_.back().data());
    lengths_.push_back(static_cast<int>(values_.back().size()));
    formats_.push_back(format);
    return *this;
}

Params& Params::Int(std::int64_t value) {
    const std::uint64_t big = htobe64(static_cast<std::uint64_t>(value));
    return Add(kInt8, std::string(reinterpret_cast<const char*>(&big), sizeof big), kBinary);
}

Params& Params::Bool(bool value) { return Add(kBool, std::string(1, value ? '\1' : '\0'), kBinary); }

Params& Params::Str(std::string_view value) { return Add(kText, std::string(value), kBinary); }

Params& Params::Bytes(std::string_view value) { return Add(kBytea, std::string(value), kBinary); }

Params& Params::Array(unsigned arrayType, unsigned elementType, const std::vector<std::string>& elements) {
    // The server's binary array: dimensions, a null flag, the element type,
    // each dimension's size and lower bound, then each element's length and bytes.
    std::string array;
    AppendBigEndian32(array, elements.empty() ? 0 : 1);
    AppendBigEndian32(array, 0);
    AppendBigEndian32(array, elementType);
    if (!elements.empty()) {
        AppendBigEndian32(array, static_cast<std::uint32_t>(elements.size()));
        AppendBigEndian32(array, 1);
    }
    for (const std::string& element : elements) {
        AppendBigEndian32(array, static_cast<std::uint32_t>(element.size()));
        array += element;
    }
    return Add(arrayType, std::move(array), kBinary);
}

Params& Params::BytesArray(const std::vector<common::Text>& values) {
    std::vector<std::string> elements;
    elements.reserve(values.size());
    for (const common::Text& value : values) elements.push_back(value.Bytes());
    return Array(kByteaArray, kBytea, elements);
}

Params& Params::IntArray(const std::vector<std::int64_t>& values) {
    std::vector<std::string> elements;
    elements.reserve(values.size());
    for (const std::int64_t value : values) {
        const std::uint64_t big = htobe64(static_cast<std::uint64_t>(value));
        elements.emplace_back(reinterpret_cast<const char*>(&big), sizeof big);
    }
    return Array(kInt8Array, kInt8, elements);
}

void Rows::Clear::operator()(pg_result* result) const { PQclear(result); }

Rows::Rows(pg_result* result, std::string_view error) : result_(result) {
    const ExecStatusType status = result != nullptr ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    ok_ = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (ok_) return;
    if (result != nullptr) {
        const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        if (state != nullptr) state_ = state;
        error_ = OneLine(PQresultErrorMessage(result));
    }
    if (error_.empty()) error_ = OneLine(error);
}

int Rows::Count() const { return result_ ? PQntuples(result_.get()) : 0; }

int Rows::Affected() const {
    const char* tuples = result_ ? PQcmdTuples(result_.get()) : "";
    return tuples[0] == '\0' ? 0 : std::atoi(tuples);
}

bool Rows::Null(int row, int column) const { return PQgetisnull(result_.get(), row, column) != 0; }

std::int64_t Rows::Int(int row, int column) const {
    const char* value = PQgetvalue(result_.get(), row, column);
    switch (PQgetlength(result_.get(), row, column)) {
        case 8: {
            std::uint64_t big = 0;
            std::memcpy(&big, value, sizeof big);
            return static_cast<std::int64_t>(be64toh(big));
        }
        case 4: {
            std::uint32_t big = 0;
            std::memcpy(&big, value, sizeof big);
            return static_cast<std::int32_t>(be32toh(big));
        }
        case 2: {
            std::uint16_t big = 0;
            std::memcpy(&big, value, sizeof big);
            return static_cast<std::int16_t>(be16toh(big));
        }
        default: return 0;
    }
}

bool Rows::Bool(int row, int column) const {
    return PQgetlength(result_.get(), row, column) == 1 && PQgetvalue(result_.get(), row, column)[0] != 0;
}

std::string_view Rows::Bytes(int row, int column) const {
    return {PQgetvalue(result_.get(), row, column), static_cast<std::size_t>(PQgetlength(result_.get(), row, column))};
}

std::unique_ptr<Connection> Connection::Open(const std::string& url, ConnectFailure& failure, std::string& error) {
    failure = ConnectFailure::None;
    const std::optional<std::string> password = PasswordIn(url);
    if (!password) {
        failure = ConnectFailure::Refused;
        error = "not a PostgreSQL connection string";
        return nullptr;
    }
    const ConnectWords words = WordsFor(url);
    PGconn* connection = PQconnectdbParams(words.keys.data(), words.values.data(), 1);
    if (connection != nullptr && PQstatus(connection) == CONNECTION_OK) {
        return std::unique_ptr<Connection>(new Connection(connection));
    }
    error = Scrubbed(OneLine(connection != nullptr ? PQerrorMessage(connection) : "out of memory"), *password);
    PQfinish(connection);
    // A server that answers and turned us away is told apart from one that is not there.
    const PGPing ping = PQpingParams(words.keys.data(), words.values.data(), 1);
    failure = ping == PQPING_NO_RESPONSE ? ConnectFailure::NoAnswer : ConnectFailure::Refused;
    return nullptr;
}

Connection::~Connection() { PQfinish(connection_); }

Rows Connection::Exec(const char* sql, const Params& params) {
    PGresult* result = PQexecParams(connection_, sql, params.Count(), params.Types(), params.Values(),
                                    params.Lengths(), params.Formats(), kBinary);
    return Rows(result, PQerrorMessage(connection_));
}

Rows Connection::ExecScript(const char* sql) { return Rows(PQexec(connection_, sql), PQerrorMessage(connection_)); }

bool Connection::Lost() const { return PQstatus(connection_) != CONNECTION_OK; }

bool Connection::Reset() {
    PQreset(connection_);
    listening_ = false;
    return !Lost();
}

bool Connection::WaitForNotification(const char* channel, int timeoutMs) {
    if (!listening_) {
        const std::string listen = std::string("LISTEN ") + channel;
        if (!ExecScript(listen.c_str()).Ok()) return false;
        listening_ = true;
    }
    const auto take = [this] {
        bool got = false;
        PQconsumeInput(connection_);
        while (PGnotify* notice = PQnotifies(connection_)) {
            got = true;
            PQfreemem(notice);
        }
        return got;
    };
    if (take()) return true;
    pollfd socket{PQsocket(connection_), POLLIN, 0};
    if (socket.fd < 0 || ::poll(&socket, 1, timeoutMs) <= 0) return false;
    return take();
}

}  // namespace pg

std::string MaskedUrl(std::string_view url) {
    std::string shown(url);
    // postgresql://user:password@host/...: the userinfo ends at the last '@' before the path.
    const std::size_t scheme = shown.find("://");
    if (scheme != std::string::npos) {
        const std::size_t begin = scheme + 3;
        const std::size_t end = std::min(shown.find_first_of("/?", begin), shown.size());
        const std::size_t at = shown.rfind('@', end == 0 ? 0 : end - 1);
        if (at != std::string::npos && at >= begin) {
            const std::size_t colon = shown.find(':', begin);
            if (colon != std::string::npos && colon < at) shown.replace(colon + 1, at - colon - 1, "***");
        }
    }
    // password=... as a query parameter or a key=value word, quoted or not.
    for (std::size_t at = shown.find("password"); at != std::string::npos; at = shown.find("password", at + 8)) {
        const bool wordStart = at == 0 || shown[at - 1] == '?' || shown[at - 1] == '&' || shown[at - 1] == ' ' ||
                               shown[at - 1] == '\t';
        std::size_t value = at + 8;
        while (value < shown.size() && shown[value] == ' ') ++value;
        if (!wordStart || value >= shown.size() || shown[value] != '=') continue;
        ++value;
        while (value < shown.size() && shown[value] == ' ') ++value;
        std::size_t end = value;
        if (end < shown.size() && shown[end] == '\'') {
            for (++end; end < shown.size() && shown[end] != '\''; ++end) {
                if (shown[end] == '\\') ++end;
            }
            end = std::min(end + 1, shown.size());
        } else {
            while (end < shown.size() && shown[end] != ' ' && shown[end] != '&' && shown[end] != '\t') ++end;
        }
        shown.replace(value, end - value, "***");
    }
    return shown;
}

}  // namespace tallowin::history
