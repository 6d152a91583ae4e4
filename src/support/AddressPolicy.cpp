// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/AddressPolicy.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace tallowin::support {

namespace {

using Bytes16 = std::array<unsigned char, 16>;

// Every endpoint holds 16 bytes, IPv4 as ::ffff:a.b.c.d, so one comparison serves both families.
struct Endpoint {
    Bytes16 address{};
    int port = 0;
};

bool IsPrivateIpv4(std::uint32_t a) {
    const auto in = [a](std::uint32_t network, int bits) {
        return (a >> (32 - bits)) == (network >> (32 - bits));
    };
    return in(0x00000000, 8)      // "this network", 0.0.0.0 reaches this machine
           || in(0x0A000000, 8)   // 10/8
           || in(0x64400000, 10)  // 100.64/10, shared by carriers
           || in(0x7F000000, 8)   // loopback
           || in(0xA9FE0000, 16)  // link-local, where clouds keep their metadata
           || in(0xAC100000, 12)  // 172.16/12
           || in(0xC0A80000, 16)  // 192.168/16
           || in(0xC6120000, 15)  // 198.18/15, test networks
           || in(0xE0000000, 4)   // multicast
           || in(0xF0000000, 4);  // reserved, and the broadcast address
}

// Reads four bytes from `at` as a big-endian IPv4 address.
std::uint32_t Ipv4At(const Bytes16& a, std::size_t at) {
    return (std::uint32_t{a[at]} << 24) | (std::uint32_t{a[at + 1]} << 16) |
           (std::uint32_t{a[at + 2]} << 8) | std::uint32_t{a[at + 3]};
}

bool IsPrivateIpv6(const Bytes16& a) {
    const auto startsWith = [&a](std::initializer_list<unsigned char> prefix) {
        return std::equal(prefix.begin(), prefix.end(), a.begin());
    };
    static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    // ::ffff:a.b.c.d, ::a.b.c.d (the unspecified and loopback addresses among
    // them) and NAT64's 64:ff9b::a.b.c.d all reach the IPv4 address they carry.
    if (std::memcmp(a.data(), kMapped, 12) == 0 || std::all_of(a.begin(), a.begin() + 12, [](unsigned char b) {
            return b == 0;
        }) || startsWith({0x00, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0}))
        return IsPrivateIpv4(Ipv4At(a, 12));
    // A 6to4 address 2002:AABB:CCDD:: carries its IPv4 address in bytes 2 to 5.
    if (startsWith({0x20, 0x02})) return IsPrivateIpv4(Ipv4At(a, 2));  // 6to4
    return (a[0] & 0xFE) == 0xFC                   // unique-local fc00::/7
           || (a[0] == 0xFE && (a[1] & 0xC0) == 0x80)  // link-local fe80::/10
           || (a[0] == 0xFE && (a[1] & 0xC0) == 0xC0)  // site-local fec0::/10
           || a[0] == 0xFF;                            // multicast
}

// The sockaddr is copied into the family's own struct before fields are read; the port is turned
// to host order. Any other family gives nullopt, which IsPrivateAddress counts as private and
// Allows refuses.
std::optional<Endpoint> EndpointOf(const sockaddr* address) {
    Endpoint e;
    if (address == nullptr) return std::nullopt;
    if (address->sa_family == AF_INET) {
        sockaddr_in in{};
        std::memcpy(&in, address, sizeof in);
        e.address[10] = e.address[11] = 0xFF;
        std::memcpy(e.address.data() + 12, &in.sin_addr, 4);
        e.port = ntohs(in.sin_port);
        return e;
    }
    if (address->sa_family == AF_INET6) {
        sockaddr_in6 in{};
        std::memcpy(&in, address, sizeof in);
        std::memcpy(e.address.data(), &in.sin6_addr, 16);
        e.port = ntohs(in.sin6_port);
        return e;
    }
    return std::nullopt;
}

// Lowercases and drops one trailing dot, so "LocalHost." and "a.localhost" both match.
bool IsLocalhostName(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (name.ends_with('.')) name.pop_back();
    return name == "localhost" || name.ends_with(".localhost");
}

// Every address `host` stands for, as the connection would see it.
std::vector<Bytes16> Resolve(const std::string& host) {
    std::vector<Bytes16> addresses;
    if (IsLocalhostName(host)) {
        Bytes16 v4{}, v6{};
        v4[10] = v4[11] = 0xFF;
        v4[12] = 127;
        v4[15] = 1;
        v6[15] = 1;
        return {v4, v6};
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // A failed lookup gives no address, so Allow adds nothing and AllowsHost refuses.
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return addresses;
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        if (const std::optional<Endpoint> e = EndpointOf(a->ai_addr)) addresses.push_back(e->address);
    }
    ::freeaddrinfo(found);
    return addresses;
}

// A name (letters, digits, '-', '_', '.') or an address; never a URL or a
// path, which would resolve to nothing and so allow nothing unsaid.
bool IsHost(std::string_view host, bool ipv6) {
    // The IPv6 set allows hex digits, colons and dots, the dots for a trailing IPv4 part such as
    // ::ffff:10.0.0.1.
    return !host.empty() && std::all_of(host.begin(), host.end(), [ipv6](unsigned char c) {
        return ipv6 ? std::isxdigit(c) != 0 || c == ':' || c == '.'
                    : std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.';
    });
}

}  // namespace

