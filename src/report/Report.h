// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reports of a finished check: the article with each segment marked by its
// state, the summary, and the similar pages per segment, as JSON (the schema
// of tallowin-check), CSV (for a spreadsheet) or one self-contained HTML page.
// Texts are UTF-8 (the findings are the check's and keep their own form);
// every report is written in UTF-8.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/Finding.h"
#include "common/Text.h"
#include "sources/Verify.h"

namespace tallowin::report {

using common::Text;

struct ArticleReport {
    std::string file;  // the article's file as the user named it; "" for pasted text
    std::vector<check::SegmentFinding> segments;
    // The article as written (UTF-8) that the segments were cut from: the
    // reports lay it out in its paragraphs and write what GBK lacks as it
    // stands there. "" or another text: the segments' own text, one after another.
    std::string article;
    // The verified sources, when they were verified.
    const sources::SourcesReport* sources = nullptr;
};

// The summary of one article, as the main window shows it.
struct Figures {
    int segments = 0;
    int read = 0;
    int flagged = 0;       // read segments with a similar page that counts
    int failed = 0;
    int unchecked = 0;
    int similarPages = 0;  // each counting similar page once per segment
    int distinctPages = 0; // each counting similar page once
    std::optional<int> originality;  // none when nothing was read
    std::string originalityCaption;
    std::string similarCaption;
};
Figures FiguresOf(const std::vector<check::SegmentFinding>& segments);

// Similar pages of a segment that count against it (not on an excluded site),
// a page two engines found once.
int CountingPages(const check::SegmentFinding& segment);

// The name an engine is shown by (UTF-8), from its id; the id itself for one
// this program does not know.
std::string EngineName(std::string_view id);

// A segment's searches for a person: "百度：原创；搜狗微信：相似（1）" or
// "搜狗微信：未能检索，需要安全验证"; empty for a segment no engine searched.
std::string SearchesText(const check::SegmentFinding& segment);

// A verified source's state with its reason: "已核对", "未能取回：超时", ...
std::string SourceStateText(const sources::SourceResult& source);

// What every report names besides the articles.
struct ReportContext {
    std::string engineHost;
    std::string checkedAt;  // local date and time, "2026-12-12 17:30"
};

std::string JsonReport(const std::vector<ArticleReport>& articles, const ReportContext& context);
// UTF-8 with a byte-order mark, CR LF rows, one row per segment; headers,
// states and reasons in Chinese, for a spreadsheet (the JSON keeps its keys).
std::string CsvReport(const ArticleReport& article);
// The second CSV file: one row per verified source, then one per passage.
std::string SourcesCsvReport(const ArticleReport& article);
std::string HtmlReport(const ArticleReport& article, const ReportContext& context);

}  // namespace tallowin::report
