// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/Manifest.h"

#include <charconv>
#include <vector>

#include "common/TextOps.h"
#include "platform/Crypto.h"
#include "platform/Messages.h"

namespace tallowin::update {
namespace {

// Builds the update addresses, writes and checks the signed seal, and encodes or decodes the
// manifest text. SealStatement writes the seal's lines and SealFile appends the hexadecimal
// signature. OpenSeal splits that signature off, verifies it over the statement's exact bytes,
// then reads the five lines back and ties the seal to the given manifest by its SHA-256. The
// manifest travels as upper-case hexadecimal of its XOR-ed bytes, followed by a 9-character tag
// cut from the key's MD5. DecodeManifest checks that tag before decoding through HexToBytes, the
// one helper here that dispatches window messages.
constexpr int kTagLength = 9;
constexpr unsigned kXorKey = 3600;  // only its low byte, 0x10, reaches the text

int HexDigit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

Text ManifestAddress(const Text& host) { return Text("http://") + host + "/update.version"; }

Text SealAddress(const Text& host) { return ManifestAddress(host) + ".seal"; }

namespace {

constexpr std::string_view kSealHeader = "tallowin-update-seal 1";
constexpr std::string_view kSignatureField = "signature ";

// Two lower-case digits per byte, high nibble first, so byte 0xA3 becomes "a3"; this is the form
// Unhex reads back.
std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out += kDigits[static_cast<unsigned char>(c) >> 4];
        out += kDigits[static_cast<unsigned char>(c) & 0x0F];
    }
    return out;
}

// Exactly 2n lower-case hexadecimal digits as n bytes; nullopt otherwise.
std::optional<std::string> Unhex(std::string_view hex, std::size_t bytes) {
    // Only lower-case digits pass, so a signature written by Hex reads back, while the same
    // signature in capitals, or of any other length, is refused.
    if (hex.size() != 2 * bytes) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
        const int high = digit(hex[i]);
        const int low = digit(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
    }
    return out;
}

// The whole text must be one unsigned decimal number: "12a", "-1", " 7", "" and values past 2^64-1
// all give nullopt.
std::optional<std::uint64_t> Number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

}  // namespace

// Lower-cased so the digest compares equal, byte for byte, with the manifest-sha256 line of a
// seal.
std::string Sha256Hex(std::string_view bytes) {
    return common::ToLower(platform::HashHex(common::Bytes(bytes.begin(), bytes.end()), platform::kHashSha256, 32))
        .Bytes();
}

std::string SealStatement(const ManifestSeal& seal) {
    return std::string(kSealHeader) + "\nmanifest-sha256 " + seal.manifestSha256 + "\nfile-sha256 " +
           seal.fileSha256 + "\nfile-size " + std::to_string(seal.fileSize) + "\nsequence " +
           std::to_string(seal.sequence) + "\n";
}

std::string SealFile(const ManifestSeal& seal, std::string_view signature) {
    return SealStatement(seal) + std::string(kSignatureField) + Hex(signature) + "\n";
}

