// SPDX-License-Identifier: GPL-3.0-or-later
// Kept apart from the decoding, so the publishing tool links no HTTP client.
#include "http/FetchUrl.h"
#include "update/Manifest.h"

namespace tallowin::update {

FetchedManifest FetchUpdateManifest(const Text& key, const Text& host, std::string_view publicKeyHex,
                                    const ManifestLimits& limits) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + limits.timeLimit;
    // A server that answers slowly, or without end, holds up the start no
    // longer and takes no more memory than the limits give.
    const auto fetch = [&](const Text& address) {
        http::FetchOptions options;
        options.maxBytes = limits.maxBytes;
        options.timeLimit = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (options.timeLimit.count() <= 0) return Bytes();
        return http::FetchUrl(address, options);
    };
    const Bytes body = fetch(ManifestAddress(host));
    if (body.empty()) return {};
    const Bytes sealFile = fetch(SealAddress(host));
    const auto view = [](const Bytes& b) { return std::string_view(reinterpret_cast<const char*>(b.data()), b.size()); };
    const std::optional<ManifestSeal> seal = OpenSeal(view(sealFile), view(body), publicKeyHex);
    if (!seal) return {};
    return {DecodeManifest(common::TextFromBytes(body), key), *seal};
}

}  // namespace tallowin::update
