// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One HTTP exchange as three nested handles: the internet handle (agent and
// proxy), the connection (host and port) and the request (verb, path, flags).
// Each is opened from its parent and must be closed before it; destroying the
// objects newest first does exactly that. Backed by libcurl's easy interface.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "common/Text.h"

namespace tallowin::platform {

using common::Bytes;
using common::Text;

// Request flags, with the values callers of the request operation know them by.
enum RequestFlag : std::uint32_t {
    kFlagReload = 0x80000000,                // never answered from a cache
    kFlagNeedFile = 0x00000010,              // nothing to do: bodies are kept in memory
    kFlagNoCookies = 0x00080000,             // the process-wide cookie store stays out
    kFlagNoAutoRedirect = 0x00200000,        // the redirect response itself is returned
    kFlagSecure = 0x00800000,                // TLS, verified against the system store
    kFlagIgnoreRedirectToHttps = 0x00004000  // HTTP to HTTPS redirects are followed too
};

class InternetSession {
public:
    // proxyList: empty for a direct connection, "http=" + P for HTTP traffic only, or P
    // ("host:port") for everything. Null when the handle cannot be opened.
    static std::unique_ptr<InternetSession> Open(const Text& agent, const Text& proxyList);
    ~InternetSession();
    InternetSession(const InternetSession&) = delete;
    InternetSession& operator=(const InternetSession&) = delete;

    const Text& Agent() const { return agent_; }
    // The proxy for a URL of the given kind; empty for a direct connection.
    Text ProxyFor(bool secure) const;

private:
    InternetSession(Text agent, Text proxyList);
    Text agent_;
    Text proxyList_;
};

class InternetConnection {
public:
    // Null for an empty host or a port outside 0..65535.
    static std::unique_ptr<InternetConnection> Open(const InternetSession& session,
                                                    const Text& host, int port);
    ~InternetConnection();
    InternetConnection(const InternetConnection&) = delete;
    InternetConnection& operator=(const InternetConnection&) = delete;

    const InternetSession& Session() const { return session_; }
    const Text& Host() const { return host_; }
    int Port() const { return port_; }

private:
    InternetConnection(const InternetSession& session, Text host, int port);
    const InternetSession& session_;
    Text host_;
    int port_;
};

class InternetRequest {
public:
    // Null when the request cannot be prepared (for instance a path the URL parser rejects).
    static std::unique_ptr<InternetRequest> Open(const InternetConnection& connection,
                                                 const Text& verb, const Text& path,
                                                 std::uint32_t flags);
    ~InternetRequest();
    InternetRequest(const InternetRequest&) = delete;
    InternetRequest& operator=(const InternetRequest&) = delete;

    // Sends exactly the given header block ("\r\n"-separated lines; the platform adds only
    // Host, the agent and Content-Length) and the body, and appends the response body to
    // `body` piece by piece as it arrives. False when the exchange did not end cleanly
    // (no answer, a dropped connection, a body short of its announced length): the
    // header block is then empty and what arrived of the body is not the answer. A
    // redirect from an https address to an http one is such a failure too.
    bool Send(const Text& headers, const Bytes* requestBody, Bytes& body);
    // A body of more than maxBytes, or an exchange of more than `total`, fails
    // the request where it stands (0: no such limit). For answers from a
    // stranger: neither memory nor the caller's time runs out.
    void SetLimits(std::size_t maxBytes, std::chrono::milliseconds total);
    // Whether the last Send failed because the body grew past maxBytes; its
    // headers are then kept.
    bool OverLimit() const { return overLimit_; }

    // Status line and header lines of the final response, each ended by "\r\n", when the
    // block and a terminating zero fit in bufferLength bytes; otherwise bufferLength spaces.
    Text RawHeaders(int bufferLength) const;

private:
    InternetRequest(const InternetConnection& connection, void* curl, std::uint32_t flags,
                    Text verb);
    // Kept with the request as the handle hierarchy has them; not read yet.
    [[maybe_unused]] const InternetConnection& connection_;
    void* curl_;
    [[maybe_unused]] std::uint32_t flags_;
    Text verb_;
    std::string rawHeaders_;
    std::size_t maxBytes_ = 0;
    bool overLimit_ = false;
};

// How long a request waits to connect, and how long a transfer may go without
// receiving anything before it fails.
struct Timeouts {
    std::chrono::milliseconds connect = std::chrono::seconds(60);
    std::chrono::seconds receive = std::chrono::seconds(30);
};
// Test seam: other limits, so a test of a silent server takes a second, not a
// minute. A default-constructed record restores the product's limits.
void SetTimeoutsForTests(const Timeouts& timeouts);

// Test seam: the certificate authorities (PEM text) trusted in place of the system
// store; empty: the system store again.
void SetCertificateAuthoritiesForTests(std::string pem);

}  // namespace tallowin::platform
