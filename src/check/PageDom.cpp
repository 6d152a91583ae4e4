// SPDX-License-Identifier: GPL-3.0-or-later
#include "check/PageDom.h"

#include <libxml/HTMLparser.h>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xpath.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "platform/CodePage.h"
#include "support/CHandles.h"

namespace tallowin::check {

namespace {

// ---- what the reading keys on

// Class tokens of an organic result's container, and of the containers that
// are none whatever markup they carry: cards and advertisements.
constexpr const char* kResultClasses[] = {"result", "c-container"};
constexpr const char* kNeverResultClasses[] = {"result-op", "EC_result"};
// An advertisement's label, the whole text of an element of its own.
constexpr const char8_t* kAdvertisementLabel = u8"广告";

// A result's abstract is every outermost element inside it with one of these
// classes, joined in page order: a rendered page may cut one abstract into
// several spans in a row. Hashed names ("summary-text_15QGa") change with
// every front-end build of the engine, so those are matched by their prefix.
struct ClassName {
    const char* name;
    bool prefix;
};
constexpr ClassName kAbstractClasses[] = {
    {"c-abstract", false},
    {"content-right_", true},
    {"summary-text_", true},
};

// The engine's notice on a page without any result, in every wording seen,
// and the containers it has stood in since 2015. Text elsewhere on a page
// (a result titled like the notice) never makes it a page without results.
constexpr const char8_t* kNoResultsNotices[] = {u8"抱歉没有找到", u8"抱歉，没有找到",
                                                u8"抱歉，未找到相关结果"};
constexpr const char* kNoticeContainerClasses[] = {"content_none", "nors"};

// ---- XPath expressions built from the tables

std::string XPathHasClass(const char* token) {
    return std::string("contains(concat(' ',normalize-space(@class),' '),' ") + token + " ')";
}

std::string AnyClass(const char* const* tokens, std::size_t count) {
    std::string any;
    for (std::size_t i = 0; i < count; ++i) {
        if (!any.empty()) any += " or ";
        any += XPathHasClass(tokens[i]);
    }
    return "(" + any + ")";
}

std::string NoticeExpression() {
    std::string any;
    for (const char8_t* notice : kNoResultsNotices) {
        if (!any.empty()) any += " or ";
        any += "contains(.,'" + std::string(reinterpret_cast<const char*>(notice)) + "')";
    }
    return "//body//*[@class and " +
           AnyClass(std::data(kNoticeContainerClasses), std::size(kNoticeContainerClasses)) +
           "]//text()[not(ancestor::script) and not(ancestor::style)][" + any + "]";
}

// The parser puts the title into the head wherever the page has it.
constexpr const char* kPageTitleExpression = "/html/head/title[1]";

// ---- libxml2 plumbing

const xmlChar* Xml(const char* text) { return reinterpret_cast<const xmlChar*>(text); }
std::string_view View(const xmlChar* text) {
    return text == nullptr ? std::string_view() : reinterpret_cast<const char*>(text);
}

void InitialiseLibxml() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// Parser and XPath errors are expected on real pages and say nothing useful:
// kept off stderr for the time of one reading. An error of the parser's
// character decoding is noted: the parser stops there without saying so.
thread_local bool decodingFailed = false;
void NoteError(void*, xmlErrorPtr error) {
    if (error != nullptr && error->domain == XML_FROM_I18N) decodingFailed = true;
}
class QuietErrors {
public:
    QuietErrors() : handler_(xmlStructuredError), context_(xmlStructuredErrorContext) {
        xmlSetStructuredErrorFunc(nullptr, NoteError);
    }
    ~QuietErrors() { xmlSetStructuredErrorFunc(context_, handler_); }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

private:
    xmlStructuredErrorFunc handler_;
    void* context_;
};

using support::HtmlParser;
using support::XmlString;
using support::XPathObject;

struct Parsed {
    support::XmlDocument doc;
    bool complete = false;
};

// The page parsed from `bytes` in `encoding` (the meta charset is ignored).
// Not complete when the parser halted before the end, which it does past 256
// levels of nesting or on a text node over 10 MB, or when the decoding failed.
constexpr int kParseOptions = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                              HTML_PARSE_NONET | HTML_PARSE_COMPACT | HTML_PARSE_IGNORE_ENC;

bool Complete(const Parsed& parsed, const htmlParserCtxt& parser) {
    return parsed.doc != nullptr && parser.disableSAX == 0 && parser.instate != XML_PARSER_EOF &&
           parser.errNo != XML_ERR_NO_MEMORY && !decodingFailed;
}

Parsed Parse(std::string_view bytes, const char* encoding) {
    Parsed parsed;
    HtmlParser parser(htmlNewParserCtxt());
    if (parser == nullptr) return parsed;
    decodingFailed = false;
    parsed.doc.reset(htmlCtxtReadMemory(parser.get(), bytes.data(), static_cast<int>(bytes.size()),
                                        nullptr, encoding, kParseOptions));
    parsed.complete = Complete(parsed, *parser);
    return parsed;
}

// The page as it came, UTF-8: read in the parser's own encoding, so nothing
// converts it. (Naming "UTF-8" to htmlCtxtReadMemory would copy the whole
// page through a UTF-8-to-UTF-8 converter.)
Parsed ParseUtf8(std::string_view bytes) {
    Parsed parsed;
    HtmlParser parser(htmlNewParserCtxt());
    if (parser == nullptr) return parsed;
    xmlParserInputBufferPtr buffer =
        xmlParserInputBufferCreateMem(bytes.data(), static_cast<int>(bytes.size()), XML_CHAR_ENCODING_UTF8);
    if (buffer == nullptr) return parsed;
    xmlParserInputPtr input = xmlNewIOInputStream(parser.get(), buffer, XML_CHAR_ENCODING_UTF8);
    if (input == nullptr) {
        xmlFreeParserInputBuffer(buffer);
        return parsed;
    }
    inputPush(parser.get(), input);  // the parser frees it
    htmlCtxtUseOptions(parser.get(), kParseOptions);
    decodingFailed = false;
    htmlParseDocument(parser.get());
    parsed.doc.reset(std::exchange(parser->myDoc, nullptr));
    parsed.complete = Complete(parsed, *parser);
    return parsed;
}

std::string ToUtf8(const Text& gbk);

// The system's GBK text as the parser reads it: decoded by the parser itself
// (as fast as a parse can be); where its decoder gives up on a byte the
// system's own conversion does not, from the UTF-8 of that conversion.
Parsed ParseGbk(const Text& gbk) {
    Parsed parsed = Parse(gbk.View(), "CP936");
    if (decodingFailed) parsed = ParseUtf8(ToUtf8(gbk));
    return parsed;
}

// Evaluates expressions over one document, each compiled once: the same few
// run for every result of the page.
class XPath {
public:
    explicit XPath(xmlDoc* doc) : context_(xmlXPathNewContext(doc)) {}

