// SPDX-License-Identifier: GPL-3.0-or-later
#include "check/LayoutReading.h"

#include <set>
#include <utility>

#include "check/HtmlDom.h"
#include "check/ResultPageAnalysis.h"

namespace tallowin::check {

namespace {

using namespace dom;

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Where the scheme ends (at its ':'), or npos when the text starts with none.
std::size_t SchemeEnd(std::string_view address) {
    if (address.empty() || !IsAsciiLetter(address[0])) return std::string_view::npos;
    for (std::size_t i = 1; i < address.size(); ++i) {
        const char c = address[i];
        if (c == ':') return i;
        if (!IsAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') break;
    }
    return std::string_view::npos;
}

// Bytes a browser escapes in a link it follows: controls, blanks, double
// quotes, angle brackets and everything beyond ASCII (the UTF-8 bytes)
// anywhere; "`", "{" and "}" in the path, "'" in the query, "`" in the fragment.
std::string PercentEncodeLink(std::string_view link) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // The part advances only forward: Path to Query at the first '?', and to Fragment at the first
    // '#'. A '?' after the '#' therefore stays in the fragment.
    enum class Part { Path, Query, Fragment } part = Part::Path;
    std::string out;
    out.reserve(link.size());
    for (const char byte : link) {
        const auto c = static_cast<unsigned char>(byte);
        if (part == Part::Path && c == '?') part = Part::Query;
        if (part != Part::Fragment && c == '#') part = Part::Fragment;
        // '%' itself is never escaped, so escapes already in the href pass through unchanged; a
        // byte 0xE4 becomes "%E4".
        bool escape = c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>';
        if (part == Part::Path) escape = escape || c == '`' || c == '{' || c == '}';
        if (part == Part::Query) escape = escape || c == '\'';
        if (part == Part::Fragment) escape = escape || c == '`';
        if (escape) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        } else {
            out += byte;
        }
    }
    return out;
}

// The nodes of an expression at `node`, in document order; false on an error.
bool SelectAll(XPath& xpath, const std::string& expression, xmlNode* node,
               std::vector<xmlNode*>& out) {
    out.clear();
    // An empty expression is a success with no nodes, so a layout can leave an optional entry
    // blank.
    if (expression.empty()) return true;
    XPathObject result;
    if (!xpath.Select(expression, node, result)) return false;
    for (int i = 0; i < XPath::Count(result); ++i) out.push_back(XPath::At(result, i));
    return true;
}

// Whether an expression finds anything at `node`; an empty one never does.
bool Holds(XPath& xpath, const std::string& expression, xmlNode* node, bool& failed) {
    return !expression.empty() && xpath.First(expression, node, failed) != nullptr;
}

// The text of an attribute or element node.
std::string ContentOf(const xmlNode* node) {
    // For an attribute this is its value; for an element it is the concatenated text of all its
    // descendants.
    const XmlString content(xmlNodeGetContent(node));
    return TrimBlanks(View(content.get()));
}

}  // namespace

std::string OriginOf(std::string_view address) {
    const std::size_t scheme = SchemeEnd(address);
    if (scheme == std::string_view::npos || address.substr(scheme, 3) != "://") return {};
    std::size_t end = scheme + 3;
    while (end < address.size() && address[end] != '/' && address[end] != '?' &&
           address[end] != '#') {
        ++end;
    }
    std::string origin(address.substr(0, end));
    for (char& c : origin) c = Lower(c);
    return origin;
}

std::string ResolveLink(std::string_view base, std::string_view href) {
    // A browser drops blanks around an href and line breaks and tabs inside it.
    std::string link;
    for (const char c : TrimBlanks(href)) {
        if (c != '\n' && c != '\r' && c != '\t') link += c;
    }
    const std::string origin = OriginOf(base);
    // When the base has no origin, the cleaned link is returned as it is, apart from
    // percent-encoding.
    if (SchemeEnd(link) != std::string::npos || origin.empty()) {
        // Absolute already, or nothing to resolve it against.
    } else if (link.rfind("//", 0) == 0) {
        link = origin.substr(0, origin.find(':') + 1) + link;
    } else if (link.rfind('/', 0) == 0) {
        link = origin + link;
    } else {
        // A query, a fragment or a path relative to the page's own.
        std::string_view page = base.substr(0, base.find('#'));
        if (link.empty() || link[0] != '#') page = page.substr(0, page.find('?'));
        if (!link.empty() && link[0] != '#' && link[0] != '?') {
            const std::size_t slash = page.rfind('/');
            page = slash != std::string_view::npos && slash >= origin.size()
                       ? page.substr(0, slash + 1)
                       : std::string_view();
            link = (page.empty() ? origin + "/" : std::string(page)) + link;
        } else {
            link = std::string(page) + link;
        }
    }
    return PercentEncodeLink(link);
}

