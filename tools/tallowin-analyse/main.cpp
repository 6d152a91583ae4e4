// SPDX-License-Identifier: GPL-3.0-or-later
// tallowin-analyse [--engine baidu|sogou|weixin] [--encoding utf-8|gbk] [--json] FILE
//
// Reads a saved result page of the engine (Baidu unless told otherwise) as the
// check run reads one and prints the similar count, then each similar address
// on its own line, in page order (UTF-8). With --json it prints one JSON object
// instead: the engine, the page's kind, the similar count and every organic
// result (see check/Json.h). The page is held as the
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

#include "check/Engine.h"
#include "check/Json.h"
#include "check/PageKeeper.h"
#include "check/PageReading.h"
#include "platform/Files.h"
#include "support/CodePages.h"

namespace {

using tallowin::common::Text;

constexpr int kUsageOrInputError = 2;

int Fail(const std::string& message) {
    std::cerr << "tallowin-analyse: " << message << "\n"
              << "usage: tallowin-analyse [--engine baidu|sogou|weixin] [--encoding utf-8|gbk] "
                 "[--json] FILE\n";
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
    const tallowin::check::Engine* engine = &tallowin::check::BaiduEngine();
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
        } else if (arg == "--engine") {
            if (i + 1 >= argc) return Fail("--engine needs a value");
            const std::string_view value = argv[++i];
            engine = tallowin::check::FindEngine(value);
            if (engine == nullptr) return Fail("unknown engine \"" + std::string(value) + "\"");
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
    // A page never holds a NUL: it ends there.
    const Text raw(std::move(*bytes));
    bytes.reset();
    // The system holds a page in GBK, as the run does; the DOM reads a UTF-8
    // file as it is rather than that GBK converted back.
    const tallowin::check::KeptPage page =
        tallowin::check::ReadKeptPage(fromGbk ? raw : tallowin::support::Utf8ToGbk(raw));
    // Another saved page has no address of its own; its kind comes from its content.
    const tallowin::check::PageReading reading =
        engine->Read(page.html, page.address, fromGbk ? std::string_view() : raw.View());
    if (json) {
        std::cout << tallowin::check::WriteJson(tallowin::check::ToJson(reading, engine->id), 2)
                  << "\n";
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