    bool Valid() const { return context_ != nullptr; }
    // Nodes of `expression` evaluated at `node`, in document order; false when
    // the evaluation failed (a limit of the XPath engine).
    bool Select(const std::string& expression, xmlNode* node, XPathObject& result) {
        auto [at, added] = compiled_.try_emplace(expression);
        if (added) at->second.reset(xmlXPathCompile(Xml(expression.c_str())));
        if (at->second == nullptr) return false;
        context_->node = node;
        result.reset(xmlXPathCompiledEval(at->second.get(), context_.get()));
        return result != nullptr && result->type == XPATH_NODESET;
    }
    static int Count(const XPathObject& result) {
        return result->nodesetval == nullptr ? 0 : result->nodesetval->nodeNr;
    }
    static xmlNode* At(const XPathObject& result, int index) {
        return result->nodesetval->nodeTab[index];
    }
    // The first node, or nullptr when there is none; `failed` set on an error.
    xmlNode* First(const std::string& expression, xmlNode* node, bool& failed) {
        XPathObject result;
        if (!Select(expression, node, result)) {
            failed = true;
            return nullptr;
        }
        return Count(result) > 0 ? At(result, 0) : nullptr;
    }

private:
    support::XPathContext context_;
    std::map<std::string, support::XPathExpression> compiled_;
};

bool Named(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, Xml(name));
}

// Elements whose text is never shown.
bool Hidden(const xmlNode* node) { return Named(node, "script") || Named(node, "style"); }

std::string Attribute(const xmlNode* node, const char* name) {
    const XmlString value(xmlGetProp(node, Xml(name)));
    return std::string(View(value.get()));
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Whether one of the element's class tokens is `c.name` (or begins with it).
// Reads the attribute in place: it runs for every element inside a result.
bool HasClass(const xmlNode* node, const ClassName& c) {
    const xmlAttr* attribute = xmlHasProp(node, Xml("class"));
    if (attribute == nullptr || attribute->children == nullptr) return false;
    const std::string_view classes = View(attribute->children->content);
    const std::string_view name = c.name;
    std::size_t at = 0;
    while (at < classes.size()) {
        while (at < classes.size() && IsBlank(classes[at])) ++at;
        std::size_t end = at;
        while (end < classes.size() && !IsBlank(classes[end])) ++end;
        const std::string_view token = classes.substr(at, end - at);
        if (c.prefix ? token.substr(0, name.size()) == name : token == name) return true;
        at = end;
    }
    return false;
}

bool HasAbstractClass(const xmlNode* node) {
    return std::any_of(std::begin(kAbstractClasses), std::end(kAbstractClasses),
                       [&](const ClassName& c) { return HasClass(node, c); });
}

// The next node after `node` in document order, below `top` only; its
// children are skipped when `skipChildren`.
const xmlNode* NextBelow(const xmlNode* node, const xmlNode* top, bool skipChildren) {
    if (!skipChildren && node->children != nullptr) return node->children;
    while (node != nullptr && node != top && node->next == nullptr) node = node->parent;
    return node == nullptr || node == top ? nullptr : node->next;
}

// What one walk of a container finds: its outermost abstract elements in
// document order, and whether an element outside its heading and abstracts
// is labelled as an advertisement.
struct ContainerParts {
    std::vector<const xmlNode*> abstracts;
    bool advertisement = false;
};

bool IsAdvertisementLabel(const xmlNode* text) {
    const std::string_view label = reinterpret_cast<const char*>(kAdvertisementLabel);
    std::string_view content = View(text->content);
    while (!content.empty() && IsBlank(content.front())) content.remove_prefix(1);
    while (!content.empty() && IsBlank(content.back())) content.remove_suffix(1);
    // A highlighted 广告 is a word of the query, not a label.
    return content == label && text->parent != nullptr && !Named(text->parent, "em");
}

ContainerParts ReadContainer(const xmlNode* container) {
    ContainerParts parts;
    for (const xmlNode* node = container->children; node != nullptr;) {
        bool skip = false;
        if (node->type == XML_ELEMENT_NODE) {
            if (HasAbstractClass(node)) {
                parts.abstracts.push_back(node);
                skip = true;
            } else if (Named(node, "h3") || Hidden(node)) {
                skip = true;
            }
        } else if (node->type == XML_TEXT_NODE && IsAdvertisementLabel(node)) {
            parts.advertisement = true;
        }
        node = NextBelow(node, container, skip);
    }
    return parts;
}

// Text for measuring, in the form the block pattern sees in the browser's
// serialised page: "&", "<", ">" and the no-break space escaped as entities,
// so a title can never fake an em element and "&gt;" stays a mark that is not
// measured. Line breaks and tabs become blanks, which are not measured: they
// are how the page's source is indented, not text.
void AppendEscaped(std::string_view text, std::string& out) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (IsBlank(c)) {
            out += ' ';
        } else if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
            out += "&nbsp;";
            ++i;
        } else {
            out += c;
        }
    }
}