std::optional<ManifestSeal> OpenSeal(std::string_view sealFile, std::string_view manifest,
                                     std::string_view publicKeyHex) {
    // The last "\nsignature " splits the file: the statement keeps everything up to and including
    // that newline, which is exactly what SealStatement produced.
    const std::size_t at = sealFile.rfind(std::string("\n") + std::string(kSignatureField));
    if (at == std::string_view::npos || !sealFile.ends_with('\n')) return std::nullopt;
    const std::string_view statement = sealFile.substr(0, at + 1);
    // The length drops the field name and the final newline. For a statement of S bytes, at is S-1
    // and the file is S+139 bytes, which leaves 128 digits.
    const std::string_view signatureHex =
        sealFile.substr(at + 1 + kSignatureField.size(), sealFile.size() - at - 2 - kSignatureField.size());
    const std::optional<std::string> signature = Unhex(signatureHex, platform::kEd25519SignatureBytes);
    // The signature is checked before any field is parsed, so no unsigned line is ever read.
    if (!signature || !platform::VerifyEd25519(statement, *signature, publicKeyHex)) return std::nullopt;
    // Signed: read back exactly as it would be written, or not at all.
    ManifestSeal seal;
    std::vector<std::string_view> values;
    std::size_t start = 0;
    // The statement ends in '\n', so splitting on newlines gives one piece per line and no empty
    // piece after the last one.
    for (std::size_t end; (end = statement.find('\n', start)) != std::string_view::npos; start = end + 1)
        values.push_back(statement.substr(start, end - start));
    const auto value = [&values](std::size_t i, std::string_view name) -> std::optional<std::string_view> {
        // A line counts only as its name, one space, then the value.
        if (i >= values.size() || !values[i].starts_with(name) || values[i].size() <= name.size() ||
            values[i][name.size()] != ' ')
            return std::nullopt;
        return values[i].substr(name.size() + 1);
    };
    const auto manifestSha = value(1, "manifest-sha256");
    const auto fileSha = value(2, "file-sha256");
    const auto size = value(3, "file-size");
    const auto sequence = value(4, "sequence");
    // Exactly five lines with the header first; any extra or missing line refuses the whole seal.
    if (values.size() != 5 || values[0] != kSealHeader || !manifestSha || !fileSha || !size || !sequence)
        return std::nullopt;
    seal.manifestSha256 = *manifestSha;
    seal.fileSha256 = *fileSha;
    const auto fileSize = Number(*size);
    const auto number = Number(*sequence);
    // The file hash must be 64 lower-case hexadecimal digits. The manifest hash needs no such
    // check, because it must equal Sha256Hex below.
    if (!fileSize || !number || !Unhex(seal.fileSha256, 32)) return std::nullopt;
    seal.fileSize = *fileSize;
    seal.sequence = *number;
    // This binds the seal to these manifest bytes, so a seal that names another manifest is
    // refused.
    if (seal.manifestSha256 != Sha256Hex(manifest)) return std::nullopt;
    return seal;
}

Text ManifestTag(const Text& key) {
    const Text digest = Md5Text(common::ToBytes(key));
    if (digest.IsEmpty()) return {};
    // Mid is 1-based here, as in HexToBytes, so this takes digest characters 3 to 11, upper-cased.
    return common::ToUpper(common::Mid(digest, 3, kTagLength));
}

Text DecodeManifest(const Text& received, const Text& key) {
    if (common::Right(received, kTagLength) != ManifestTag(key)) return {};
    // Left strips the tag, leaving only the hexadecimal payload.
    const Bytes encoded = HexToBytes(common::Left(received, received.Length() - kTagLength));
    std::string out;
    out.reserve(encoded.size());
    // kXorKey is wider than a byte, so the & 0xFF keeps each result in 0..255.
    for (const std::uint8_t b : encoded) out += static_cast<char>((b ^ kXorKey) & 0xFF);
    return Text(std::string_view(out));  // ends at a decoded zero byte
}

Text EncodeManifest(const Text& manifestText, const Text& key) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : manifestText.Bytes()) {
        // The same XOR as DecodeManifest, so decoding with the same key restores any text that
        // holds no zero byte.
        const auto b = static_cast<std::uint8_t>(static_cast<unsigned char>(c) ^ (kXorKey & 0xFF));
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return Text(std::move(out)) + ManifestTag(key);
}

Text Md5Text(const Bytes& bytes) { return common::ToLower(HashHex(bytes, platform::kHashMd5, 16)); }

Text HashHex(const Bytes& bytes, unsigned algorithm, int digestLength) {
    return platform::HashHex(bytes, algorithm, digestLength);
}

Bytes HexToBytes(const Text& hex) {
    Bytes bytes;
    bytes.reserve(static_cast<std::size_t>(hex.Length()) / 2 + 1);
    // i visits 1-based positions 1, 3, 5, and so on; for "ABC" the result is 0xAB, then 0x0C from
    // the lone last digit.
    for (int i = 1; i <= hex.Length(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(HexToInteger(common::Mid(hex, i, 2)) & 0xFF));
        platform_gui::ProcessPendingMessages();
    }
    return bytes;
}

std::int64_t HexToInteger(const Text& hex) {
    std::uint64_t value = 0;
    int places = 0;
    // Digits are read from the end, and non-hexadecimal bytes are skipped, so "1g2" gives 0x12.
    // Sixteen F digits give -1 after the cast to a signed value.
    for (int i = hex.Length() - 1; i >= 0 && places < 16; --i) {
        const int digit = HexDigit(hex.At(i));
        if (digit < 0) continue;
        value |= static_cast<std::uint64_t>(digit) << (4 * places);
        ++places;
    }
    return static_cast<std::int64_t>(value);
}

}  // namespace tallowin::update
