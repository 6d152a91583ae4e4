// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/ArticleLayout.h"

#include <algorithm>
#include <unordered_map>

#include "check/ResultList.h"
#include "common/TextOps.h"
#include "common/U8.h"
#include "platform/CodePage.h"
#include "report/StatePalette.h"
#include "support/CodePages.h"

namespace tallowin::report {

namespace {

using common::U8;

// The text of a finding (the check's own, GBK) as the reports write it.
std::string Utf8(const Text& gbk) { return support::GbkToUtf8(gbk).Bytes(); }

bool IsBlank(std::string_view gbk) { return gbk == " " || gbk == "\xA1\xA1"; }
bool IsLineBreak(std::string_view gbk) { return gbk == "\r" || gbk == "\n"; }

// The GBK character of a segment at byte `p`.
std::string_view CharacterAt(std::string_view s, std::size_t p) {
    return s.substr(p, static_cast<unsigned char>(s[p]) >= 0x81 && p + 1 < s.size() ? 2 : 1);
}

// Runs of blanks and line breaks as one blank, none at either end: a page
// title as a tip line.
std::string Simplified(const std::string& text) {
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
class PassageWriter {
public:
    PassageWriter(const std::vector<check::SegmentFinding>& segments, const sources::SourcesReport* sources,
                  const PassageLinks& links, std::string& html)
        : segments_(segments), sources_(sources), links_(links), html_(html) {}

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
            Open(true);
        } else if (!open_) {
            Open(false);
        }
        html_ += HtmlEscape(c.written);
        if (c.ends) End();
    }
    void Passage(int segment, const std::string& text) {
        OpenParagraph();
        current_ = segment;
        Open(true);
        html_ += HtmlEscape(text);
        End();
    }
    void ParagraphBreak() {
        if (!paragraph_) return;
        Close();
        html_ += "</p>";
        paragraph_ = false;
    }

private:
    const check::SegmentFinding& Current() const {
        return segments_[static_cast<std::size_t>(current_)];
    }
    void OpenParagraph() {
        if (paragraph_) return;
        html_ += "<p style=\"line-height:150%\">";
        paragraph_ = true;
    }
    void Open(bool begins) {
        const check::SegmentFinding& s = Current();
        const std::string n = std::to_string(s.number);
        if (begins) html_ += "<span style=\"color:#6e6e6e; font-size:11px\">" + n + " </span>";
        const StateColours colours = ColoursOf(s.state);
        const std::string tip = HtmlEscape(PassageTip(s, links_, sources_));
        const std::string link = links_.passage ? links_.passage(s) : std::string();
        std::string style = std::string("background-color:") + colours.background;
        if (s.reused) style += "; font-style:italic";  // taken over from an earlier search
        if (s.state == check::SegmentState::Similar) style += std::string("; border-bottom:2px solid ") + kSimilarMark;
        linked_ = !link.empty();
        if (linked_) {
            html_ += "<a href=\"" + HtmlEscape(link) + "\" title=\"" + tip + "\" style=\"color:" + colours.text +
                     "; text-decoration:none\">";
        } else {
            style += std::string("; color:") + colours.text;
        }
        html_ += "<span" + (begins ? " id=\"s" + n + "\"" : std::string()) + " data-segment=\"" + n +
                 "\" data-state=\"" + check::StateName(s.state) + "\" data-similar=\"" +
                 std::to_string(CountingPages(s)) + "\"" + (linked_ ? "" : " title=\"" + tip + "\"") +
                 " style=\"" + style + "\">";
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
    const PassageLinks& links_;
    std::string& html_;
    int current_ = -1;
    bool paragraph_ = false;
    bool open_ = false;
    bool linked_ = false;
};

}  // namespace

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

bool WalkArticle(const std::vector<check::SegmentFinding>& segments, std::string_view article,
                 const std::function<void(const WalkedCharacter&)>& visit) {
    const std::u16string units = platform::MultiByteToWide(article, platform::kCodePageUtf8);
    // A character's GBK form is looked up once.
    std::unordered_map<char32_t, std::string> gbkOf;
    std::string written;
    std::size_t segment = 0;
    std::size_t at = 0;  // the byte of segments[segment] wanted next
    const auto skipEmpty = [&] {
        while (segment < segments.size() && segments[segment].text.IsEmpty()) ++segment;
    };
    skipEmpty();
    for (std::size_t next = 0; next < units.size();) {
        std::size_t length = 1;
        char32_t c = units[next];
        if (c >= 0xD800 && c <= 0xDBFF && next + 1 < units.size() && units[next + 1] >= 0xDC00 &&
            units[next + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[next + 1] - 0xDC00);
            length = 2;
        }
        auto found = gbkOf.find(c);
        if (found == gbkOf.end()) {
            found = gbkOf
                        .emplace(c, platform::WideToMultiByte(std::u16string_view(units).substr(next, length),
                                                              platform::kCodePageGbk))
                        .first;
        }
        const std::string& gbk = found->second;
        next += length;
        written.clear();
        support::AppendUtf8(written, c);

        WalkedCharacter walked;
        walked.written = written;
        walked.gbk = gbk;
        if (segment < segments.size()) {
            const std::string_view s = segments[segment].text.View();
            const std::string_view wanted = CharacterAt(s, at);
            // A blank the cut kept between two words stands for the first of its run.
            if (gbk == wanted || (wanted == " " && IsBlank(gbk))) {
                walked.segment = static_cast<int>(segment);
                walked.counted = true;
                at += wanted.size();
                if (at >= s.size()) {
                    walked.ends = true;
                    ++segment;
                    at = 0;
                    skipEmpty();
                }
                visit(walked);
                continue;
            }
        }
        if (!IsBlank(gbk) && !IsLineBreak(gbk)) return false;
        walked.segment = at > 0 ? static_cast<int>(segment) : -1;
        walked.lineBreak = IsLineBreak(gbk);
        visit(walked);
    }
    return segment >= segments.size();
}

std::vector<std::string> WrittenSegments(const std::vector<check::SegmentFinding>& segments,
                                         std::string_view article) {
    std::vector<std::string> written(segments.size());
    std::string text;
    bool differs = false;
    WalkArticle(segments, article, [&](const WalkedCharacter& c) {
        if (!c.counted) return;
        differs = differs || c.gbk == "?";
        text += IsBlank(c.gbk) ? std::string_view(" ") : c.written;
        if (!c.ends) return;
        if (differs) written[static_cast<std::size_t>(c.segment)] = std::move(text);
        text.clear();
        differs = false;
    });
    return written;
}

std::string PassageTip(const check::SegmentFinding& s, const PassageLinks& links,
                       const sources::SourcesReport* sources) {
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
    if (s.reused && links.searchedWhen) tip += U8(u8"（") + links.searchedWhen(s.searchedAt) + U8(u8"）");
    // Which engines asked, and what each found, once there was more than one.
    if (s.searches.size() > 1) tip += "\n" + SearchesText(s);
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

std::string ArticleHtml(const std::vector<check::SegmentFinding>& segments, std::string_view article,
                        const sources::SourcesReport* sources, const PassageLinks& links, std::size_t shown) {
    shown = std::min(shown, segments.size());
    std::string html;
    {
        PassageWriter out(segments, sources, links, html);
        bool past = false;  // beyond the segments shown
        const bool laidOut = !article.empty() && WalkArticle(segments, article, [&](const WalkedCharacter& c) {
            past = past || (c.counted && c.segment >= static_cast<int>(shown));
            if (!past) out.Character(c);
        });
        out.ParagraphBreak();
        if (laidOut) return html;
    }
    // Not the article these segments were cut from: the passages in one paragraph.
    html.clear();
    PassageWriter out(segments, sources, links, html);
    const std::vector<std::string> written = WrittenSegments(segments, article);
    for (std::size_t i = 0; i < shown; ++i) {
        out.Passage(static_cast<int>(i), written[i].empty() ? Utf8(segments[i].text) : written[i]);
    }
    out.ParagraphBreak();
    return html;
}

}  // namespace tallowin::report
