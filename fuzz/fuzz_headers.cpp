// SPDX-License-Identifier: GPL-3.0-or-later
// NormalizeHeaders: every line it gives holds ": ", it never gives more lines than
// it got, and normalising again keeps every line. (Not the names: "A--" loses one
// dash per pass, as the split rule drops an empty last part.)
#include "FuzzInput.h"
#include "common/TextOps.h"
#include "http/FetchUrl.h"

using namespace tallowin;
using common::Text;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::FuzzInput input(data, size, 1);
    const Text& headers = input[0];
    const Text normalized = http::NormalizeHeaders(headers);
    const common::TextArray lines = common::Split(normalized, "\r\n");
    FUZZ_CHECK(lines.size() <= common::Split(headers, "\r\n").size());
    for (const Text& line : lines) FUZZ_CHECK(common::Contains(line, ": "));
    FUZZ_CHECK(common::Split(http::NormalizeHeaders(normalized), "\r\n").size() == lines.size());
    http::CapitalizeFirst(headers);
    return 0;
}
