// SPDX-License-Identifier: GPL-3.0-or-later
#include "check/HtmlDom.h"

#include <libxml/HTMLparser.h>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "platform/CodePage.h"

namespace tallowin::check::dom {

namespace {

thread_local bool decodingFailed = false;
void NoteError(void*, xmlErrorPtr error) {
    if (error != nullptr && error->domain == XML_FROM_I18N) decodingFailed = true;
}

constexpr int kParseOptions = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                              HTML_PARSE_NONET | HTML_PARSE_COMPACT | HTML_PARSE_IGNORE_ENC;

// Not complete when the parser halted before the end, which it does past 256
// levels of nesting or on a text node over 10 MB, or when the decoding failed.
bool Complete(const Parsed& parsed, const htmlParserCtxt& parser) {
    return parsed.doc != nullptr && parser.disableSAX == 0 && parser.instate != XML_PARSER_EOF &&
           parser.errNo != XML_ERR_NO_MEMORY && !decodingFailed;
}

// The page parsed from `bytes` in `encoding` (the meta charset is ignored).
Parsed Parse(std::string_view bytes, const char* encoding) {
    Parsed parsed;
    support::HtmlParser parser(htmlNewParserCtxt());
    if (parser == nullptr) return parsed;
    decodingFailed = false;
    parsed.doc.reset(htmlCtxtReadMemory(parser.get(), bytes.data(), static_cast<int>(bytes.size()),
                                        nullptr, encoding, kParseOptions));
    parsed.complete = Complete(parsed, *parser);
    return parsed;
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

}  // namespace

void InitialiseLibxml() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

QuietErrors::QuietErrors() : handler_(xmlStructuredError), context_(xmlStructuredErrorContext) {
    xmlSetStructuredErrorFunc(nullptr, NoteError);
}

Document::Document(const Text& gbk, std::string_view original)
    : parsed_(original.empty() ? ParseGbk(gbk) : ParseUtf8(original)), xpath_(parsed_.doc.get()) {}

// Decoded by the parser itself (as fast as a parse can be); where its decoder
// gives up on a byte the system's own conversion does not, from the UTF-8 of
// that conversion.
Parsed ParseGbk(const Text& gbk) {
    Parsed parsed = Parse(gbk.View(), "CP936");
    if (decodingFailed) parsed = ParseUtf8(ToUtf8(gbk));
    return parsed;
}

// (Naming "UTF-8" to htmlCtxtReadMemory would copy the whole page through a
// UTF-8-to-UTF-8 converter.)
Parsed ParseUtf8(std::string_view bytes) {
    Parsed parsed;
    support::HtmlParser parser(htmlNewParserCtxt());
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

std::string XPathHasClass(const char* token) {
    return std::string("contains(concat(' ',normalize-space(@class),' '),' ") + token + " ')";
}

bool Named(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, Xml(name));
}

bool Hidden(const xmlNode* node) { return Named(node, "script") || Named(node, "style"); }

std::string Attribute(const xmlNode* node, const char* name) {
    const XmlString value(xmlGetProp(node, Xml(name)));
    return std::string(View(value.get()));
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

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

const xmlNode* NextBelow(const xmlNode* node, const xmlNode* top, bool skipChildren) {
    if (!skipChildren && node->children != nullptr) return node->children;
    while (node != nullptr && node != top && node->next == nullptr) node = node->parent;
    return node == nullptr || node == top ? nullptr : node->next;
}

void AppendMarkup(const xmlNode* parent, const Dropped& dropped, std::string& out) {
    for (const xmlNode* node = parent->children; node != nullptr; node = node->next) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            AppendEscaped(View(node->content), out);
        } else if (node->type != XML_ELEMENT_NODE || Hidden(node) || (dropped && dropped(node))) {
            continue;
        } else if (Named(node, "em")) {
            out += "<em>";
            AppendMarkup(node, dropped, out);
            out += "</em>";
        } else {
            AppendMarkup(node, dropped, out);
        }
    }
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

}  // namespace tallowin::check::dom
