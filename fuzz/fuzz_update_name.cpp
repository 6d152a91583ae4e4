// SPDX-License-Identifier: GPL-3.0-or-later
// PercentDecode and UpdateFileName: whatever the address, the name the update is
// saved under stays inside the desktop folder. Flag 0 decodes from UTF-8.
#include "FuzzInput.h"
#include "common/TextOps.h"
#include "platform/Files.h"
#include "update/UpdateDownload.h"

using namespace tallowin;
using common::Text;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::FuzzInput input(data, size, 1);
    const Text& address = input[0];
    update::PercentDecode(address, input.Flag(0));

    // As DownloadUpdate builds the path: folder + the safe form of the decoded name.
    const std::string name =
        platform::ToFileSystemPath(update::SafeFileName(update::UpdateFileName(address)));
    FUZZ_CHECK(!name.empty() && name != "." && name != "..");
    FUZZ_CHECK(name.find('/') == std::string::npos);
    FUZZ_CHECK(name.find('\0') == std::string::npos);
    FUZZ_CHECK(name.front() != '.');  // never a hidden file
    return 0;
}
