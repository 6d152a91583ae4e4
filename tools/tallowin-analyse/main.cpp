// SPDX-License-Identifier: GPL-3.0-or-later
// tallowin-analyse [--encoding utf-8|gbk] [--json] FILE
//
// Reads a saved result page as the check run reads one and prints the similar
// count, then each similar address on its own line, in page order (UTF-8).
// With --json it prints one JSON object instead: the page's kind, the similar
// count and every organic result (see check/Json.h). The page is held as the
// system holds one: GBK, with "?" for characters GBK lacks. A file named
// *.gbk.html is read as GBK unless --encoding says otherwise; a page a check
// run kept (see check/PageKeeper.h) is read with the address the run read it
// under. Exit status 2, with nothing on stdout, for a bad command line or a
// file that cannot be read: not a regular file, or larger than 16 MB.

#include <malloc.h>

#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "check/Json.h"
#include "check/PageKeeper.h"
#include "check/PageReading.h"
#include "check/ResultPageAnalysis.h"
#include "platform/Files.h"
#include "support/CodePages.h"

namespace {

using tallowin::common::Text;

constexpr int kUsageOrInputError = 2;

int Fail(const std::string& message) {
    std::cerr << "tallowin-analyse: " << message << "\n"
              << "usage: tallowin-analyse [--encoding utf-8|gbk] [--json] FILE\n";
    return kUsageOrInputError;
}

}  // namespace

// One page read and the process ends: memory it frees is reused rather than
// handed back and faulted in again, and the parser's many small nodes are not
// gathered up again after the tree is freed.
void TuneAllocatorForOnePage() {
    constexpr int kKeep = 64 * 1024 * 1024;
    mallopt(M_MXFAST, 0);
    mallopt(M_TOP_PAD, kKeep);
    mallopt(M_TRIM_THRESHOLD, kKeep);
    mallopt(M_MMAP_THRESHOLD, kKeep);
}

int main(int argc, char** argv) {
    TuneAllocatorForOnePage();
    std::optional<bool> gbk;
    bool json = false;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--encoding") {
            if (i + 1 >= argc) return Fail("--encoding needs a value");
            const std::string_view value = argv[++i];
            if (value == "utf-8") {
                gbk = false;
            } else if (value == "gbk") {
                gbk = true;
            } else {
                return Fail("unknown encoding \"" + std::string(value) + "\"");
            }
        } else if (arg == "--json") {
            json = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Fail("unknown option \"" + std::string(arg) + "\"");
        } else if (path.empty()) {
            path = arg;
        } else {
            return Fail("only one FILE");
        }
    }
    if (path.empty()) return Fail("no FILE given");
    std::string error;
    // A saved page: a device, a pipe or a dump is refused unread.
    std::optional<std::string> bytes =
        tallowin::platform::ReadNativeFile(path, error, tallowin::platform::kLargestInputFile);
    if (!bytes) return Fail("cannot read " + path + ": " + error);

    // A page kept by a check run is GBK, as the run held it, and carries the
    // address the run read it under.
    const bool keptName = path.size() > tallowin::check::kKeptPageSuffix.size() &&
                          path.ends_with(tallowin::check::kKeptPageSuffix);
    const bool fromGbk = gbk.value_or(keptName);
    tallowin::check::KeptPage page;
    {
        // The file's bytes are let go before the page is read, which reuses their memory.
        Text raw(std::move(*bytes));  // a page never holds a NUL: it ends there
        bytes.reset();
        page = tallowin::check::ReadKeptPage(fromGbk ? std::move(raw)
                                                     : tallowin::support::Utf8ToGbk(raw));
    }
    // Another saved page has no address of its own; its kind comes from its content.
    const tallowin::check::PageReading reading = tallowin::check::ReadResultPage(
        tallowin::check::SimilarityThreshold, page.html, page.address);
    if (json) {
        std::cout << tallowin::check::WriteJson(tallowin::check::ToJson(reading), 2) << "\n";
    } else {
        std::cout << reading.similarCount << "\n";
        for (const Text& url : reading.SimilarAddresses()) {
            std::cout << tallowin::support::GbkToUtf8(url).Bytes() << "\n";
        }
    }
    if (reading.limitHit) {
        std::cerr << "tallowin-analyse: " << path
                  << ": reading the page hit a pattern or parser limit; nothing counted\n";
    } else if (reading.kind != tallowin::check::PageKind::Results &&
               reading.kind != tallowin::check::PageKind::NoResults) {
        std::cerr << "tallowin-analyse: " << path << ": not a result page ("
                  << tallowin::check::PageKindName(reading.kind) << ")\n";
    }
    return 0;
}
