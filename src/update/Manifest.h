// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The update manifest: fetching update.version, checking its tag and decoding
// the payload into the manifest text (four fields joined by the update key).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/BuildConstants.h"
#include "common/Text.h"

namespace tallowin::update {

using common::Bytes;
using common::Text;

// "http://" + host + "/update.version".
Text ManifestAddress(const Text& host = common::kUpdateHost);

// "http://" + host + "/update.version.seal": the manifest's seal (below). The
// publisher also puts update.version.sig beside it, the manifest's bare Ed25519
// signature, which installations of v1.0.0 read; this program reads the seal only.
Text SealAddress(const Text& host = common::kUpdateHost);

// What the publisher signs beside the manifest. The manifest's own tag depends
// on the key alone, which every manifest carries, and its fields name neither
// the file nor a time: without the seal any file could be served in place of
// the new version, and an older manifest replayed for ever.
struct ManifestSeal {
    std::string manifestSha256;  // of update.version's bytes, lower-case hexadecimal
    std::string fileSha256;      // of the new version's file, the same way
    std::uint64_t fileSize = 0;
    std::uint64_t sequence = 0;  // grows with every publication; a client never goes back

    bool operator==(const ManifestSeal&) const = default;
};

// The seal's signed lines, each ended by "\n":
//   tallowin-update-seal 1
//   manifest-sha256 <64 hexadecimal digits>
//   file-sha256 <64 hexadecimal digits>
//   file-size <bytes>
//   sequence <number>
std::string SealStatement(const ManifestSeal& seal);
// update.version.seal: the statement, then "signature <128 hexadecimal digits>\n",
// the Ed25519 signature (64 bytes) of the statement's bytes.
std::string SealFile(const ManifestSeal& seal, std::string_view signature);
// The seal in `sealFile`, when its signature is by the holder of `publicKeyHex`
// and it names these manifest bytes; std::nullopt otherwise.
std::optional<ManifestSeal> OpenSeal(std::string_view sealFile, std::string_view manifest,
                                     std::string_view publicKeyHex);
// SHA-256 as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);

// How much of the update server a start-up waits for.
struct ManifestLimits {
    std::size_t maxBytes = std::size_t{64} * 1024;  // each of the two files
    std::chrono::milliseconds timeLimit{30000};     // both together
};

struct FetchedManifest {
    Text text;  // the decoded manifest text; "" when none was had
    ManifestSeal seal;
};

// Fetches the manifest and its seal within the limits and decodes the
// manifest; an empty text when either could not be fetched, the seal is not
// the signed seal of this manifest by the holder of `publicKeyHex`, or the tag
// check fails. Whether the seal is fresh is the caller's to judge.
FetchedManifest FetchUpdateManifest(const Text& key, const Text& host = common::kUpdateHost,
                                    std::string_view publicKeyHex = common::kUpdatePublicKey,
                                    const ManifestLimits& limits = {});

// The 9-character tag every manifest made with this key ends in; "" when the
// digest cannot be computed.
Text ManifestTag(const Text& key);
// Checks the tag and decodes the payload; "" when the tag differs.
Text DecodeManifest(const Text& received, const Text& key);
// The inverse: the four fields joined by the key, encoded, with the tag appended.
Text EncodeManifest(const Text& manifestText, const Text& key);

// MD5 as 32 lower-case hexadecimal digits; "" when the digest fails.
Text Md5Text(const Bytes& bytes);
// The digest as upper-case hexadecimal text; "" on any failure.
Text HashHex(const Bytes& bytes, unsigned algorithm, int digestLength);
// Two characters per byte (one at the end of an odd-length text). Dispatches
// pending window messages after each byte, so a long payload keeps the window alive.
Bytes HexToBytes(const Text& hex);
// The last 16 hexadecimal digits of the text; other bytes are skipped.
std::int64_t HexToInteger(const Text& hex);

}  // namespace tallowin::update
