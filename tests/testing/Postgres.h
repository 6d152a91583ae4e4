// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A PostgreSQL 15 server of the test binary's own (tests/testing/pg_test_server.py):
// started on first use, once per binary, in a temporary folder, on a Unix
// socket there and a free port of 127.0.0.1; stopped and removed when the
// binary ends (or dies: the end of its input stops the script's server).

#include <libpq-fe.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace tallowin::test_servers {

class Postgres {
public:
    // The server shared by the tests of this binary.
    static Postgres& Shared() {
        static Postgres server;
        return server;
    }
    // A server of its own; `durable` keeps fsync on, as a real one runs (benchmarks).
    explicit Postgres(bool durable = false) {
        int toChild[2];
        int fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(toChild[0], STDIN_FILENO);
            dup2(fromChild[1], STDOUT_FILENO);
            for (const int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) close(fd);
            execlp("python3", "python3", TALLOWIN_SOURCE_DIR "/tests/testing/pg_test_server.py",
                   durable ? "--durable" : static_cast<char*>(nullptr), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        in_ = fdopen(toChild[1], "w");
        out_ = fdopen(fromChild[0], "r");
        std::map<std::string, std::string> fields;
        std::string line = ReadLine();
        for (std::size_t at = 0; at < line.size();) {
            const std::size_t end = std::min(line.find(' ', at), line.size());
            const std::string field = line.substr(at, end - at);
            const std::size_t equals = field.find('=');
            if (equals != std::string::npos) fields[field.substr(0, equals)] = field.substr(equals + 1);
            at = end + 1;
        }
        port_ = std::atoi(fields["port"].c_str());
        socket_ = fields["socket"];
        password_ = fields["password"];
    }

    bool Started() const { return port_ > 0; }
    int Port() const { return port_; }
    const std::string& Socket() const { return socket_; }
    const std::string& Password() const { return password_; }

    // A new empty database, its name.
    std::string NewDatabase() {
        std::string name = "t" + std::to_string(++databases_);
        Run("CREATE DATABASE " + name);
        return name;
    }
    // The address of `database` over the socket (no password needed).
    std::string Url(const std::string& database) const {
        return "postgresql://tallowin@/" + database + "?host=" + socket_ + "&port=" + std::to_string(port_);
    }
    // Over TCP, where the server asks for the password.
    std::string TcpUrl(const std::string& database, const std::string& password) const {
        return "postgresql://tallowin:" + password + "@127.0.0.1:" + std::to_string(port_) + "/" + database;
    }
    // Runs one statement as the superuser in `database`; its error, or empty.
    std::string Run(const std::string& sql, const std::string& database = "postgres") const {
        PGconn* connection = PQconnectdb(Url(database).c_str());
        std::string error;
        if (PQstatus(connection) != CONNECTION_OK) {
            error = PQerrorMessage(connection);
        } else {
            PGresult* result = PQexec(connection, sql.c_str());
            const ExecStatusType status = PQresultStatus(result);
            if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) error = PQresultErrorMessage(result);
            PQclear(result);
        }
        PQfinish(connection);
        return error;
    }
    // The first column of the first row of a query, as text ("" when none).
    std::string Value(const std::string& sql, const std::string& database) const {
        PGconn* connection = PQconnectdb(Url(database).c_str());
        std::string value;
        PGresult* result = PQexec(connection, sql.c_str());
        if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0) value = PQgetvalue(result, 0, 0);
        PQclear(result);
        PQfinish(connection);
        return value;
    }

    // Stops the server (its data kept) or starts it again on the same port.
    bool Stop() { return Command("stop"); }
    bool Start() { return Command("start"); }

    ~Postgres() {
        if (in_ != nullptr) std::fclose(in_);
        if (out_ != nullptr) std::fclose(out_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    Postgres(const Postgres&) = delete;
    Postgres& operator=(const Postgres&) = delete;

private:
    std::string ReadLine() {
        std::string line;
        int c = 0;
        while (out_ != nullptr && (c = std::fgetc(out_)) != EOF && c != '\n') line += static_cast<char>(c);
        return line;
    }

    bool Command(const char* command) {
        if (in_ == nullptr) return false;
        std::fprintf(in_, "%s\n", command);
        std::fflush(in_);
        return ReadLine() == "ok";
    }

    pid_t pid_ = -1;
    FILE* in_ = nullptr;
    FILE* out_ = nullptr;
    int port_ = 0;
    std::string socket_;
    std::string password_;
    int databases_ = 0;
};

}  // namespace tallowin::test_servers