// The text below `parent` with its em elements kept as tags and every other
// element unwrapped; comments (they hold decoy copies with em) and hidden
// elements dropped, and span elements too when `dropSpans`. The parser's
// nesting limit bounds the recursion.
void AppendMarkup(const xmlNode* parent, bool dropSpans, std::string& out) {
    for (const xmlNode* node = parent->children; node != nullptr; node = node->next) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            AppendEscaped(View(node->content), out);
        } else if (node->type != XML_ELEMENT_NODE || Hidden(node) ||
                   (dropSpans && Named(node, "span"))) {
            continue;
        } else if (Named(node, "em")) {
            out += "<em>";
            AppendMarkup(node, dropSpans, out);
            out += "</em>";
        } else {
            AppendMarkup(node, dropSpans, out);
        }
    }
}

void AppendPlainText(const xmlNode* parent, std::string& out) {
    for (const xmlNode* node = parent->children; node != nullptr; node = node->next) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            out += View(node->content);
        } else if (node->type == XML_ELEMENT_NODE && !Hidden(node)) {
            AppendPlainText(node, out);
        }
    }
}

// Runs of blanks and no-break spaces become one blank; none at either end.
std::string CollapseBlanks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool blank = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool isBlank = IsBlank(text[i]);
        if (text[i] == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
            isBlank = true;
            ++i;
        }
        if (isBlank) {
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += text[i];
    }
    return out;
}

