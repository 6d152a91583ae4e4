// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One libpq connection, its statements' parameters and their rows, owned by
// RAII. Parameters go typed (bytes as bytea in binary), rows come back in
// binary, so no text of a check is ever escaped or parsed. No SQL of the
// store's lives here.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Text.h"

struct pg_conn;
struct pg_result;

namespace tallowin::history::pg {

class Params {
public:
    Params& Int(std::int64_t value);
    Params& Bool(bool value);
    Params& Str(std::string_view value);
    Params& Bytes(std::string_view value);
    Params& BytesArray(const std::vector<common::Text>& values);
    Params& IntArray(const std::vector<std::int64_t>& values);

    int Count() const { return static_cast<int>(values_.size()); }
    const unsigned* Types() const { return types_.data(); }
    const char* const* Values() const { return pointers_.data(); }
    const int* Lengths() const { return lengths_.data(); }
    const int* Formats() const { return formats_.data(); }

private:
    Params& Add(unsigned type, std::string value, int format);
    // A one-dimensional array of elements already in their binary form.
    Params& Array(unsigned arrayType, unsigned elementType, const std::vector<std::string>& elements);

    std::deque<std::string> values_;  // a deque: the pointers below stay valid as it grows
    std::vector<unsigned> types_;
    std::vector<const char*> pointers_;
    std::vector<int> lengths_;
    std::vector<int> formats_;
};

// What a statement gave: its rows (binary), or why it failed.
class Rows {
public:
    Rows() = default;
    Rows(pg_result* result, std::string_view error);
    bool Ok() const { return ok_; }
    // The SQLSTATE of a failure the server reported; empty otherwise.
    const std::string& State() const { return state_; }
    const std::string& Error() const { return error_; }
    int Count() const;
    int Affected() const;
    bool Null(int row, int column) const;
    std::int64_t Int(int row, int column) const;
    bool Bool(int row, int column) const;
    std::string_view Bytes(int row, int column) const;
    std::string String(int row, int column) const { return std::string(Bytes(row, column)); }

private:
    struct Clear {
        void operator()(pg_result* result) const;
    };
    std::unique_ptr<pg_result, Clear> result_;
    bool ok_ = false;
    std::string state_;
    std::string error_;
};

enum class ConnectFailure { None, NoAnswer, Refused };

class Connection {
public:
    // Connects to `url` (a postgresql:// address or key=value words), asking
    // for UTF-8 and keepalives and a bounded connect time unless it says otherwise.
    static std::unique_ptr<Connection> Open(const std::string& url, ConnectFailure& failure, std::string& error);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Rows Exec(const char* sql, const Params& params = {});
    // Several statements, no parameters (the schema's steps).
    Rows ExecScript(const char* sql);
    bool Lost() const;
    // Connects again with the same words; true once connected.
    bool Reset();
    // Waits up to `timeoutMs` for a notification of `channel` (listened to on first use).
    bool WaitForNotification(const char* channel, int timeoutMs);

private:
    explicit Connection(pg_conn* connection) : connection_(connection) {}
    pg_conn* connection_;
    bool listening_ = false;
};

}  // namespace tallowin::history::pg
