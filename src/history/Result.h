// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a store operation gives: its value, or the error that kept it from one.
// Every operation returns one, so an error travels with the call that met it
// and never waits in the store for someone to ask.

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace tallowin::history {

enum class ErrorKind {
    None,
    // The file was damaged or not a database: it was set aside and a new one
    // started. Opening still gives a store; this is a notice for the user.
    Damaged,
    // Written by a newer version of the program: left untouched, no store.
    NewerVersion,
    // The store could not be opened or read (a folder that cannot be written, ...).
    Unavailable,
    // A write failed (disk full, file not writable, damage found while
    // working): the run goes on, the history is not being saved.
    NotSaved,
    // No such check.
    NotFound,
    // The server refused this user (a password, its access rules, no such
    // database) or the address is not one: no store.
    Refused,
    // Another user's check, which this one may not delete.
    NotAllowed,
    // The connection to the server was lost: what was written is kept in this
    // process and written once the server answers again; the run goes on.
    Deferred,
};

struct StoreError {
    ErrorKind kind = ErrorKind::None;
    std::string message;  // for the user, in Chinese (UTF-8)
    std::string detail;   // the store's own words and its paths, for logs
    explicit operator bool() const { return kind != ErrorKind::None; }
};

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(StoreError error) : state_(std::in_place_index<1>, std::move(error)) {
        assert(std::get<1>(state_).kind != ErrorKind::None);
    }

    bool Ok() const { return state_.index() == 0; }
    explicit operator bool() const { return Ok(); }
    T& operator*() & { return std::get<0>(state_); }
    const T& operator*() const& { return std::get<0>(state_); }
    T&& operator*() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &std::get<0>(state_); }
    const T* operator->() const { return &std::get<0>(state_); }
    // Kind None when there is a value.
    const StoreError& Error() const {
        static const StoreError none;
        return Ok() ? none : std::get<1>(state_);
    }

private:
    std::variant<T, StoreError> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(StoreError error) : error_(std::move(error)) { assert(error_.kind != ErrorKind::None); }

    bool Ok() const { return !error_; }
    explicit operator bool() const { return Ok(); }
    const StoreError& Error() const { return error_; }

private:
    StoreError error_;
};

}  // namespace tallowin::history
