// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/Report.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <optional>
#include <string_view>

#include "check/Engine.h"
#include "check/Sites.h"
#include "check/Summary.h"
#include "common/TextOps.h"
#include "check/Json.h"
#include "common/U8.h"
#include "report/ArticleLayout.h"
#include "report/StatePalette.h"
#include "support/CodePages.h"

namespace tallowin::report {

namespace {

// A moment in milliseconds since the Unix epoch in a strftime format, in UTC
// or in local time.
std::string FormatTime(std::int64_t ms, const char* format, bool utc) {
    // Whole seconds come from integer division, so the millisecond part is dropped; e.g. 1500 ms
    // becomes second 1.
    const auto seconds = static_cast<std::time_t>(ms / 1000);
    std::tm time{};
    if (utc) {
        // gmtime_r and localtime_r fill the caller's std::tm instead of a shared static one, so
        // concurrent reports cannot overwrite each other's fields.
        gmtime_r(&seconds, &time);
    } else {
        localtime_r(&seconds, &time);
    }
    // strftime returns 0 when the result does not fit in the buffer, and the result is then an
    // empty string. The two formats used here produce 20 and 10 characters.
    std::array<char, 32> text{};
    const std::size_t n = std::strftime(text.data(), text.size(), format, &time);
    return std::string(text.data(), n);
}

// ISO 8601 in UTC.
std::string IsoTime(std::int64_t ms) { return FormatTime(ms, "%Y-%m-%dT%H:%M:%SZ", true); }

// The local date, "2026-12-12".
std::string LocalDate(std::int64_t ms) { return FormatTime(ms, "%Y-%m-%d", false); }

using check::FoundPage;
using check::SegmentFinding;
using check::SegmentState;

using common::U8;

// The text of a finding (the check's own, GBK) as the reports write it.
std::string Utf8(const Text& gbk) { return support::GbkToUtf8(gbk).Bytes(); }

// The address to link a found page to: the real one when known. Only web
// addresses become links; anything else could run or open something local.
Text LinkTarget(const FoundPage& page) {
    // The page's own url is preferred; the search result's address is used only when url is empty.
    const Text target = page.url.IsEmpty() ? page.address : page.url;
    // SiteOf yields an empty site for anything that is not a web address, and the empty Text
    // returned then tells callers to print the title without a link.
    return check::SiteOf(target).IsEmpty() ? Text() : target;
}

// A spreadsheet takes a cell starting with one of these as a formula.
bool LooksLikeFormula(const std::string& cell) {
    // Only the first character matters, so "=SUM(A1)" or "-5" is caught but "a=b" is not.
    return !cell.empty() && std::string_view("=+-@\t\r").find(cell.front()) != std::string::npos;
}

// The apostrophe goes in before quoting is decided, so a prefixed cell is still quoted when it
// also holds a comma or quote. Example: a"b,c is written as "a""b,c", with each inner quote
// doubled and the whole cell wrapped.
std::string CsvCell(std::string cell) {
    if (LooksLikeFormula(cell)) cell = "'" + cell;
    // A cell with no comma, quote, CR or LF is written bare. This is also what lets the
    // newline-joined address lists become one multi-line cell.
    if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
    std::string quoted = "\"";
    for (const char c : cell) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// The segment's text for a report: as written when the article had more than
// GBK holds (`written` from WrittenSegments).
std::string SegmentText(const ArticleReport& article, const std::vector<std::string>& written, std::size_t i) {
    // `written` must have at least as many entries as the article has segments. An empty entry
    // means GBK held the segment, so its own text is converted to UTF-8 instead.
    return written[i].empty() ? Utf8(article.segments[i].text) : written[i];
}

// The state as the CSV shows it to a Chinese spreadsheet user.
std::string StateText(SegmentState state) {
    // Unchecked and any value outside the listed cases both end up at the return after the switch.
    switch (state) {
        case SegmentState::Similar: return U8(u8"相似");
        case SegmentState::Original: return U8(u8"原创");
        case SegmentState::Failed: return U8(u8"检索失败");
        case SegmentState::Unchecked: break;
    }
    return U8(u8"未检查");
}

// The CSS rule of one state's passages, in the colours the window uses.
std::string StateRule(check::SegmentState state, const std::string& extra = {}) {
    // Produces one attribute-selector rule per state. The optional `extra` declaration is appended
    // inside the braces after a semicolon, which is how the Similar rule gets its underline.
    const StateColours colours = ColoursOf(state);
    return std::string("[data-state=") + check::StateName(state) + "]{background:" +
           colours.background + ";color:" + colours.text + (extra.empty() ? "" : ";" + extra) +
           "}\n";
}

// ---- the verified sources

using sources::FetchState;
using sources::Passage;
using sources::SourceResult;
using sources::SourcesReport;

// Only web addresses become links.
std::string SourceLink(const SourceResult& r) {
    // The same web-address test as LinkTarget, applied to the source's address. An empty result
    // means the title is shown as plain text.
    const std::string address = r.Address();
    return check::SiteOf(Text(address)).IsEmpty() ? std::string() : address;
}

// A passage's text on either side; offsets out of the text give what is there.
std::string Piece(const std::string& text, int offset, int length) {
    // Negative offsets and lengths count as 0, and an offset past the end is clamped to the end.
    // Example: a 10-byte text, offset 12, length 3 gives from = 10 and an empty piece; substr also
    // stops at the end for an over-long length. substr counts bytes of the UTF-8 text.
    const auto from = std::min(static_cast<std::size_t>(std::max(offset, 0)), text.size());
    return text.substr(from, static_cast<std::size_t>(std::max(length, 0)));
}

std::string PassageArticleText(const SourcesReport& report, const Passage& p) {
    // Offsets index into the whole article text held by the report, not into a single segment.
    return Piece(report.article, p.articleOffset, p.articleLength);
}

// Offsets index into the text of the fetched page, so they are only meaningful for a fetched page.
std::string PassagePageText(const SourceResult& r, const Passage& p) {
    return Piece(r.page.text, p.pageOffset, p.pageLength);
}

check::Json SourceJson(const SourcesReport& report, const SourceResult& r) {
    using check::Json;
    using check::JsonText;
    // "engine_address" keeps the address the search engine gave, while "address" is the result's
    // own Address(), which may differ from it.
    Json item = Json::object();
    item["address"] = r.Address();
    item["engine_address"] = r.candidate.address;
    item["title"] = r.Title();
    item["site"] = JsonText(check::SiteOf(Text(r.Address())));
    item["state"] = sources::FetchStateName(r.page.state);
    if (!r.page.reason.empty()) item["reason"] = r.page.reason;
    item["via_browser"] = r.viaBrowser;
    item["segments"] = r.candidate.segments;
    item["engines"] = r.candidate.engines;
    // The share, matched characters and passages exist only for a page that was fetched; other
    // states get just the state and an optional reason.
    if (r.page.state == FetchState::Fetched) {
        item["matched_chars"] = r.match.matchedChars;
        item["share"] = r.match.Share();
        Json passages = Json::array();
        for (const Passage& p : r.match.passages) {
            Json one = Json::object();
            one["chars"] = p.chars;
            one["article_offset"] = p.articleOffset;
            one["article_length"] = p.articleLength;
            one["page_offset"] = p.pageOffset;
            one["page_length"] = p.pageLength;
            // Each passage carries its text on both sides, cut by the same clamping Piece, so a
            // reader of the JSON needs neither the article nor the page.
            one["article_text"] = PassageArticleText(report, p);
            one["page_text"] = PassagePageText(r, p);
            passages.push_back(std::move(one));
        }
        item["passages"] = std::move(passages);
    }
    return item;
}

check::Json SourcesJson(const SourcesReport& report) {
    check::Json list = check::Json::array();
    // The list keeps the order of report.sources, which is also the order the HTML and CSV number
    // from 1.
    for (const SourceResult& r : report.sources) list.push_back(SourceJson(report, r));
    return list;
}

// The whole-article totals sit beside the list, so the per-source entries never repeat them.
check::Json SourcesTotalJson(const SourcesReport& report) {
    check::Json total = check::Json::object();
    total["article_chars"] = report.articleChars;
    total["matched_chars"] = report.total.matchedChars;
    total["total_share"] = report.total.totalShare;
    total["largest_share"] = report.total.largestShare;
    total["minimum_run"] = report.minimumRun;
    total["stopped"] = report.stopped;
    return total;
}

check::Json SegmentSourcesJson(const SourcesReport& report, int number) {
    check::Json list = check::Json::array();
    // SourcesOfSegment gives indexes into report.sources; each one is cast to size_t and used
    // directly, so they must lie in range.
    for (const int i : report.SourcesOfSegment(number)) {
        const SourceResult& r = report.sources[static_cast<std::size_t>(i)];
        check::Json item = check::Json::object();
        item["address"] = r.Address();
        item["state"] = sources::FetchStateName(r.page.state);
        // The share is written only for a fetched source, matching SourceJson.
        if (r.page.state == FetchState::Fetched) item["share"] = r.match.Share();
        list.push_back(std::move(item));
    }
    return list;
}

// A source's state in the CSV, in Chinese like the rest of it (the JSON keeps its keys).
// ---- the verdicts

// The counting characters of read text by verdict, as JSON keys.
void PutCounts(check::Json& into, const sources::VerdictCounts& counts) {
    // Writes the same four keys into whatever object is given; both a segment and the whole
    // article use it.
    into["verified_chars"] = counts.verified;
    into["unverified_chars"] = counts.unverified;
    into["engine_only_chars"] = counts.engineOnly;
    into["original_chars"] = counts.original;
}

// A segment's stretches of one verdict, with their text as written and the
// page that proves a verified one.
check::Json VerdictRunsJson(const SourcesReport& report, const sources::SegmentVerdicts& segment) {
    check::Json runs = check::Json::array();
    // Each run covers a stretch of one verdict inside the segment, with its offset and length in
    // the article text.
    for (const sources::VerdictRun& run : sources::RunsOf(segment)) {
        check::Json one = check::Json::object();
        one["verdict"] = sources::VerdictName(run.verdict);
        one["text"] = Piece(report.article, run.offset, run.length);
        one["chars"] = run.counting;
        // A negative proof means no page backs the run, and the "source" key is left out;
        // otherwise it indexes report.sources.
        if (run.proof >= 0) one["source"] = report.sources[static_cast<std::size_t>(run.proof)].Address();
        runs.push_back(std::move(one));
    }
    return runs;
}

// The legend of the tints a report's article is marked with.
std::string LegendHtml(bool judged) {
    // An empty underline string leaves out the border-bottom declaration; the Original and Unread
    // swatches pass "".
    const auto swatch = [](const StateColours& colours, const char* underline, std::u8string_view name) {
        return std::string("<span style=\"background:") + colours.background + ";color:" + colours.text +
               (*underline != '\0' ? std::string(";border-bottom:") + underline : "") + ";padding:0 .3em\">" +
               HtmlEscape(U8(name)) + "</span> ";
    };
    std::string out = "<p class=\"legend\">";
    // With verdicts there are five swatches, one per Verdict; without them there are three, with
    // Failed standing for both unread states.
    if (judged) {
        using sources::Verdict;
        out += swatch(ColoursOf(Verdict::Verified), UnderlineOf(Verdict::Verified), u8"已核实：网页上有这段文字") +
               swatch(ColoursOf(Verdict::Unverified), UnderlineOf(Verdict::Unverified),
                      u8"未核实：搜索引擎标红，网页未能核对") +
               swatch(ColoursOf(Verdict::EngineOnly), UnderlineOf(Verdict::EngineOnly),
                      u8"仅搜索引擎标红：网页里没有，计为原创") +
               swatch(ColoursOf(Verdict::Original), "", u8"原创") +
               swatch(ColoursOf(Verdict::Unread), "", u8"未能检索 / 未检查");
    } else {
        out += swatch(ColoursOf(SegmentState::Similar), "", u8"相似") +
               swatch(ColoursOf(SegmentState::Original), "", u8"原创") +
               swatch(ColoursOf(SegmentState::Failed), "", u8"未能检索 / 未检查");
    }
    return out + "</p>\n";
}

// The bare state name, without the reason, because the sources CSV gives the reason its own
// column.
std::string SourceStateName(FetchState state) {
    switch (state) {
        case FetchState::Fetched: return U8(u8"已核对");
        case FetchState::NeedsBrowser: return U8(u8"需要浏览器");
        case FetchState::Unverifiable: return U8(u8"无法核对");
        case FetchState::Failed: break;
    }
    return U8(u8"未能取回");
}

std::string SourcesHtml(const SourcesReport& report) {
    // Each Chinese literal is turned into UTF-8 and HTML-escaped before it is spliced into markup.
    auto h = [](std::u8string_view literal) { return HtmlEscape(U8(literal)); };
    const std::string dot = h(u8" · ");
    std::string out = "<section id=\"sources\"><h2>" + h(u8"来源") + "</h2>\n<p class=\"summary\">" +
                      h(u8"总文字复制比：") + sources::SharePercent(report.total.totalShare) + dot +
                      h(u8"重合字数：") + std::to_string(report.total.matchedChars) + " / " +
                      std::to_string(report.articleChars) + dot + h(u8"单篇最大文字复制比：") +
                      sources::SharePercent(report.total.largestShare) + "</p>\n";
    out += "<table class=\"sources\"><tr><th>#</th><th>" + h(u8"标题") + "</th><th>" + h(u8"文字复制比") +
           "</th><th>" + h(u8"重合字数") + "</th><th>" + h(u8"状态") + "</th></tr>\n";
    // Row numbers start at 1 and are the same n that names each "#srcN" section below.
    for (std::size_t i = 0; i < report.sources.size(); ++i) {
        const SourceResult& r = report.sources[i];
        const std::string n = std::to_string(i + 1);
        const std::string link = SourceLink(r);
        // A source without a title is listed by its address; either one is escaped before it goes
        // into the cell.
        const std::string title = HtmlEscape(r.Title().empty() ? r.Address() : r.Title());
        const bool fetched = r.page.state == FetchState::Fetched;
        // rel="noreferrer" keeps the report's location from being sent to the source's site when
        // the link is followed.
        out += "<tr><td>" + n + "</td><td>" +
               (link.empty() ? title : "<a href=\"" + HtmlEscape(link) + "\" rel=\"noreferrer\">" + title + "</a>") +
               (fetched && !r.match.passages.empty() ? " <a href=\"#src" + n + "\">" + h(u8"对照") + "</a>" : "") +
               "</td><td>" + (fetched ? sources::SharePercent(r.match.Share()) : "") + "</td><td>" +
               (fetched ? std::to_string(r.match.matchedChars) : "") + "</td><td>" +
               HtmlEscape(SourceStateText(r)) + "</td></tr>\n";
    }
    out += "</table>\n";
    for (std::size_t i = 0; i < report.sources.size(); ++i) {
        const SourceResult& r = report.sources[i];
        // Skips sources that have no passages to set side by side: those not fetched, or fetched
        // with no match.
        if (r.page.state != FetchState::Fetched || r.match.passages.empty()) continue;
        const std::string n = std::to_string(i + 1);
        out += "<section id=\"src" + n + "\" class=\"source\"><h3>" + n + ". " + HtmlEscape(r.Title()) + dot +
               sources::SharePercent(r.match.Share()) + "</h3>\n<table class=\"passages\"><tr><th>" +
               h(u8"原文内容") + "</th><th>" + h(u8"相似内容") + "</th></tr>\n";
        for (const Passage& p : r.match.passages) {
            // Both cells are escaped; the mark element tints the copied text.
            out += "<tr><td><mark>" + HtmlEscape(PassageArticleText(report, p)) + "</mark></td><td><mark>" +
                   HtmlEscape(PassagePageText(r, p)) + "</mark></td></tr>\n";
        }
        out += "</table></section>\n";
    }
    out += "</section>\n";
    return out;
}

}  // namespace

// PagesThatCount already leaves out excluded pages and merges a page two engines found, so its
// size is the count.
int CountingPages(const SegmentFinding& segment) { return static_cast<int>(check::PagesThatCount(segment).size()); }

std::string EngineName(std::string_view id) {
    const check::Engine* engine = check::FindEngine(id);
    // An unknown id falls back to the id itself, so an engine the program does not list is still
    // named.
    return engine != nullptr ? Utf8(Text(engine->name)) : std::string(id);
}

std::string SearchesText(const SegmentFinding& segment) {
    std::string text;
    for (const check::EngineSearch& search : segment.searches) {
        // The separator is added before every entry except the first, so the text neither starts
        // nor ends with one.
        if (!text.empty()) text += U8(u8"；");
        text += EngineName(search.engine) + U8(u8"：");
        // A failed search shows the failure and its reason and counts no pages for that engine.
        if (search.state == SegmentState::Failed) {
            text += U8(u8"未能检索，") + Utf8(Text(check::ReasonText(search.reason)));
            continue;
        }
        // Counts only non-excluded pages whose engine field is this search's engine. Two pages
        // from it give "相似（2）"; none gives "原创".
        const auto found = std::count_if(segment.similarPages.begin(), segment.similarPages.end(),
                                         [&](const FoundPage& p) { return p.engine == search.engine && !p.excluded; });
        text += found > 0 ? U8(u8"相似（") + std::to_string(found) + U8(u8"）") : U8(u8"原创");
    }
    return text;
}

std::string SourceStateText(const SourceResult& source) {
    switch (source.page.state) {
        // A page that could only be read through a browser is marked so the reader knows how it
        // was checked.
        case FetchState::Fetched: return source.viaBrowser ? U8(u8"已核对（浏览器）") : U8(u8"已核对");
        case FetchState::NeedsBrowser: return U8(u8"需要浏览器：") + source.page.reason;
        case FetchState::Unverifiable: return U8(u8"无法核对：") + source.page.reason;
        case FetchState::Failed: break;
    }
    // The reason is appended as it stands; an empty one leaves the label followed by nothing.
    return U8(u8"未能取回：") + source.page.reason;
}

// Example: segments in the states Similar, Original, Failed and Unchecked give segments 4, read 2,
// flagged 1, failed 1 and unchecked 1.
Figures FiguresOf(const std::vector<SegmentFinding>& segments) {
    Figures f;
    f.segments = static_cast<int>(segments.size());
    for (const SegmentFinding& s : segments) {
        switch (s.state) {
            // A Similar segment was also read, so it falls through to be counted in both flagged
            // and read.
            case SegmentState::Similar: ++f.flagged; [[fallthrough]];
            case SegmentState::Original: ++f.read; break;
            case SegmentState::Failed: ++f.failed; break;
            case SegmentState::Unchecked: ++f.unchecked; break;
        }
        // This adds a page once for each segment it counts against, unlike distinctPages below.
        f.similarPages += CountingPages(s);
    }
    // The figure is left empty only when there are segments and none of them was read; with no
    // segments at all it is still computed.
    if (f.read > 0 || (f.segments == 0)) f.originality = check::OriginalityPercent(f.read, f.flagged);
    f.originalityCaption = Utf8(check::OriginalityCaption(f.read, f.flagged, f.failed, f.unchecked));
    // A page found for several segments is still one similar article.
    f.distinctPages = check::CountDistinctSimilarPages(segments);
    f.similarCaption = Utf8(check::SimilarArticlesCaption(f.distinctPages));
    return f;
}

// The figures, the written texts and the verdicts are worked out once per article and then used
// for each of its segments.
std::string JsonReport(const std::vector<ArticleReport>& articles, const ReportContext& context) {
    using check::Json;
    using check::JsonText;
    Json list = Json::array();
    for (const ArticleReport& article : articles) {
        const Figures figures = FiguresOf(article.segments);
        // Entries line up with the segments by index, as SegmentText expects.
        const std::vector<std::string> written = WrittenSegments(article.segments, article.article);
        // The result is empty when there are no verdicts to give, and every verdict key below is
        // then omitted.
        const std::optional<sources::ArticleVerdicts> verdicts = VerdictsOf(article.segments, article.sources);
        Json segments = Json::array();
        for (std::size_t i = 0; i < article.segments.size(); ++i) {
            const SegmentFinding& s = article.segments[i];
            Json segment = Json::object();
            segment["number"] = s.number;
            segment["text"] = SegmentText(article, written, i);
            segment["state"] = check::StateName(s.state);
            // The reason key appears only for a failed segment, so readers can take its presence
            // as the failure.
            if (s.state == SegmentState::Failed) segment["reason"] = check::ReasonName(s.reason);
            segment["similar_count"] = CountingPages(s);
            if (s.reused) {
                // Taken over from an earlier check: when its page was read.
                segment["reused"] = true;
                segment["searched_at"] = IsoTime(s.searchedAt);
            }
            // Each engine's search: what its result page was.
            Json searches = Json::array();
            for (const check::EngineSearch& search : s.searches) {
                Json one = Json::object();
                one["engine"] = search.engine;
                one["host"] = search.host;
                one["state"] = check::StateName(search.state);
                if (search.state == SegmentState::Failed) one["reason"] = check::ReasonName(search.reason);
                one["page_address"] = JsonText(search.pageAddress);
                // A searchedAt of 0 is treated as "not recorded" and the key is left out.
                if (search.searchedAt != 0) one["searched_at"] = IsoTime(search.searchedAt);
                if (search.reused) one["reused"] = true;
                searches.push_back(std::move(one));
            }
            segment["searches"] = std::move(searches);
            Json pages = Json::array();
            for (const FoundPage& page : s.similarPages) {
                Json item = check::ToJson(page);
                // The site is taken from the page's url only, not from the fallback address.
                item["site"] = JsonText(check::SiteOf(page.url));
                item["excluded"] = page.excluded;
                item["engine"] = page.engine;
                pages.push_back(std::move(item));
            }
            segment["similar_pages"] = std::move(pages);
            // Lists the sources that cover this segment, by address, state and share, without
            // repeating their passages.
            if (article.sources != nullptr) segment["sources"] = SegmentSourcesJson(*article.sources, s.number);
            if (verdicts) {
                // verdicts->segments is indexed by the same i as article.segments, so both must be
                // in the same order and of the same length.
                const sources::SegmentVerdicts& v = verdicts->segments[i];
                segment["verdict"] = sources::VerdictName(v.overall);
                PutCounts(segment, v.counts);
                segment["verdicts"] = VerdictRunsJson(*article.sources, v);
            }
            segments.push_back(std::move(segment));
        }
        Json item = Json::object();
        item["file"] = article.file;
        item["segments"] = std::move(segments);
        // JSON null stands for "nothing read", so a reader can tell it apart from 0 %.
        item["originality"] = figures.originality ? Json(*figures.originality) : Json(nullptr);
        item["originality_text"] = figures.originalityCaption;
        // The window's figure: each similar page once. The sum over the
        // segments, which this key held before, has a key of its own.
        item["similar_count"] = figures.distinctPages;
        // Both keys hold the count of distinct pages; the per-segment total is kept apart in the
        // next key.
        item["similar_pages_distinct"] = figures.distinctPages;
        item["similar_count_per_segment_sum"] = figures.similarPages;
        if (article.sources != nullptr) {
            item["sources"] = SourcesJson(*article.sources);
            item["sources_total"] = SourcesTotalJson(*article.sources);
        }
        if (verdicts) {
            // One answer from the engine's highlights and the pages read, in
            // counting characters of the segments read.
            PutCounts(item, verdicts->whole);
            // Verified characters of text that the engine did not mark are given on their own,
            // beside the four verdict counts.
            item["verified_unflagged_chars"] = verdicts->whole.unflaggedVerified;
            const int read = verdicts->whole.Read();
            // Originality here is engine-only plus original characters over all characters read.
            // Example: 100 engine-only and 300 original out of 1000 read gives WholePercent(400,
            // 1000). With nothing read the value is null.
            item["verdict_originality"] =
                read > 0 ? Json(sources::WholePercent(verdicts->whole.engineOnly + verdicts->whole.original, read))
                         : Json(nullptr);
            item["verdict_text"] = sources::VerdictHeadline(*verdicts);
        }
        item["failed"] = figures.failed;
        item["unchecked"] = figures.unchecked;
        list.push_back(std::move(item));
    }
    Json root = Json::object();
    root["engine"] = context.engineHost;
    root["checked_at"] = context.checkedAt;
    root["articles"] = std::move(list);
    // The trailing newline ends the file with a complete line.
    return check::WriteJson(root, 2) + "\n";
}

std::string CsvReport(const ArticleReport& article) {
    // The UTF-8 byte-order mark makes spreadsheets read the Chinese text as UTF-8.
    std::string out = "\xEF\xBB\xBF";
    // Once the sources are verified, each row's verdict too.
    const std::optional<sources::ArticleVerdicts> verdicts = VerdictsOf(article.segments, article.sources);
    // The verdict column is added to the header only when verdicts exist, matching the extra cell
    // each row then gets.
    out += U8(u8"段号,段落文字,状态,原因,相似网页数,相似网页地址,检索引擎") + (verdicts ? U8(u8",核对结论") : "") + "\r\n";
    const std::vector<std::string> written = WrittenSegments(article.segments, article.article);
    for (std::size_t i = 0; i < article.segments.size(); ++i) {
        const SegmentFinding& s = article.segments[i];
        std::string addresses;
        // Only pages that count are listed, so the count column and the address cell describe the
        // same pages.
        const std::vector<const FoundPage*> counted = check::PagesThatCount(s);
        for (const FoundPage* page : counted) {
            if (!addresses.empty()) addresses += "\n";
            // Addresses are joined by newlines, which makes CsvCell quote the whole cell as one
            // multi-line value.
            addresses += Utf8(page->url.IsEmpty() ? page->address : page->url);
            if (!page->engine.empty()) addresses += " (" + EngineName(page->engine) + ")";
        }
        // The number, state, reason and count cells are written without CsvCell; free text goes
        // through it.
        out += std::to_string(s.number) + "," + CsvCell(SegmentText(article, written, i)) + "," +
               StateText(s.state) + "," + Utf8(Text(check::ReasonText(s.reason))) + "," +
               std::to_string(counted.size()) + "," + CsvCell(addresses) + "," + CsvCell(SearchesText(s)) +
               (verdicts ? "," + CsvCell(SegmentVerdictText(verdicts->segments[i])) : "") + "\r\n";
    }
    return out;
}

// The header is written even when the sources were never verified, so the file is still
// well-formed with no data rows.
std::string SourcesCsvReport(const ArticleReport& article) {
    std::string out = "\xEF\xBB\xBF";
    out += U8(u8"来源,网址,标题,状态,原因,文字复制比,重合字数,段落,重合片段,原文内容,相似内容,检索引擎\r\n");
    if (article.sources == nullptr) return out;
    const SourcesReport& report = *article.sources;
    for (std::size_t i = 0; i < report.sources.size(); ++i) {
        const SourceResult& r = report.sources[i];
        const bool fetched = r.page.state == FetchState::Fetched;
        std::string segments;
        // Segment numbers are space-separated, so the cell holds no comma and needs no quoting.
        for (const int n : r.candidate.segments) segments += (segments.empty() ? "" : " ") + std::to_string(n);
        std::string engines;
        for (const std::string& e : r.candidate.engines) engines += (engines.empty() ? "" : " ") + EngineName(e);
        // head repeats the source's columns on its own row and on each passage row, so every row
        // can be sorted or filtered alone.
        const std::string head = std::to_string(i + 1) + "," + CsvCell(r.Address()) + "," +
                                 CsvCell(r.Title()) + "," + SourceStateName(r.page.state) +
                                 "," + CsvCell(r.page.reason) + "," +
                                 (fetched ? sources::SharePercent(r.match.Share()) : "") + "," +
                                 (fetched ? std::to_string(r.match.matchedChars) : "") + "," + segments;
        // The source's own row leaves the four passage columns empty (passage number, article
        // text, page text) before the engines.
        out += head + ",,,," + CsvCell(engines) + "\r\n";
        // Passages are numbered from 1 within their source.
        for (std::size_t k = 0; k < r.match.passages.size(); ++k) {
            const Passage& p = r.match.passages[k];
            out += head + "," + std::to_string(k + 1) + "," + CsvCell(PassageArticleText(report, p)) +
                   "," + CsvCell(PassagePageText(r, p)) + "," + CsvCell(engines) + "\r\n";
        }
    }
    return out;
}

std::string HtmlReport(const ArticleReport& article, const ReportContext& context) {
    // Everything, styles included, goes into one page with no outside files.
    const Figures figures = FiguresOf(article.segments);
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">\n"
        "<title>" + HtmlEscape(U8(u8"原创度检查报告")) +
        (article.file.empty() ? "" : " - " + HtmlEscape(article.file)) +
        "</title>\n<style>\n"
        "body{font-family:\"Noto Sans CJK SC\",\"WenQuanYi Micro Hei\",\"Microsoft YaHei\",sans-serif;"
        "max-width:60em;margin:2em auto;padding:0 1em;color:#222;line-height:1.8}\n"
        ".article{font-size:1.1em}\n"
        "[data-state]{padding:1px 0;border-radius:2px}\n" +
        StateRule(check::SegmentState::Similar,
                  std::string("border-bottom:2px solid ") + kSimilarMark) +
        StateRule(check::SegmentState::Original) + StateRule(check::SegmentState::Failed) +
        StateRule(check::SegmentState::Unchecked) +
        ".site{color:#070;margin-left:.5em}.excluded{color:#888}\n"
        ".engine{color:#555;font-size:.85em;margin-left:.5em;padding:0 .3em;border:1px solid #bbb;border-radius:3px}\n"
        ".searches{color:#555;font-size:.9em}\n"
        "table.sources,table.passages{border-collapse:collapse;width:100%}\n"
        "table.sources td,table.sources th,table.passages td,table.passages th"
        "{border:1px solid #ccc;padding:.2em .5em;vertical-align:top}\n"
        "table.passages td{width:50%}mark{background:#fdd}\n"
        "</style></head><body>\n";
    const std::string dot = U8(u8" · ");
    out += "<h1>" + HtmlEscape(U8(u8"原创度检查报告")) + "</h1>\n<p class=\"meta\">" +
           HtmlEscape(context.checkedAt) + dot + HtmlEscape(context.engineHost) +
           (article.file.empty() ? "" : dot + HtmlEscape(article.file)) + "</p>\n";
    // Computed once and used for the headline, the summary's prefix and the legend.
    const std::optional<sources::ArticleVerdicts> verdicts = VerdictsOf(article.segments, article.sources);
    // The one answer first; the engine's figures, which count segments, say whose they are.
    if (verdicts) out += "<p class=\"verdict\"><strong>" + HtmlEscape(sources::VerdictHeadline(*verdicts)) + "</strong></p>\n";
    // With verdicts present, the engine's segment-based figures are labelled as coming from before
    // the sources were verified.
    out += "<p class=\"summary\">" + (verdicts ? HtmlEscape(U8(u8"搜索引擎（按段计，核对来源前）：")) : "") +
           std::to_string(figures.segments) + " " + HtmlEscape(U8(u8"段")) + dot +
           HtmlEscape(figures.originalityCaption) + dot + HtmlEscape(figures.similarCaption) + "</p>\n";
    out += LegendHtml(verdicts.has_value());

    // The article as the window's report tab shows it; a passage with pages
    // leads to their list, a source's mark to its passages.
    PassageLinks links;
    // Only a segment with similar pages gets a link, and exactly those segments get a "p" section
    // below.
    links.passage = [](const SegmentFinding& s) {
        return s.similarPages.empty() ? std::string() : "#p" + std::to_string(s.number);
    };
    // Source indexes are 0-based, and the +1 matches the "#srcN" numbering of SourcesHtml.
    links.source = [](int index) { return "#src" + std::to_string(index + 1); };
    // Shows the local date a reused search was run.
    links.searchedWhen = [](std::int64_t ms) { return LocalDate(ms) + U8(u8" 检索"); };
    out += "<div class=\"article\">" +
           ArticleHtml(article.segments, article.article, article.sources, links, article.segments.size()) +
           "</div>\n";

    for (const SegmentFinding& s : article.segments) {
        // Uses the same test as links.passage, so every "#pN" link in the article has its section.
        if (s.similarPages.empty()) continue;
        const std::string n = std::to_string(s.number);
        // The heading links back to the segment under the id "s" plus its number.
        out += "<section id=\"p" + n + "\"><h2><a href=\"#s" + n + "\">" +
               HtmlEscape(U8(u8"第") + n + U8(u8"段")) + "</a></h2>\n<ol>\n";
        for (const FoundPage& page : s.similarPages) {
            const Text target = LinkTarget(page);
            // Title fallback order: the page's title, then the link target, then its raw address.
            const std::string title =
                HtmlEscape(Utf8(page.title.IsEmpty() ? (target.IsEmpty() ? page.address : target)
                                                     : page.title));
            // Excluded pages are still listed but styled by the .excluded rule and marked in words
            // after the link.
            out += page.excluded ? "<li class=\"excluded\">" : "<li>";
            // Pages that are not web addresses are shown as text, never as a link.
            out += target.IsEmpty() ? title
                                    : "<a href=\"" + HtmlEscape(Utf8(target)) +
                                          "\" rel=\"noreferrer\">" + title + "</a>";
            const Text site = check::SiteOf(page.url);
            if (!site.IsEmpty()) out += "<span class=\"site\">" + HtmlEscape(Utf8(site)) + "</span>";
            if (!page.engine.empty()) out += "<span class=\"engine\">" + HtmlEscape(EngineName(page.engine)) + "</span>";
            if (page.excluded) out += " " + HtmlEscape(U8(u8"（已排除）"));
            out += "</li>\n";
        }
        out += "</ol>";
        // The per-engine summary is shown only when more than one engine searched this segment;
        // with one, it would repeat the list.
        if (s.searches.size() > 1) out += "<p class=\"searches\">" + HtmlEscape(SearchesText(s)) + "</p>";
        out += "</section>\n";
    }
    // The sources section comes last, after every segment's page list.
    if (article.sources != nullptr) out += SourcesHtml(*article.sources);
    out += "</body></html>\n";
    return out;
}

}  // namespace tallowin::report
