// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/AddressPolicy.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cstring>

namespace tallowin::support {
namespace {

// The socket address of a literal, as a connection would see it.
sockaddr_storage Address(const char* literal, int port) {
    sockaddr_storage storage{};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (::inet_pton(AF_INET, literal, &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<std::uint16_t>(port));
    } else {
        EXPECT_EQ(::inet_pton(AF_INET6, literal, &v6->sin6_addr), 1) << literal;
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<std::uint16_t>(port));
    }
    return storage;
}

// The fixed port 80 is the same for every row, so the rows differ only in the address that
// IsPrivateAddress is given.
bool Private(const char* literal) {
    const sockaddr_storage a = Address(literal, 80);
    return IsPrivateAddress(reinterpret_cast<const sockaddr*>(&a));
}

TEST(AddressPolicy, PrivateAddressesInEveryForm) {
    const struct {
        const char* address;
        bool isPrivate;
    } rows[] = {
        {"127.0.0.1", true},       {"127.255.255.254", true}, {"10.1.2.3", true},
        {"172.16.0.1", true},      {"172.31.255.255", true},  {"172.32.0.1", false},
        {"192.168.1.1", true},     {"169.254.169.254", true}, {"100.64.0.1", true},
        {"100.127.255.255", true}, {"100.128.0.1", false},    {"0.0.0.0", true},
        {"224.0.0.251", true},     {"255.255.255.255", true}, {"8.8.8.8", false},
        {"220.181.38.148", false}, {"::", true},              {"::1", true},
        {"fe80::1", true},         {"fc00::1", true},         {"fd12:3456::1", true},
        {"fec0::1", true},         {"ff02::1", true},         {"2400:da00::6666", false},
        // IPv4 inside IPv6: mapped, compatible, NAT64, 6to4
        {"::ffff:127.0.0.1", true}, {"::ffff:169.254.169.254", true}, {"::ffff:8.8.8.8", false},
        {"::127.0.0.1", true},      {"::10.0.0.1", true},             {"64:ff9b::a9fe:a9fe", true},
        {"64:ff9b::808:808", false}, {"2002:c0a8:101::1", true},      {"2002:808:808::1", false},
    };
    // The literal streamed after the check names the row that failed.
    for (const auto& row : rows) EXPECT_EQ(Private(row.address), row.isPrivate) << row.address;
}

// ParseDestination gives nullopt for text it refuses. A default port of 0 means the text must
// carry its own port. A bracketed IPv6 literal takes the port after the bracket, while a bare
// "::1" takes the default. Ports 0 and 65536, trailing characters after the port, an unclosed
// bracket, a scheme, a path, and brackets around a name that is not IPv6 are all refused.
TEST(AddressPolicy, DestinationsNameHostAndPort) {
    const struct {
        const char* text;
        int defaultPort;
        std::optional<Destination> parsed;
    } rows[] = {
        {"127.0.0.1:8080", 0, Destination{"127.0.0.1", 8080}},
        {"localhost:18082", 0, Destination{"localhost", 18082}},
        {"[::1]:443", 0, Destination{"::1", 443}},
        {"www.baidu.com", 443, Destination{"www.baidu.com", 443}},
        {"::1", 443, Destination{"::1", 443}},
        {"127.0.0.1", 0, std::nullopt},  // a port is required
        {":80", 0, std::nullopt},
        {"h:0", 0, std::nullopt},
        {"h:65536", 0, std::nullopt},
        {"h:80x", 0, std::nullopt},
        {"[::1", 0, std::nullopt},
        {"http://h:80", 0, std::nullopt},  // a URL, not a host
        {"h/admin:80", 0, std::nullopt},
        {"[h]:80", 0, std::nullopt},
    };
    for (const auto& row : rows) EXPECT_EQ(ParseDestination(row.text, row.defaultPort), row.parsed) << row.text;
}

TEST(AddressPolicy, OnlyTheNamedPortOfAPrivateAddressIsAllowed) {
    AddressPolicy policy;
    policy.Allow({"127.0.0.1", 18443});
    policy.Allow({"www.example.net.localhost", 18082});  // every loopback address
    const struct {
        const char* address;
        int port;
        bool allowed;
    } rows[] = {
        {"127.0.0.1", 18443, true},  {"127.0.0.1", 18444, false}, {"127.0.0.2", 18443, false},
        {"::ffff:127.0.0.1", 18443, true}, {"127.0.0.1", 18082, true}, {"::1", 18082, true},
        {"::1", 18443, false},        {"10.0.0.1", 18443, false},  {"8.8.8.8", 25, true},
    };
    for (const auto& row : rows) {
        const sockaddr_storage a = Address(row.address, row.port);
        EXPECT_EQ(policy.Allows(reinterpret_cast<const sockaddr*>(&a)), row.allowed)
            << row.address << " port " << row.port;
    }
    // A host is allowed when all it stands for is.
    EXPECT_TRUE(policy.AllowsHost("127.0.0.1", 18443));
    // A subdomain of localhost stands for loopback addresses, and every one of them is allowed on
    // 18082, so the host is allowed.
    EXPECT_TRUE(policy.AllowsHost("a.localhost", 18082));
    EXPECT_FALSE(policy.AllowsHost("localhost", 18443));  // ::1 is not allowed there
    EXPECT_FALSE(policy.AllowsHost("169.254.169.254", 80));
    EXPECT_FALSE(policy.AllowsHost("2130706433", 18444));  // 127.0.0.1 spelled as a number
    // A name that resolves to nothing is refused rather than allowed.
    EXPECT_FALSE(policy.AllowsHost("no-such-host.invalid", 80));
    // An empty policy refuses even loopback, because a private address needs an explicit
    // allowance.
    EXPECT_FALSE(AddressPolicy().AllowsHost("127.0.0.1", 18443));
}

}  // namespace
}  // namespace tallowin::support