std::string PlainText(const xmlNode* node) {
    std::string text;
    AppendPlainText(node, text);
    return CollapseBlanks(text);
}

Text ToGbk(std::string_view utf8) {
    return Text(platform::WideToMultiByte(platform::MultiByteToWide(utf8, platform::kCodePageUtf8),
                                          platform::kCodePageGbk, true));
}

std::string ToUtf8(const Text& gbk) {
    return platform::WideToMultiByte(platform::MultiByteToWide(gbk.View(), platform::kCodePageGbk),
                                     platform::kCodePageUtf8);
}

bool IsWebAddress(std::string_view address) {
    auto startsWith = [&](std::string_view prefix) {
        if (address.size() <= prefix.size()) return false;
        return std::equal(prefix.begin(), prefix.end(), address.begin(), [](char p, char c) {
            return (c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) == p;
        });
    };
    return startsWith("http://") || startsWith("https://");
}

std::string TrimBlanks(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

// The container's mu when it is a web address, else the "url" of the first
// data-feedback JSON inside it that has one. Engine hosts are real sites too
// (baijiahao.baidu.com), so no host is dropped by name.
std::string RealAddress(const xmlNode* container) {
    std::string mu = TrimBlanks(Attribute(container, "mu"));
    if (IsWebAddress(mu)) return mu;
    for (const xmlNode* node = container->children; node != nullptr;
         node = NextBelow(node, container, false)) {
        if (node->type != XML_ELEMENT_NODE || xmlHasProp(node, Xml("data-feedback")) == nullptr) {
            continue;
        }
        const auto json = nlohmann::json::parse(Attribute(node, "data-feedback"), nullptr, false);
        if (!json.is_object()) continue;
        const auto url = json.find("url");
        if (url == json.end() || !url->is_string()) continue;
        std::string address = TrimBlanks(url->get<std::string>());
        if (IsWebAddress(address)) return address;
    }
    return {};
}

// The first link with an href inside an h3 inside the container, in document
// order, or nullptr.
const xmlNode* TitleLink(const xmlNode* container) {
    for (const xmlNode* node = container->children; node != nullptr;
         node = NextBelow(node, container, false)) {
        if (!Named(node, "a") || xmlHasProp(node, Xml("href")) == nullptr) continue;
        for (const xmlNode* up = node->parent; up != nullptr && up != container; up = up->parent) {
            if (Named(up, "h3")) return node;
        }
    }
    return nullptr;
}

bool HasAnyClass(const xmlNode* node, const char* const* names, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (HasClass(node, ClassName{names[i], false})) return true;
    }
    return false;
}

