// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a page may lead us. Similar pages are strangers' pages: they name,
// redirect to and load from whatever address they like, and whatever we read
// goes into the reports. None of that may reach the user's own machine or
// network, save the destinations the user names, host and port both.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sockaddr;

namespace tallowin::support {

// An address of this machine or of a local network, or no destination at all:
// loopback, RFC 1918, shared (100.64/10), link-local, unique-local (fc00::/7),
// site-local, multicast, broadcast, unspecified and reserved ranges, and the
// IPv6 forms that carry one of those IPv4 addresses (mapped, compatible,
// NAT64, 6to4). Anything that is not IPv4 or IPv6 counts as private.
bool IsPrivateAddress(const sockaddr* address);

struct Destination {
    std::string host;  // a name, an IPv4 address or an IPv6 address without brackets
    int port = 0;

    bool operator==(const Destination&) const = default;
};

// "HOST:PORT" or "[IPv6]:PORT"; without ":PORT", `defaultPort` when it is not 0.
// nullopt for a host that is no name or address (empty, a URL, a path) or a
// port outside 1..65535.
std::optional<Destination> ParseDestination(std::string_view text, int defaultPort = 0);

class AddressPolicy {
public:
    // Allows each of `allowed` (see Allow): names are resolved now.
    explicit AddressPolicy(const std::vector<Destination>& allowed = {});
    // Lets `destination` through though it is private: an address as it
    // stands; a name with every address it resolves to now, and "localhost"
    // and its subdomains with the loopback addresses, which browsers and curl
    // give them without asking.
    void Allow(const Destination& destination);
    // Public addresses; private ones only at an allowed port.
    bool Allows(const sockaddr* address) const;
    // Whether every address `host` resolves to is allowed at `port`; false
    // when it resolves to none.
    bool AllowsHost(const std::string& host, int port) const;

private:
    struct Allowed {
        std::array<unsigned char, 16> address;  // IPv4 as IPv4-mapped IPv6
        int port;
    };
    std::vector<Allowed> allowed_;
};

}  // namespace tallowin::support
