// SPDX-License-Identifier: GPL-3.0-or-later
// Kept apart from the decoding, so the publishing tool links no HTTP client.
#include "http/FetchUrl.h"
#include "update/Manifest.h"

namespace tallowin::update {

Text FetchUpdateManifest(const Text& key, const Text& host, std::string_view publicKeyHex) {
    const Bytes body = http::FetchUrl(ManifestAddress(host));
    if (body.empty()) return {};
    const Bytes signature = http::FetchUrl(SignatureAddress(host));
    if (!ManifestSignedBy(body, signature, publicKeyHex)) return {};
    return DecodeManifest(common::TextFromBytes(body), key);
}

}  // namespace tallowin::update