// No endpoint (null or another family) counts as private.
bool IsPrivateAddress(const sockaddr* address) {
    const std::optional<Endpoint> e = EndpointOf(address);
    return !e || IsPrivateIpv6(e->address);
}

// "example.org:8080": first and last colon coincide, so host "example.org", port 8080. "::1": the
// colons differ, so the whole text is the host and defaultPort applies. "[::1]:443": the brackets
// mark the host.
std::optional<Destination> ParseDestination(std::string_view text, int defaultPort) {
    Destination d;
    std::string_view rest;
    bool ipv6 = false;
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        d.host = text.substr(1, close - 1);
        rest = text.substr(close + 1);
        ipv6 = true;
    } else {
        const std::size_t colon = text.rfind(':');
        // Two colons or more without brackets: a bare IPv6 address.
        ipv6 = colon != std::string_view::npos && text.find(':') != colon;
        d.host = text.substr(0, ipv6 ? text.size() : colon);
        // A bracketed host may be followed by anything; the check below refuses what does not
        // start with ':'.
        rest = ipv6 || colon == std::string_view::npos ? std::string_view() : text.substr(colon);
    }
    if (!IsHost(d.host, ipv6)) return std::nullopt;
    // Without a port and with defaultPort 0, the range check below refuses the destination.
    if (rest.empty()) {
        d.port = defaultPort;
    } else {
        if (rest.front() != ':') return std::nullopt;
        rest.remove_prefix(1);
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), d.port);
        // Trailing characters after the digits, as in "80x", make the text unparsed and refused.
        if (error != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
    }
    if (d.port < 1 || d.port > 65535) return std::nullopt;
    return d;
}

AddressPolicy::AddressPolicy(const std::vector<Destination>& allowed) {
    for (const Destination& d : allowed) Allow(d);
}

void AddressPolicy::Allow(const Destination& destination) {
    // Each resolved address is paired with the port; a name that resolves to nothing adds nothing.
    for (const Bytes16& address : Resolve(destination.host)) allowed_.push_back({address, destination.port});
}

bool AddressPolicy::Allows(const sockaddr* address) const {
    const std::optional<Endpoint> e = EndpointOf(address);
    if (!e) return false;
    // A public address passes at any port; a private one only where address and port both match an
    // allowed entry.
    if (!IsPrivateIpv6(e->address)) return true;
    return std::any_of(allowed_.begin(), allowed_.end(), [&e](const Allowed& a) {
        return a.port == e->port && a.address == e->address;
    });
}

bool AddressPolicy::AllowsHost(const std::string& host, int port) const {
    const std::vector<Bytes16> addresses = Resolve(host);
    // Every address must pass, so a name with one private address among public ones is refused.
    return !addresses.empty() && std::all_of(addresses.begin(), addresses.end(), [&](const Bytes16& a) {
        // IPv4 addresses are already mapped, so one IPv6 sockaddr carries both families to Allows.
        sockaddr_in6 in{};
        in.sin6_family = AF_INET6;
        in.sin6_port = htons(static_cast<std::uint16_t>(port));
        std::memcpy(&in.sin6_addr, a.data(), 16);
        return Allows(reinterpret_cast<const sockaddr*>(&in));
    });
}

}  // namespace tallowin::support
