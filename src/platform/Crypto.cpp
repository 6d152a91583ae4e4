// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Crypto.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace tallowin::platform {

common::Text HashHex(const common::Bytes& bytes, unsigned algorithm, int digestLength) {
    // The Windows algorithm identifier picks the OpenSSL digest: kHashMd5 gives MD5, kHashSha256
    // gives SHA-256, and any other value gives null. A zero or negative expected length is refused
    // before any context is made.
    const EVP_MD* digestKind = algorithm == kHashMd5 ? EVP_md5() : algorithm == kHashSha256 ? EVP_sha256() : nullptr;
    if (digestKind == nullptr || digestLength <= 0) return {};
    // The context; a second attempt stands in for the retry with other flags.
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (!context) context = EVP_MD_CTX_new();
    if (!context) return {};
    // From here the context is freed on every return path below, the failing ones included.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> release(context, EVP_MD_CTX_free);
    if (EVP_DigestInit_ex(context, digestKind, nullptr) != 1) return {};
    if (EVP_DigestUpdate(context, bytes.data(), bytes.size()) != 1) return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (EVP_DigestFinal_ex(context, digest, &length) != 1) return {};
    // The expected length acts as a check. MD5 yields 16 bytes, so a caller passing 16 gets 32
    // digits, while passing 32 gets "".
    if (static_cast<int>(length) != digestLength) return {};
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    // Each byte becomes two upper-case digits, high nibble first. For example, 0x3A gives "3A".
    for (unsigned i = 0; i < length; ++i) {
        out += kDigits[digest[i] >> 4];
        out += kDigits[digest[i] & 0x0F];
    }
    return common::Text(std::move(out));
}

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Context = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Writes lower-case digits, unlike HashHex. FromHex reads either case, so a key written here
// decodes again.
std::string ToHex(const unsigned char* bytes, std::size_t length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0F];
    }
    return out;
}

// An odd length or any non-hexadecimal character gives std::nullopt. Empty input gives an empty
// string, which VerifyEd25519 then turns away by its size.
std::optional<std::string> FromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    const auto digit = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = digit(hex[i]);
        const int low = digit(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>((high << 4) | low);
    }
    return out;
}

// Reads the PEM from a read-only memory buffer with no password callback. A key of any type other
// than Ed25519 is dropped, so callers see only null or an Ed25519 key.
Key ReadPrivateKey(std::string_view pem) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    if (!bio) return {nullptr, EVP_PKEY_free};
    Key key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    if (key && EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) key.reset();
    return key;
}

// Fetches the 32 raw public-key bytes. Any other reported length gives "", otherwise the result is
// 64 lower-case digits.
std::string PublicKeyHex(EVP_PKEY* key) {
    unsigned char raw[kEd25519PublicKeyBytes];
    std::size_t length = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(key, raw, &length) != 1 || length != sizeof raw) return {};
    return ToHex(raw, length);
}

}  // namespace

bool VerifyEd25519(std::string_view message, std::string_view signature,
                   std::string_view publicKeyHex) {
    const std::optional<std::string> raw = FromHex(publicKeyHex);
    // The sizes are checked before OpenSSL is called. The key must decode to 32 bytes, and the
    // signature must be exactly 64 bytes.
    if (!raw || raw->size() != kEd25519PublicKeyBytes || signature.size() != kEd25519SignatureBytes)
        return false;
    Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                        reinterpret_cast<const unsigned char*>(raw->data()),
                                        raw->size()),
            EVP_PKEY_free);
    Context context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!key || !context) return false;
    // Ed25519 takes no separate digest, so the digest argument is null. The whole message then
    // goes to one EVP_DigestVerify call rather than to update calls.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    // Only a result of 1 means the signature holds. Both a mismatch and a library error return
    // false.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()),
                            message.size()) == 1;
}

std::optional<std::string> SignEd25519(std::string_view message, std::string_view privateKeyPem) {
    const Key key = ReadPrivateKey(privateKeyPem);
    Context context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!key || !context) return std::nullopt;
    if (EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return std::nullopt;
    // The buffer is sized to 64 bytes, and `length` carries its size in and the written size out.
    // Any other written size counts as failure.
    std::string signature(kEd25519SignatureBytes, '\0');
    std::size_t length = signature.size();
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1 ||
        length != kEd25519SignatureBytes)
        return std::nullopt;
    return signature;
}

std::optional<Ed25519KeyPair> GenerateEd25519KeyPair() {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
    EVP_PKEY* generated = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
        EVP_PKEY_keygen(context.get(), &generated) != 1)
        return std::nullopt;
    // The generated key is owned from here, so each later return frees it.
    const Key key(generated, EVP_PKEY_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    // Null cipher and password arguments write the private key unencrypted.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr,
                                         nullptr) != 1)
        return std::nullopt;
    char* data = nullptr;
    // The pointer refers into the BIO's own buffer, which is not NUL-terminated. The next line
    // copies exactly `length` bytes from it before the BIO is freed.
    const long length = BIO_get_mem_data(bio.get(), &data);
    Ed25519KeyPair pair{std::string(data, static_cast<std::size_t>(length)), PublicKeyHex(key.get())};
    // An empty public key means the raw bytes could not be read, so the whole pair is refused.
    if (pair.publicKeyHex.empty()) return std::nullopt;
    return pair;
}

std::string Ed25519PublicKeyHex(std::string_view privateKeyPem) {
    const Key key = ReadPrivateKey(privateKeyPem);
    // Returns "" both for PEM that does not parse and for a key that is not Ed25519.
    return key ? PublicKeyHex(key.get()) : std::string();
}

}  // namespace tallowin::platform
