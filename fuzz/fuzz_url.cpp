// SPDX-License-Identifier: GPL-3.0-or-later
// UrlHost, UrlPort, UrlPath, TextBetween and ParseDestination on any text:
// nothing fails, the host is lower case, an extracted text is part of the text
// it came from, and a destination has a host and a port in range.
// Fields: url, left marker, right marker; flag bits pick the options.
#include "FuzzInput.h"
#include "common/TextOps.h"
#include "http/UrlParsing.h"
#include "support/AddressPolicy.h"

using namespace tallowin;
using common::Text;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::FuzzInput input(data, size, 3);
    const Text& url = input[0];
    const bool ignoreCase = input.Flag(0);
    const int start = input.Flags() >> 4;

    for (const bool mainOnly : {false, true}) {
        for (const bool keepPort : {false, true}) {
            const Text host = http::UrlHost(url, mainOnly, keepPort);
            FUZZ_CHECK(common::ToLower(host) == host);
            http::UrlHost(url, mainOnly, keepPort, input.Flags() % 8);
        }
    }
    http::UrlPort(url);
    const Text path = http::UrlPath(url);
    FUZZ_CHECK(path == "/" || url.Bytes().find(path.Bytes()) != std::string::npos);

    const Text between = http::TextBetween(url, input[1], input[2], start, ignoreCase);
    // Byte for byte: a marker may end inside a two-byte character.
    FUZZ_CHECK(url.Bytes().find(between.Bytes()) != std::string::npos);
    const Text before = http::TextBeforeFirst(url, input[1], start, ignoreCase);
    FUZZ_CHECK(common::Left(url, before.Length()) == before);

    if (const auto destination = support::ParseDestination(url.View(), start)) {
        FUZZ_CHECK(!destination->host.empty() && destination->port >= 1 && destination->port <= 65535);
    }
    return 0;
}
