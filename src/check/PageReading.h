// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reads one loaded page: what kind of page it is and, on a result page, every
// organic result with its measure. The block pattern reads first, exactly as
// AnalyseResultPage does; where it recognises no block, stops at a limit or
// glues parts of two containers into one block, the page's DOM is read.

#include <string_view>
#include <vector>

#include "check/Finding.h"
#include "common/Text.h"

namespace tallowin::check {

using common::Text;
using common::TextArray;

struct PageResult {
    FoundPage page;
    int red = 0;   // highlighted bytes of title and abstract, as measured
    int rest = 0;  // the other bytes
    // Which of the kinds of result the engine's page mixes this one is
    // ("plain", "template"); empty where an engine's reader tells none.
    Text kind = {};
};

struct PageReading {
    PageKind kind = PageKind::Unknown;
    bool domReading = false;          // read through the DOM, not the block pattern
    std::vector<PageResult> results;  // every organic result, page order
    int similarCount = 0;
    // A pattern or the parser stopped at a limit: the page is Unknown and
    // nothing of it is counted.
    bool limitHit = false;

    // The addresses of the similar results, in page order.
    TextArray SimilarAddresses() const;
};

// The robot check's own host, and the title of its pages.
inline constexpr const char* kRobotCheckHost = "wappass.baidu.com";
inline constexpr const char* kRobotCheckTitle = "百度安全验证";

// `html` is the page as the system holds it (GBK); `pageAddress` the address
// the browser shows for it. `original`, when at hand, is the same page as it
// came (UTF-8): the DOM reads it rather than the GBK converted back.
PageReading ReadResultPage(float threshold, const Text& html, const Text& pageAddress,
                           std::string_view original = {});

// True when the address's host is the robot check's.
bool IsRobotCheckAddress(const Text& address);

}  // namespace tallowin::check
