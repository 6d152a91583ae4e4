// SPDX-License-Identifier: GPL-3.0-or-later
// tallowin-manifest: the publishing side of the update check.
//   tallowin-manifest build [--key KEY] [--signing-key PEM] --url URL --version V --notes FILE
//                           --file RELEASE [--sequence N] [--forced] [-o FILE]
//   tallowin-manifest decode [--key KEY] FILE
// Arguments, files and output are UTF-8; the manifest text itself is GBK. A
// build with an update key seals FILE into FILE.seal: the manifest's SHA-256,
// the release file's SHA-256 and size, and a sequence number (by default the
// time of the build in seconds since 1970) that a client never accepts lower
// again, signed together. FILE.sig gets the manifest's bare signature, all
// that installations of v1.0.0 read and require. decode checks both.

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/BuildConstants.h"
#include "common/TextOps.h"
#include "platform/Crypto.h"
#include "platform/Files.h"
#include "support/CodePages.h"
#include "update/Manifest.h"

namespace {

using tallowin::common::Text;

// Builds and checks update manifests from the command line. main gathers flags into a map that
// starts with the build's update key, then hands off to Build or Decode. Build joins the URL,
// version, notes and forced flag with the key and encodes them. When a signing key is available,
// it also signs a seal statement and the bare manifest, checks both against the compiled-in public
// key, and only then writes the files. Decode reverses this: it checks the trailing tag, then the
// seal and bare signature if the build has a public key, then splits and prints the four fields.
constexpr int kUsage = 1;
// Exit code for a manifest that decode rejects; every other failure, including unreadable or
// unwritable files, returns kUsage.
constexpr int kInvalid = 2;

// Prints the synopsis to stderr and returns kUsage, so callers can simply write return Usage().
int Usage() {
    std::cerr << "usage: tallowin-manifest build [--key KEY] [--signing-key PEM] --url URL "
                 "--version V --notes FILE\n"
                 "                               --file RELEASE [--sequence N] [--forced] [-o FILE]\n"
                 "       tallowin-manifest decode [--key KEY] FILE\n"
                 "FILE.seal seals the manifest with RELEASE's SHA-256 and size and a sequence\n"
                 "number (default: the time in seconds since 1970); a client stores only that\n"
                 "file and never accepts a lower sequence again. FILE.sig is the manifest's bare\n"
                 "signature, for installations of v1.0.0. Publish both beside FILE.\n";
    return kUsage;
}

// Reads the whole file in binary, so GBK bytes and line endings arrive unchanged; nullopt only
// when it cannot be opened, while an empty file gives an empty string.
std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The private key that signs: --signing-key, else the build's own throw-away key.
std::string SigningKeyFile(std::map<std::string, std::string>& options) {
    // An explicit --signing-key wins even when its value is empty, and Build treats an empty path
    // as having no key to sign with.
    if (options.contains("--signing-key")) return options["--signing-key"];
    return TALLOWIN_UPDATE_SIGNING_KEY_FILE;
}

// Yields the seal only if OpenSeal accepts sealFile for exactly these manifest bytes under the
// compiled-in update public key.
std::optional<tallowin::update::ManifestSeal> SealOfThisBuild(const std::string& manifest,
                                                              const std::string& sealFile) {
    return tallowin::update::OpenSeal(sealFile, manifest, tallowin::common::kUpdatePublicKey);
}

// What installations of v1.0.0 check: the manifest's bytes signed, nothing more.
bool SignedByThisBuild(const std::string& manifest, const std::string& signature) {
    return tallowin::platform::VerifyEd25519(manifest, signature, tallowin::common::kUpdatePublicKey);
}

// Printed as UTF-8 text.
std::string Utf8(const Text& gbk) { return tallowin::support::GbkToUtf8(gbk).Bytes(); }
// Turns a UTF-8 argument or notes file into the GBK the manifest is written in; Utf8 above does
// the reverse for printing.
Text Gbk(const std::string& utf8) { return tallowin::support::Utf8ToGbk(Text(utf8)); }

int Build(std::map<std::string, std::string>& options, bool forced) {
    // These four are required; --key needs no check because main always seeds it.
    for (const char* required : {"--url", "--version", "--notes", "--file"}) {
        if (!options.contains(required)) return Usage();
    }
    std::string error;
    const auto release = tallowin::platform::ReadNativeFile(options["--file"], error);
    // An empty release file is refused like an unreadable one, but with its own message.
    if (!release || release->empty()) {
        std::cerr << "tallowin-manifest: cannot read " << options["--file"] << ": "
                  << (release ? std::string("it is empty") : error) << "\n";
        return kUsage;
    }
    tallowin::update::ManifestSeal seal;
    seal.fileSha256 = tallowin::update::Sha256Hex(*release);
    seal.fileSize = release->size();
    // By default the sequence is the build time in seconds, so a later build normally seals a
    // higher number than an earlier one.
    seal.sequence = static_cast<std::uint64_t>(std::time(nullptr));
    if (options.contains("--sequence")) {
        const std::string& text = options["--sequence"];
        // from_chars accepts unsigned decimal digits only: "42" gives 42, while "-1" fails, "42x"
        // stops before x and is caught by the end check, and anything above 2^64-1 reports out of
        // range.
        const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), seal.sequence);
        if (failed != std::errc() || end != text.data() + text.size() || text.empty()) {
            std::cerr << "tallowin-manifest: --sequence needs a whole number\n";
            return kUsage;
        }
    }
    const Text key(options["--key"]);
    const auto notes = ReadFile(options["--notes"]);
    if (!notes) {
        std::cerr << "tallowin-manifest: cannot read " << options["--notes"] << "\n";
        return kUsage;
    }
    const tallowin::common::TextArray fields = {Gbk(options["--url"]), Gbk(options["--version"]),
                                                Gbk(*notes), forced ? Text("真") : Text("假")};
    for (const Text& field : fields) {
        // The key is the separator in Join, so a field containing it would make Split in Decode
        // find more than four fields.
        if (tallowin::common::Contains(field, key)) {
            std::cerr << "tallowin-manifest: a field contains the key\n";
            return kUsage;
        }
    }
    // Notes may be empty, but the URL and version may not.
    if (fields[0].IsEmpty() || fields[1].IsEmpty()) {
        std::cerr << "tallowin-manifest: the URL and the version must not be empty\n";
        return kUsage;
    }
    const Text manifest =
        tallowin::update::EncodeManifest(tallowin::common::Join(fields, key), key);
    // The seal hashes the encoded bytes, the same bytes that are written to FILE or printed.
    seal.manifestSha256 = tallowin::update::Sha256Hex(manifest.Bytes());
    // A build that checks signatures takes no manifest without its seal.
    const std::string keyFile = SigningKeyFile(options);
    std::optional<std::string> signature;
    std::optional<std::string> bareSignature;
    // Both signatures come from the same PEM: one over the seal statement, one over the manifest
    // bytes alone for older installations.
    if (!keyFile.empty()) {
        const auto pem = ReadFile(keyFile);
        if (pem) {
            signature = tallowin::platform::SignEd25519(tallowin::update::SealStatement(seal), *pem);
            bareSignature = tallowin::platform::SignEd25519(manifest.Bytes(), *pem);
        }
        // A missing key file and a key that SignEd25519 rejects both end here, with the same
        // message.
        if (!signature || !bareSignature) {
            std::cerr << "tallowin-manifest: " << keyFile << " is not an Ed25519 private key\n";
            return kUsage;
        }
        // Signing without -o is refused, since stdout receives only the manifest and the seal and
        // signature would have nowhere to go.
        if (!options.contains("-o")) {
            std::cerr << "tallowin-manifest: a signed manifest needs -o FILE (the seal goes to "
                         "FILE.seal, the signature to FILE.sig)\n";
            return kUsage;
        }
    } else if (tallowin::common::kUpdatePublicKey[0] != '\0') {
        std::cerr << "tallowin-manifest: this build checks signatures; give --signing-key PEM\n";
        return kUsage;
    }
    // sealFile stays empty for an unsigned build and is read only when signature is set.
    const std::string sealFile = signature ? tallowin::update::SealFile(seal, *signature) : std::string();
    // A manifest the application would refuse is never published.
    if (signature && tallowin::common::kUpdatePublicKey[0] != '\0' &&
        (!SealOfThisBuild(manifest.Bytes(), sealFile) || !SignedByThisBuild(manifest.Bytes(), *bareSignature))) {
        std::cerr << "tallowin-manifest: " << keyFile << " is not the signing key of this build's update key\n";
        return kUsage;
    }
    if (options.contains("-o")) {
        // The seal and the signature first: a manifest is never left beside an older one's.
        std::vector<std::pair<std::string, std::string>> files;
        // FILE.seal, then FILE.sig, then FILE; a write failure stops at that file, and the files
        // before it stay written.
        if (signature) {
            files.emplace_back(options["-o"] + ".seal", sealFile);
            files.emplace_back(options["-o"] + ".sig", *bareSignature);
        }
        files.emplace_back(options["-o"], manifest.Bytes());
        for (const auto& [path, content] : files) {
            if (!tallowin::platform::WriteNativeFile(path, content, error)) {
                std::cerr << "tallowin-manifest: cannot write " << path << ": " << error << "\n";
                return kUsage;
            }
        }
    } else {
        // Only an unsigned manifest reaches this point, and it is printed raw with no newline.
        std::cout << manifest.Bytes();
    }
    return 0;
}

