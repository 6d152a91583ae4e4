// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/PageText.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "support/CHandles.h"
#include "support/CodePages.h"

namespace tallowin::sources {

namespace {

constexpr std::size_t kMetaWindow = 4096;

std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The value after "charset=" at `at`: quotes and blanks skipped, up to a delimiter.
std::string CharsetValue(std::string_view s, std::size_t at) {
    at += std::strlen("charset");
    while (at < s.size() && (s[at] == ' ' || s[at] == '=' || s[at] == '"' || s[at] == '\''))
        ++at;
    std::size_t end = at;
    while (end < s.size() && (std::isalnum(static_cast<unsigned char>(s[end])) != 0 ||
                              s[end] == '-' || s[end] == '_' || s[end] == '.' || s[end] == ':'))
        ++end;
    return std::string(s.substr(at, end - at));
}

// Names pages give mapped to what iconv decodes best: GB2312 and GBK pages
// routinely hold characters only GB18030 names, and Big5 pages Hong Kong ones.
std::string IconvName(const std::string& name) {
    const std::string lower = Lower(name);
    if (lower == "gb2312" || lower == "gbk" || lower == "gb18030" || lower == "x-gbk" ||
        lower == "cp936" || lower == "euc-cn")
        return "GB18030";
    if (lower == "big5" || lower == "big5-hkscs" || lower == "x-x-big5") return "BIG5-HKSCS";
    if (lower == "utf8") return "UTF-8";
    if (lower == "ascii" || lower == "us-ascii") return "UTF-8";
    return name;
}

std::string MetaCharset(std::string_view body) {
    const std::string head = Lower(body.substr(0, std::min(body.size(), kMetaWindow)));
    for (std::size_t meta = head.find("<meta"); meta != std::string::npos;
         meta = head.find("<meta", meta + 1)) {
        const std::size_t close = head.find('>', meta);
        const std::string_view tag(head.data() + meta,
                                   (close == std::string::npos ? head.size() : close) - meta);
        const std::size_t at = tag.find("charset");
        if (at != std::string_view::npos) {
            std::string value = CharsetValue(tag, at);
            if (!value.empty()) return value;
        }
    }
    return {};
}

void AppendReplacement(std::string& out) { out += "\xEF\xBF\xBD"; }

// Plain UTF-8 checking, for a charset iconv cannot open.
std::string SanitiseUtf8(std::string_view body) {
    std::string out;
    out.reserve(body.size());
    for (std::size_t i = 0; i < body.size();) {
        std::size_t n = 1;
        const auto b = static_cast<unsigned char>(body[i]);
        if (b >= 0xF0) n = 4;
        else if (b >= 0xE0) n = 3;
        else if (b >= 0xC0) n = 2;
        if (i + n <= body.size() && support::IsValidUtf8(body.substr(i, n)) && (b < 0x80 || b >= 0xC0)) {
            out.append(body.substr(i, n));
            i += n;
        } else {
            AppendReplacement(out);
            ++i;
        }
    }
    return out;
}

bool Skipped(const xmlNode* node) {
    static constexpr std::array<const char*, 9> kNames = {
        "script", "style", "noscript", "template", "head", "svg", "iframe", "object", "select"};
    const auto* name = reinterpret_cast<const char*>(node->name);
    for (const char* n : kNames)
        if (std::strcmp(name, n) == 0) return true;
    return xmlHasProp(node, reinterpret_cast<const xmlChar*>("hidden")) != nullptr;
}

bool IsBlock(const char* name) {
    static constexpr std::array<const char*, 28> kBlocks = {
        "p",  "div", "br", "li", "h1", "h2", "h3", "h4", "h5", "h6", "tr", "td", "th", "section",
        "article", "table", "blockquote", "pre", "ul", "ol", "dd", "dt", "dl", "header", "footer",
        "main", "aside", "nav"};
    for (const char* n : kBlocks)
        if (std::strcmp(name, n) == 0) return true;
    return false;
}

// Collapses blanks to one space and keeps line breaks between blocks.
class TextCollector {
public:
    void Text(std::string_view s) {
        for (const char c : s) {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
                pendingSpace_ = true;
            } else {
                if (pendingSpace_ && !out_.empty() && out_.back() != '\n') out_ += ' ';
                pendingSpace_ = false;
                out_ += c;
            }
        }
    }
    void Break() {
        pendingSpace_ = false;
        if (!out_.empty() && out_.back() != '\n') out_ += '\n';
    }
    std::string Take() {
        while (!out_.empty() && (out_.back() == '\n' || out_.back() == ' ')) out_.pop_back();
        return std::move(out_);
    }

private:
    std::string out_;
    bool pendingSpace_ = false;
};

enum class Visit { Descend, Skip, Stop };

// Visits `first`, its siblings and everything below them in document order:
// `enter` on the way down, `leave` once an entered node's children are done.
// A loop, not recursion: a page nested a million deep is a page like any other.
template <class Enter, class Leave>
void WalkTree(const xmlNode* first, Enter enter, Leave leave) {
    const xmlNode* top = first != nullptr ? first->parent : nullptr;
    for (const xmlNode* n = first; n != nullptr;) {
        const Visit visit = enter(n);
        if (visit == Visit::Stop) return;
        if (visit == Visit::Descend) {
            if (n->children != nullptr) {
                n = n->children;
                continue;
            }
            leave(n);
        }
        while (n->next == nullptr) {
            n = n->parent;
            if (n == nullptr || n == top) return;
            leave(n);
        }
        n = n->next;
    }
}

bool IsElement(const xmlNode* n, const char* name) {
    return n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

void CollectText(const xmlNode* first, TextCollector& out, bool& hasScript) {
    WalkTree(
        first,
        [&](const xmlNode* n) {
            if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
                if (n->content != nullptr) out.Text(reinterpret_cast<const char*>(n->content));
                return Visit::Skip;
            }
            if (n->type != XML_ELEMENT_NODE) return Visit::Skip;
            if (IsElement(n, "script")) hasScript = true;
            if (Skipped(n)) return Visit::Skip;
            if (IsBlock(reinterpret_cast<const char*>(n->name))) out.Break();
            return Visit::Descend;
        },
        [&](const xmlNode* n) {
            if (IsBlock(reinterpret_cast<const char*>(n->name))) out.Break();
        });
}

const xmlNode* FindElement(const xmlNode* first, const char* name) {
    const xmlNode* found = nullptr;
    WalkTree(
        first,
        [&](const xmlNode* n) {
            if (IsElement(n, name)) {
                found = n;
                return Visit::Stop;
            }
            return n->type == XML_ELEMENT_NODE ? Visit::Descend : Visit::Skip;
        },
        [](const xmlNode*) {});
    return found;
}

// A NUL ends neither the page nor its text: a browser shows what follows it.
std::string_view WithoutNul(std::string_view s, std::string& copy) {
    if (s.find('\0') == std::string_view::npos) return s;
    copy.assign(s);
    std::replace(copy.begin(), copy.end(), '\0', ' ');
    return copy;
}

}  // namespace

