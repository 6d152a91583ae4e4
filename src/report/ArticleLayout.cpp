// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/ArticleLayout.h"

#include <algorithm>
#include <optional>

#include "check/ResultList.h"
#include "common/TextOps.h"
#include "common/U8.h"
#include "report/StatePalette.h"
#include "support/CodePages.h"

namespace tallowin::report {

namespace {

using common::U8;

// The text of a finding (the check's own, GBK) as the reports write it.
std::string Utf8(const Text& gbk) { return support::GbkToUtf8(gbk).Bytes(); }

// Runs of blanks and line breaks as one blank, none at either end: a page
// title as a tip line.
std::string Simplified(const std::string& text) {
    // blank is set only once something has been written, and a blank is emitted only before the
    // next visible character. So "  a \n b  " gives "a b".
    std::string out;
    bool blank = false;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// Writes the passages paragraph by paragraph. A segment that runs over a
// paragraph's end goes on in the next one; its number stands where it begins.
// With verdicts, a segment is cut further where its characters' verdict or
// the page that proves them changes.
class PassageWriter {
public:
    // Keeps references: segments, links and html must outlive the writer. sources and verdicts may
    // be null.
    PassageWriter(const std::vector<check::SegmentFinding>& segments, const sources::SourcesReport* sources,
                  const sources::ArticleVerdicts* verdicts, const PassageLinks& links, std::string& html)
        : segments_(segments), sources_(sources), verdicts_(verdicts), links_(links), html_(html) {}

    // Takes one walked character at a time. A line break ends the paragraph. A character outside
    // any segment is written without a span. The first character of a new segment opens a span
    // carrying its number. Within a segment, a new span opens when the run changes or no span is
    // open, for example after a paragraph break.
    void Character(const WalkedCharacter& c) {
        if (c.lineBreak) {
            ParagraphBreak();
            return;
        }
        OpenParagraph();
        if (c.segment < 0) {
            Close();
        } else if (c.segment != current_) {
            Close();
            current_ = c.segment;
            index_ = 0;
            Open(true, RunAt(0));
        } else if (const Run run = c.counted ? RunAt(index_) : run_; !open_ || run != run_) {
            Close();
            Open(false, run);
        }
        html_ += HtmlEscape(c.written);
        if (c.counted) ++index_;
        if (c.ends) End();
    }
    // Writes the whole passage as one span, tinted by the segment's overall verdict with no proof
    // page. Used when the article cannot be walked.
    void Passage(int segment, const std::string& text) {
        OpenParagraph();
        current_ = segment;
        const sources::SegmentVerdicts* v = Verdicts();
        Open(true, v != nullptr ? Run{v->overall, -1} : Run{});
        html_ += HtmlEscape(text);
        End();
    }
    // Outside a paragraph this does nothing, so repeated line breaks make no empty paragraphs.
    // current_ is kept, so a segment that is cut here continues in the next paragraph without its
    // number.
    void ParagraphBreak() {
        if (!paragraph_) return;
        Close();
        html_ += "</p>";
        paragraph_ = false;
    }

private:
    // A stretch's verdict and the page that proves it.
    struct Run {
        sources::Verdict verdict = sources::Verdict::Unread;
        int proof = -1;
        bool operator!=(const Run& other) const { return verdict != other.verdict || proof != other.proof; }
    };

    const check::SegmentFinding& Current() const {
        return segments_[static_cast<std::size_t>(current_)];
    }
    // Null when there are no verdicts or the current segment has none. Open then colours by the
    // segment's state instead.
    const sources::SegmentVerdicts* Verdicts() const {
        if (verdicts_ == nullptr || current_ < 0 || current_ >= static_cast<int>(verdicts_->segments.size()))
            return nullptr;
        return &verdicts_->segments[static_cast<std::size_t>(current_)];
    }
    Run RunAt(int index) const {
        const sources::SegmentVerdicts* v = Verdicts();
        if (v == nullptr || v->chars.empty()) return {};
        // Clamped: with 5 judged characters, index 7 reads the fifth. Extra written characters
        // therefore take the last character's verdict.
        const auto at = static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(v->chars.size()) - 1));
        return {v->chars[at], v->proof[at]};
    }
    void OpenParagraph() {
        if (paragraph_) return;
        html_ += "<p style=\"line-height:150%\">";
        paragraph_ = true;
    }
    // begins adds the grey number and the id "s<n>". When there is a link, the tip and the text
    // colour go on the <a> and the span sits inside it, so Close must close both. Without a link
    // they go on the span.
    void Open(bool begins, const Run& run) {
        const check::SegmentFinding& s = Current();
        const std::string n = std::to_string(s.number);
        if (begins) html_ += "<span style=\"color:#6e6e6e; font-size:11px\">" + n + " </span>";
        const bool judged = Verdicts() != nullptr;
        const StateColours colours = judged ? ColoursOf(run.verdict) : ColoursOf(s.state);
        std::string tip = PassageTip(s, links_, sources_);
        if (judged) tip += "\n" + VerdictTip(*sources_, s, run.verdict, run.proof);
        tip = HtmlEscape(tip);
        const std::string link = links_.passage ? links_.passage(s) : std::string();
        std::string style = std::string("background-color:") + colours.background;
        if (s.reused) style += "; font-style:italic";  // taken over from an earlier search
        const std::string underline =
            judged ? UnderlineOf(run.verdict)
                   : (s.state == check::SegmentState::Similar ? std::string("2px solid ") + kSimilarMark : "");
        // A verdict's own mark replaces the similar state's underline.
        if (!underline.empty() || judged) style += "; border-bottom:" + (underline.empty() ? "none" : underline);
        linked_ = !link.empty();
        if (linked_) {
            html_ += "<a href=\"" + HtmlEscape(link) + "\" title=\"" + tip + "\" style=\"color:" + colours.text +
                     "; text-decoration:none\">";
        } else {
            style += std::string("; color:") + colours.text;
        }
        html_ += "<span" + (begins ? " id=\"s" + n + "\"" : std::string()) + " data-segment=\"" + n +
                 "\" data-state=\"" + check::StateName(s.state) + "\"" +
                 (judged ? std::string(" data-verdict=\"") + sources::VerdictName(run.verdict) + "\"" : "") +
                 " data-similar=\"" + std::to_string(CountingPages(s)) + "\"" +
                 (linked_ ? "" : " title=\"" + tip + "\"") + " style=\"" + style + "\">";
        run_ = run;
        open_ = true;
    }
    void Close() {
        if (!open_) return;
        html_ += linked_ ? "</span></a>" : "</span>";
        open_ = false;
    }
    // The passage is over: its sources follow it, once.
    void End() {
        Close();
        if (sources_ != nullptr && links_.source) {
            for (const int i : sources_->SourcesOfSegment(Current().number)) {
                if (sources_->sources[static_cast<std::size_t>(i)].match.matchedChars == 0) continue;
                html_ += "<a href=\"" + HtmlEscape(links_.source(i)) + "\" style=\"text-decoration:none\"><sup>[" +
                         std::to_string(i + 1) + "]</sup></a>";
            }
        }
        current_ = -1;
    }

