// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Message digests over OpenSSL, in place of the platform's cryptographic service,
// and the Ed25519 signatures that vouch for an update manifest.

#include <optional>
#include <string>
#include <string_view>

#include "common/Text.h"

namespace tallowin::platform {

// Algorithm identifiers, with the values callers of the Windows service pass.
inline constexpr unsigned kHashMd5 = 0x8003;
inline constexpr unsigned kHashSha256 = 0x800C;

// The digest of the bytes as upper-case hexadecimal text; "" when the algorithm
// is unknown, the digest length differs from `digestLength`, or the library fails.
common::Text HashHex(const common::Bytes& bytes, unsigned algorithm, int digestLength);

inline constexpr std::size_t kEd25519PublicKeyBytes = 32;
inline constexpr std::size_t kEd25519SignatureBytes = 64;

// True only when `signature` (64 bytes) is the Ed25519 signature of `message` by
// the holder of `publicKeyHex` (the raw 32-byte key as 64 hexadecimal digits).
// An empty or malformed key verifies nothing.
bool VerifyEd25519(std::string_view message, std::string_view signature,
                   std::string_view publicKeyHex);

// Signs with the Ed25519 private key in `privateKeyPem` (PKCS #8 PEM, as
// "openssl genpkey -algorithm ed25519" writes it); std::nullopt when the key is
// not such a key.
std::optional<std::string> SignEd25519(std::string_view message, std::string_view privateKeyPem);

// A fresh key pair: the private key as PEM and the public key as hexadecimal digits.
struct Ed25519KeyPair {
    std::string privateKeyPem;
    std::string publicKeyHex;
};
std::optional<Ed25519KeyPair> GenerateEd25519KeyPair();
// The public key of a PEM private key, as hexadecimal digits; "" when it is none.
std::string Ed25519PublicKeyHex(std::string_view privateKeyPem);

}  // namespace tallowin::platform