std::string DetectCharset(std::string_view body, std::string_view contentType, std::string* how) {
    auto answer = [how](const char* source, const std::string& name) {
        if (how != nullptr) *how = source;
        return IconvName(name);
    };
    // The byte-order mark first, as browsers take it: it cannot be wrong about
    // the bytes it stands in front of, and a header or a tag naming another
    // charset would turn the page into noise.
    if (body.starts_with("\xEF\xBB\xBF")) return answer("bom", "UTF-8");
    if (body.starts_with("\xFF\xFE")) return answer("bom", "UTF-16LE");
    if (body.starts_with("\xFE\xFF")) return answer("bom", "UTF-16BE");
    const std::string type = Lower(contentType);
    if (const std::size_t at = type.find("charset"); at != std::string::npos) {
        std::string value = CharsetValue(type, at);
        if (!value.empty()) return answer("header", value);
    }
    if (std::string meta = MetaCharset(body); !meta.empty()) return answer("meta", meta);
    const support::Uchardet detector(uchardet_new());
    std::string guess;
    if (detector != nullptr && uchardet_handle_data(detector.get(), body.data(), body.size()) == 0) {
        uchardet_data_end(detector.get());
        const char* name = uchardet_get_charset(detector.get());
        if (name != nullptr) guess = name;
    }
    if (!guess.empty()) return answer("detected", guess);
    return answer("default", "UTF-8");
}

std::string DecodeToUtf8(std::string_view body, const std::string& charset) {
    // glibc's UTF-8 decoder lets some ill-formed sequences through; ours does not.
    if (Lower(IconvName(charset)) == "utf-8") {
        if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
        return SanitiseUtf8(body);
    }
    const support::Iconv cd = support::OpenIconv("UTF-8", charset.c_str());
    if (cd == nullptr) return SanitiseUtf8(body);
    std::string out;
    out.reserve(body.size() * 3 / 2);
    std::array<char, 16384> buffer{};
    auto* in = const_cast<char*>(body.data());
    std::size_t inLeft = body.size();
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        std::size_t outLeft = buffer.size();
        const std::size_t r = iconv(cd.get(), &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer.data(), buffer.size() - outLeft);
        if (r == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG) continue;
            // EILSEQ, or EINVAL for a sequence cut off at the end.
            AppendReplacement(out);
            ++in;
            --inLeft;
        }
    }
    // A BOM of UTF-16 decodes to U+FEFF.
    if (std::string_view(out).starts_with("\xEF\xBB\xBF")) out.erase(0, 3);
    return out;
}

VisibleText ExtractVisibleText(std::string_view html) {
    VisibleText result;
    std::string copy;
    html = WithoutNul(html, copy);
    // XML_PARSE_HUGE (HTML_PARSE_HUGE in later libxml2) lifts the limit of 256
    // nested elements, past which the parser stops and the rest of the page,
    // shown whole by a browser, would be missing.
    const support::XmlDocument doc(htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                                                  HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                                      HTML_PARSE_NONET | HTML_PARSE_COMPACT | XML_PARSE_HUGE));
    if (doc == nullptr) return result;
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (const xmlNode* title = FindElement(root, "title")) {
        const support::XmlString content(xmlNodeGetContent(title));
        TextCollector t;
        if (content != nullptr) t.Text(reinterpret_cast<const char*>(content.get()));
        std::string s = t.Take();
        std::replace(s.begin(), s.end(), '\n', ' ');
        result.title = std::move(s);
    }
    TextCollector out;
    result.hasScript = FindElement(root, "script") != nullptr;
    const xmlNode* body = FindElement(root, "body");
    CollectText(body != nullptr ? body->children : root, out, result.hasScript);
    result.text = out.Take();
    return result;
}

}  // namespace tallowin::sources