    const std::vector<check::SegmentFinding>& segments_;
    const sources::SourcesReport* sources_;
    const sources::ArticleVerdicts* verdicts_;
    const PassageLinks& links_;
    std::string& html_;
    int current_ = -1;
    int index_ = 0;  // the current segment's next character
    Run run_;
    bool paragraph_ = false;
    bool open_ = false;
    bool linked_ = false;
};

// A page as a tip names it: "[2] 标题".
std::string PageName(const sources::SourcesReport& sources, int index) {
    const sources::SourceResult& r = sources.sources[static_cast<std::size_t>(index)];
    const std::string title = Simplified(r.Title());
    // Falls back to the address when the title is empty once simplified.
    return "[" + std::to_string(index + 1) + "] " + (title.empty() ? r.Address() : title);
}

}  // namespace

// Works byte by byte, so UTF-8 bytes of 0x80 and above pass unchanged. Quotes are escaped too, so
// the result can stand inside the title and href attributes.
std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string PassageTip(const check::SegmentFinding& s, const PassageLinks& links,
                       const sources::SourcesReport* sources) {
    // The tip is UTF-8, and the check's own GBK texts are converted through Utf8.
    std::string tip = U8(u8"第 ") + std::to_string(s.number) + U8(u8" 段");
    switch (s.state) {
        case check::SegmentState::Similar:
            tip += U8(u8"：") + std::to_string(CountingPages(s)) + U8(u8" 个相似网页");
            break;
        case check::SegmentState::Failed: tip += U8(u8"：未能检索，") + Utf8(Text(check::ReasonText(s.reason))); break;
        case check::SegmentState::Unchecked:
            tip += U8(u8"：") + Utf8(Text(check::kNotSearched)) + U8(u8"，") + Utf8(Text(check::kNotSearchedWhy));
            break;
        case check::SegmentState::Original: break;
    }
    // Only a reused segment gets the time, and only when the caller gave searchedWhen.
    if (s.reused && links.searchedWhen) tip += U8(u8"（") + links.searchedWhen(s.searchedAt) + U8(u8"）");
    // Which engines asked, and what each found, once there was more than one.
    if (s.searches.size() > 1) tip += "\n" + SearchesText(s);
    // Sources are listed only for Similar segments, and those that matched no characters are
    // skipped.
    if (sources != nullptr && s.state == check::SegmentState::Similar) {
        for (const int i : sources->SourcesOfSegment(s.number)) {
            const sources::SourceResult& r = sources->sources[static_cast<std::size_t>(i)];
            if (r.match.matchedChars == 0) continue;
            tip += "\n[" + std::to_string(i + 1) + "] " + U8(u8"占全文 ") + sources::SharePercent(r.match.Share()) +
                   " " + Simplified(r.Title());
        }
    }
    return tip;
}

