// SPDX-License-Identifier: GPL-3.0-or-later
#include "check/PageDom.h"

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "check/HtmlDom.h"

namespace tallowin::check {

namespace {

using namespace dom;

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

// Spans in an abstract (a date, say) are not measured.
bool IsSpan(const xmlNode* node) { return Named(node, "span"); }

bool HasAbstractClass(const xmlNode* node) {
    return std::any_of(std::begin(kAbstractClasses), std::end(kAbstractClasses),
                       [&](const ClassName& c) { return HasClass(node, c); });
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
    Document document(html, original);
    if (!document.Readable()) {
        page.limitHit = true;
        return page;
    }
    XPath& xpath = document.Paths();
    xmlNode* root = document.Root();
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
        AppendMarkup(link, {}, markup);
        result.title = ToGbk(markup);
        result.plainTitle = ToGbk(PlainText(link));
        markup.clear();
        for (const xmlNode* abstract : parts.abstracts) AppendMarkup(abstract, IsSpan, markup);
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