int Decode(std::map<std::string, std::string>& options, const std::string& file) {
    const Text key(options["--key"]);
    const auto content = ReadFile(file);
    if (!content) {
        std::cerr << "tallowin-manifest: cannot read " << file << "\n";
        return kUsage;
    }
    const Text received(*content);  // up to the first zero byte, as the application reads it
    const Text tag = tallowin::update::ManifestTag(key);
    // A file ending in CR or LF gets an extra hint, because the line break sits after the tag.
    if (tallowin::common::Right(received, 9) != tag) {
        std::cerr
            << "tallowin-manifest: not a valid manifest: the last 9 characters are not the tag "
            << tag << " of this key";
        if (!received.IsEmpty() &&
            (received.Bytes().back() == '\n' || received.Bytes().back() == '\r'))
            std::cerr << " (the file ends in a line break)";
        std::cerr << "\n";
        return kInvalid;
    }
    std::optional<tallowin::update::ManifestSeal> seal;
    // Seal and bare signature are required only when this build has an update public key; both are
    // checked against the raw file content, not the Text cut at the first zero byte.
    if (tallowin::common::kUpdatePublicKey[0] != '\0') {
        const auto sealFile = ReadFile(file + ".seal");
        // A missing seal file and a rejected one both leave seal empty and share one message.
        if (sealFile) seal = SealOfThisBuild(*content, *sealFile);
        if (!seal) {
            std::cerr << "tallowin-manifest: not a valid manifest: " << file
                      << ".seal is missing, not this manifest's seal or not signed with this "
                         "build's update key\n";
            return kInvalid;
        }
        const auto signature = ReadFile(file + ".sig");
        if (!signature || !SignedByThisBuild(*content, *signature)) {
            std::cerr << "tallowin-manifest: not a valid manifest for installations of v1.0.0: " << file
                      << ".sig is missing or not this manifest's signature by this build's update key\n";
            return kInvalid;
        }
    }
    const Text text = tallowin::update::DecodeManifest(received, key);
    const tallowin::common::TextArray fields = tallowin::common::Split(text, key);
    // Decoding and splitting on the key must give back exactly the four fields Build joined.
    if (fields.size() != 4) {
        std::cerr << "tallowin-manifest: not a valid manifest: it has " << fields.size()
                  << " fields instead of 4\n";
        return kInvalid;
    }
    // The four raw fields are printed as UTF-8, followed by the forced field interpreted as yes or
    // no.
    static const char* const kNames[] = {"url", "version", "notes", "forced"};
    for (int i = 0; i < 4; ++i) {
        std::cout << kNames[i] << ": " << Utf8(fields[i]) << "\n";
    }
    std::cout << "forced update: " << (fields[3] == "真" ? "yes" : "no") << "\n";
    // Seal details appear only when the seal was checked.
    if (seal) {
        std::cout << "file sha256: " << seal->fileSha256 << "\nfile size: " << seal->fileSize
                  << "\nsequence: " << seal->sequence << "\n";
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    // Options start with the compiled-in update key, so --key is optional; a later --key replaces
    // it.
    std::map<std::string, std::string> options{{"--key", tallowin::common::kUpdateKey}};
    bool forced = false;
    std::string file;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // --forced and the build flags are recognized only for build; for decode they fall through
        // to Usage.
        if (arg == "--forced" && command == "build") {
            forced = true;
        } else if (arg == "--key" ||
                   (command == "build" && (arg == "--url" || arg == "--version" || arg == "--notes" ||
                                           arg == "-o" || arg == "--signing-key" || arg == "--file" ||
                                           arg == "--sequence"))) {
            // A value-taking flag given as the last argument is a usage error; when a flag
            // repeats, its last value is kept.
            if (i + 1 >= argc) return Usage();
            options[arg] = argv[++i];
        } else if (command == "decode" && file.empty() && arg.rfind("--", 0) != 0) {
            file = arg;
        } else {
            return Usage();
        }
    }
    // An empty key is rejected, whether it was given with --key or built in.
    if (options["--key"].empty()) return Usage();
    if (command == "build") return Build(options, forced);
    // Unknown commands, and decode without a file, fall through to usage.
    if (command == "decode" && !file.empty()) return Decode(options, file);
    return Usage();
}