std::optional<sources::ArticleVerdicts> VerdictsOf(const std::vector<check::SegmentFinding>& segments,
                                                   const sources::SourcesReport* sources) {
    if (sources == nullptr) return std::nullopt;
    // Null sources give nullopt before any judging. So does a judgment that reports itself as not
    // judged.
    sources::ArticleVerdicts verdicts = sources::JudgeArticle(segments, *sources);
    if (!verdicts.Judged()) return std::nullopt;
    return verdicts;
}

std::string VerdictTip(const sources::SourcesReport& sources, const check::SegmentFinding& segment,
                       sources::Verdict verdict, int proof) {
    using sources::Verdict;
    switch (verdict) {
        case Verdict::Verified: {
            std::string tip = U8(u8"已核实：");
            // A verified segment that the engine did not mark says so first.
            if (segment.state != check::SegmentState::Similar) tip += U8(u8"搜索引擎没有标出，但");
            // A proof index out of range gives the generic line that names no page.
            if (proof < 0 || proof >= static_cast<int>(sources.sources.size())) return tip + U8(u8"相似网页含有这段文字");
            const sources::SourceResult& r = sources.sources[static_cast<std::size_t>(proof)];
            return tip + U8(u8"网页 ") + PageName(sources, proof) + U8(u8" 含有这段文字（占全文 ") +
                   sources::SharePercent(r.match.Share()) + U8(u8"）");
        }
        case Verdict::Unverified: {
            std::string tip = U8(u8"未核实：搜索引擎标红，相似网页未能核对，按搜索引擎计");
            for (const int i : sources.SourcesOfSegment(segment.number)) {
                const sources::SourceResult& r = sources.sources[static_cast<std::size_t>(i)];
                // Lists only the pages that were neither fetched nor excluded, since they are what
                // left the segment unverified.
                if (r.page.state == sources::FetchState::Fetched || r.excludedSite) continue;
                tip += "\n" + PageName(sources, i) + U8(u8"：") + SourceStateText(r);
            }
            return tip;
        }
        case Verdict::EngineOnly:
            return U8(u8"仅搜索引擎标红：它标红的相似网页都已核对，都没有这段文字，计为原创");
        case Verdict::Original: return U8(u8"原创：搜索引擎没有标红，核对的网页里也没有这段文字");
        case Verdict::Unread: break;
    }
    // Unread, and any value outside the listed cases, falls through to here.
    return U8(u8"未能检索：不计入原创度");
}

std::string SegmentVerdictText(const sources::SegmentVerdicts& segment) {
    using sources::Verdict;
    std::string text;
    int kinds = 0;
    // The overall verdict comes first and the others follow in a fixed order. Verdicts with count
    // 0 are skipped, and so is the overall verdict's second appearance once something is written.
    // With counts Verified 20 and Original 16 and overall Verified, the text is Verified 20 and
    // then Original 16.
    for (const Verdict v : {segment.overall, Verdict::Verified, Verdict::Unverified, Verdict::EngineOnly,
                            Verdict::Original}) {
        const int n = segment.counts.Of(v);
        if (n == 0 || (kinds > 0 && v == segment.overall)) continue;
        text += (text.empty() ? "" : U8(u8"，")) + sources::VerdictLabel(v) + " " + std::to_string(n) + U8(u8" 字");
        ++kinds;
    }
    // One verdict alone needs no count.
    return kinds <= 1 ? sources::VerdictLabel(segment.overall) : text;
}

std::string ArticleHtml(const std::vector<check::SegmentFinding>& segments, std::string_view article,
                        const sources::SourcesReport* sources, const PassageLinks& links, std::size_t shown) {
    // A shown count beyond the segments is cut to their number.
    shown = std::min(shown, segments.size());
    std::string html;
    std::optional<sources::ArticleVerdicts> verdicts = VerdictsOf(segments, sources);
    // Points into the optional, which lives until the function returns, as long as both writers
    // that use it.
    const sources::ArticleVerdicts* judged = verdicts ? &*verdicts : nullptr;
    {
        PassageWriter out(segments, sources, judged, links, html);
        bool past = false;  // beyond the segments shown
        const bool laidOut = !article.empty() && WalkArticle(segments, article, [&](const WalkedCharacter& c) {
            // past is sticky. Once a counted character of segment `shown` or later appears, every
            // later character is dropped, including uncounted ones. With shown = 2, output stops
            // at the first counted character of segment 2.
            past = past || (c.counted && c.segment >= static_cast<int>(shown));
            if (!past) out.Character(c);
        });
        // Closes the last paragraph even when output stopped partway through the article.
        out.ParagraphBreak();
        // laidOut is false for an empty article or a walk that failed, and then the partial HTML
        // is thrown away.
        if (laidOut) return html;
    }
    // Not the article these segments were cut from: the passages in one paragraph.
    html.clear();
    PassageWriter out(segments, sources, judged, links, html);
    const std::vector<std::string> written = WrittenSegments(segments, article);
    for (std::size_t i = 0; i < shown; ++i) {
        // A segment whose text was not found in the article falls back to the segment's own text,
        // converted from GBK.
        out.Passage(static_cast<int>(i), written[i].empty() ? Utf8(segments[i].text) : written[i]);
    }
    out.ParagraphBreak();
    return html;
}

}  // namespace tallowin::report