PageReading ReadLayout(const ResultLayout& layout, float threshold, const Text& html,
                       const Text& pageAddress, std::string_view original) {
    PageReading reading;
    reading.domReading = true;
    // Empty HTML yields an empty reading whose limitHit stays false.
    if (html.IsEmpty()) return reading;
    InitialiseLibxml();
    Document document(html, original);
    if (!document.Readable()) {
        reading.limitHit = true;
        return reading;
    }
    XPath& xpath = document.Paths();
    xmlNode* root = document.Root();
    const std::string address = ToUtf8(pageAddress);
    // A saved page has no address with an origin, so the layout's home stands in as the base for
    // resolving links.
    const std::string base = OriginOf(address).empty() ? layout.home : address;
    const std::string engine = OriginOf(base);

    bool failed = false;
    // A robot check page ends the reading before any results are looked for.
    if (Holds(xpath, layout.robotCheck, root, failed)) {
        reading.kind = PageKind::RobotCheck;
        return reading;
    }
    std::vector<xmlNode*> containers, nodes, dropped;
    failed = failed || !SelectAll(xpath, layout.results, root, containers);
    for (xmlNode* container : containers) {
        // After the first XPath failure no further containers are read; everything gathered is
        // discarded further down.
        if (failed) break;
        const xmlNode* link = xpath.First(layout.titleLink, container, failed);
        if (link == nullptr) continue;  // no title: no result
        FoundPage page;
        std::string href = ResolveLink(base, Attribute(link, "href"));
        if (layout.completeLink != nullptr) href = layout.completeLink(href);
        // A link straight to a page, not through the engine, is the page's own address.
        std::string url = OriginOf(href) != engine && IsWebAddress(href) ? href : std::string();
        failed = failed || !SelectAll(xpath, layout.realAddress, container, nodes);
        for (const xmlNode* node : nodes) {
            // The first web address among the realAddress nodes wins, and only when the title link
            // did not already give one.
            if (!url.empty()) break;
            std::string candidate = ContentOf(node);
            if (IsWebAddress(candidate)) url = std::move(candidate);
        }
        page.address = ToGbk(href);
        page.url = ToGbk(url);
        page.title = ToGbk(PlainText(link));

        std::string title, abstract;
        AppendMarkup(link, {}, title);
        failed = failed || !SelectAll(xpath, layout.abstracts, container, nodes);
        for (xmlNode* node : nodes) {
            // The nodes to drop are selected afresh at each abstract element, so one element's
            // exclusions never apply to another.
            failed = failed || !SelectAll(xpath, layout.notAbstract, node, dropped);
            const std::set<const xmlNode*> none(dropped.begin(), dropped.end());
            AppendMarkup(
                node, [&none](const xmlNode* n) { return none.contains(n); }, abstract);
        }
        std::string kind;
        // The order of layout.kinds decides the result when several tests hold.
        for (const ResultKind& k : layout.kinds) {
            if (Holds(xpath, k.test, container, failed)) {
                kind = k.name;
                break;
            }
        }
        const ResultMeasure measure = MeasureResult(threshold, ToGbk(title), ToGbk(abstract));
        page.similar = measure.similar;
        if (page.similar) ++reading.similarCount;
        reading.results.push_back({std::move(page), measure.red, measure.rest, Text(kind)});
    }
    // NoResults is claimed only when nothing was found and no evaluation failed; a page with
    // neither results nor the notice keeps the default kind.
    if (!failed && reading.results.empty() && Holds(xpath, layout.noResults, root, failed)) {
        reading.kind = PageKind::NoResults;
    } else if (!reading.results.empty()) {
        reading.kind = PageKind::Results;
    }
    // Any XPath failure discards the whole reading, partial results included, and reports only
    // that a limit was hit.
    if (failed) {
        reading = PageReading();
        reading.domReading = true;
        reading.limitHit = true;
    }
    return reading;
}

}  // namespace tallowin::check
