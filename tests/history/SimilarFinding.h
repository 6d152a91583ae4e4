// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A read finding with one similar page, for the store tests.

#include <string>

#include "check/Finding.h"

namespace tallowin::history::samples {

inline constexpr std::int64_t kSearchedAt = 1'800'000'000'000;

// Baidu's search at `host` found it.
inline check::SegmentFinding Similar(int number, const std::string& text, const std::string& host = "www.baidu.com") {
    check::SegmentFinding finding;
    finding.number = number;
    finding.text = common::Text(text);
    finding.state = check::SegmentState::Similar;
    finding.searchedAt = kSearchedAt;
    finding.similarPages.push_back(check::FoundPage{common::Text("http://www.baidu.com/link?url=" + text),
                                                    common::Text("https://example.com/" + text), "标题", true, false,
                                                    "baidu"});
    finding.searches.push_back({"baidu", host, check::SegmentState::Similar, check::FailReason::None,
                                common::Text("https://www.baidu.com/s?wd=" + text), kSearchedAt, false});
    return finding;
}

}  // namespace tallowin::history::samples
