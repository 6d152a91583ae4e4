// SPDX-License-Identifier: GPL-3.0-or-later
#include "check/Summary.h"

#include <cmath>
#include <set>
#include <string>

#include "common/TextOps.h"

namespace tallowin::check {

namespace {

// A share within this much below the next integer is taken as that integer:
// 29 of 100 rows is 28.999999999999996 in double precision and must read 29.
constexpr double kWholeMargin = 0.999999999999;

int WholePart(double x) {
    const double floor = std::floor(x);
    return static_cast<int>(x - floor > kWholeMargin ? floor + 1 : floor);
}

}  // namespace

int OriginalityPercent(int read, int flagged) {
    if (read <= 0) return 0;
    const double share = static_cast<double>(flagged) / read * 100;
    return 100 - WholePart(share);
}

Text OriginalityCaption(int read, int flagged, int failed, int unchecked) {
    const Text head = "文章原创度：";
    if (failed <= 0 && unchecked <= 0) return head + common::NumberText(OriginalityPercent(read, flagged)) + "%";
    // Searched in vain and never searched are told apart: only the first has a reason.
    Text parts;
    if (failed > 0) parts += common::NumberText(failed) + "段未能检索";
    if (unchecked > 0) parts += (parts.IsEmpty() ? "" : "，") + common::NumberText(unchecked) + "段未检查";
    const Text unreadNote = "（" + parts + "）";
    // A share of nothing read would pass for a verdict on the article.
    if (read <= 0) return head + "无法计算" + unreadNote;
    return head + common::NumberText(OriginalityPercent(read, flagged)) + "%" + unreadNote;
}

int CountDistinctSimilarPages(const std::vector<SegmentFinding>& findings) {
    std::set<std::string> pages;
    for (const SegmentFinding& finding : findings) {
        if (finding.state == SegmentState::Failed) continue;
        for (const FoundPage* page : PagesThatCount(finding)) pages.insert(PageKey(*page));
    }
    return static_cast<int>(pages.size());
}

Text SimilarArticlesCaption(int pages) {
    return Text("该文章在网络上有：") + common::NumberText(pages) + "篇相似文章";
}

}  // namespace tallowin::check