// Every organic result's container in document order: the outermost element
// with all the result classes and none of a card's or an advertisement's,
// holding a titled link, never inside a card or an advertisement. One walk of
// the tree; the parser's nesting limit bounds the recursion.
void FindContainers(const xmlNode* parent, bool inside, std::vector<const xmlNode*>& out) {
    for (const xmlNode* node = parent->children; node != nullptr; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        // Most elements have no class, or one without "result" in it (which
        // every container, card and advertisement class holds).
        const xmlAttr* classes = xmlHasProp(node, Xml("class"));
        const bool mayMatter =
            classes != nullptr && classes->children != nullptr &&
            std::strstr(reinterpret_cast<const char*>(classes->children->content), "result") !=
                nullptr;
        if (!mayMatter) {
            FindContainers(node, inside, out);
            continue;
        }
        if (HasAnyClass(node, std::data(kNeverResultClasses), std::size(kNeverResultClasses))) {
            continue;  // nothing inside a card or an advertisement is a result
        }
        const bool container =
            HasAnyClass(node, std::data(kResultClasses), std::size(kResultClasses)) &&
            std::all_of(std::begin(kResultClasses), std::end(kResultClasses), [&](const char* c) {
                return HasClass(node, ClassName{c, false});
            });
        if (container && !inside && TitleLink(node) != nullptr) out.push_back(node);
        FindContainers(node, inside || container, out);
    }
}

}  // namespace

DomPage ReadPageDom(const Text& html, std::string_view original) {
    DomPage page;
    if (html.IsEmpty()) return page;
    InitialiseLibxml();
    const QuietErrors quiet;
    const Parsed parsed = original.empty() ? ParseGbk(html) : ParseUtf8(original);
    XPath xpath(parsed.doc.get());
    if (!parsed.complete || !xpath.Valid()) {
        page.limitHit = true;
        return page;
    }
    xmlNode* root = reinterpret_cast<xmlNode*>(parsed.doc.get());
    bool failed = false;
    if (const xmlNode* title = xpath.First(kPageTitleExpression, root, failed)) {
        page.title = ToGbk(PlainText(title));
    }

    std::vector<const xmlNode*> containers;
    if (!failed) FindContainers(root, false, containers);
    for (const xmlNode* container : containers) {
        const xmlNode* link = TitleLink(container);
        const ContainerParts parts = ReadContainer(container);
        if (parts.advertisement) continue;
        DomResult result;
        result.address = ToGbk(Attribute(link, "href"));
        result.url = ToGbk(RealAddress(container));
        std::string markup;
        AppendMarkup(link, false, markup);
        result.title = ToGbk(markup);
        result.plainTitle = ToGbk(PlainText(link));
        markup.clear();
        for (const xmlNode* abstract : parts.abstracts) AppendMarkup(abstract, true, markup);
        result.abstract = ToGbk(markup);
        page.results.push_back(std::move(result));
    }
    // The notice matters only on a page without results; looking for it walks
    // every text of the page.
    if (!failed && page.results.empty()) {
        page.noResultsNotice = xpath.First(NoticeExpression(), root, failed) != nullptr;
    }
    if (failed) {
        page.limitHit = true;
        page.results.clear();
    }
    return page;
}

Text PlainTextOfHtml(const Text& fragment) {
    if (fragment.IsEmpty()) return Text();
    InitialiseLibxml();
    const QuietErrors quiet;
    const Parsed parsed = ParseGbk(fragment);
    if (parsed.doc == nullptr) return Text();
    return ToGbk(PlainText(reinterpret_cast<const xmlNode*>(parsed.doc.get())));
}

}  // namespace tallowin::check
