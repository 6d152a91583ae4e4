// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A page's HTML as a tree, for the engines' readers: libxml2's HTML parser and
// XPath, and the texts a reader takes from the tree (the markup a result is
// measured by, plain text, attributes). Every engine reads through these, so
// a result is measured the same way whichever engine found it.

#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "common/Text.h"
#include "support/CHandles.h"

namespace tallowin::check::dom {

using common::Text;

inline const xmlChar* Xml(const char* text) { return reinterpret_cast<const xmlChar*>(text); }
inline std::string_view View(const xmlChar* text) {
    return text == nullptr ? std::string_view() : reinterpret_cast<const char*>(text);
}

void InitialiseLibxml();

// Parser and XPath errors are expected on real pages and say nothing useful:
// kept off stderr for the time of one reading. An error of the parser's
// character decoding is noted: the parser stops there without saying so.
class QuietErrors {
public:
    QuietErrors();
    ~QuietErrors() { xmlSetStructuredErrorFunc(context_, handler_); }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

private:
    xmlStructuredErrorFunc handler_;
    void* context_;
};

using support::XmlString;
using support::XPathObject;

struct Parsed {
    support::XmlDocument doc;
    bool complete = false;
};

// The system's GBK text as the parser reads it (the meta charset is ignored).
// Not complete when the parser halted before the end, which it does past 256
// levels of nesting or on a text node over 10 MB, or when the decoding failed.
// Call it under QuietErrors.
Parsed ParseGbk(const Text& gbk);
// The page as it came, UTF-8, read in the parser's own encoding so that
// nothing converts it. Call it under QuietErrors.
Parsed ParseUtf8(std::string_view bytes);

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

// A page parsed for reading, its parser's and XPath's errors kept quiet while
// it lives.
class Document {
public:
    // `original`, when at hand, is the same page as it came (UTF-8): it is
    // parsed instead of the GBK converted back.
    explicit Document(const Text& gbk, std::string_view original = {});
    // Parsed to its end and ready for XPath; else nothing of it may be taken
    // as the whole page.
    bool Readable() const { return parsed_.complete && xpath_.Valid(); }
    xmlNode* Root() const { return reinterpret_cast<xmlNode*>(parsed_.doc.get()); }
    XPath& Paths() { return xpath_; }

private:
    QuietErrors quiet_;
    Parsed parsed_;
    XPath xpath_;
};

// An XPath test that the context element has the class token `token`.
std::string XPathHasClass(const char* token);

bool Named(const xmlNode* node, const char* name);
// Elements whose text is never shown.
bool Hidden(const xmlNode* node);
std::string Attribute(const xmlNode* node, const char* name);
bool IsBlank(char c);

// A class token, matched whole or, for hashed names that change with every
// front-end build of an engine ("summary-text_15QGa"), by its prefix.
struct ClassName {
    const char* name;
    bool prefix;
};
// Whether one of the element's class tokens is `c.name` (or begins with it).
// Reads the attribute in place: it runs for every element inside a result.
bool HasClass(const xmlNode* node, const ClassName& c);

// The next node after `node` in document order, below `top` only; its
// children are skipped when `skipChildren`.
const xmlNode* NextBelow(const xmlNode* node, const xmlNode* top, bool skipChildren);

// Elements a reader leaves out of a text (with everything inside them).
using Dropped = std::function<bool(const xmlNode*)>;

// The text below `parent` with its em elements kept as tags and every other
// element unwrapped, for measuring: "&", "<", ">" and the no-break space
// escaped as the browser's serialised page has them, blanks for line breaks.
// Comments (they hold decoy copies with em, or an engine's highlight marks)
// and hidden elements dropped, and those `dropped` names.
void AppendMarkup(const xmlNode* parent, const Dropped& dropped, std::string& out);

// The shown text of a node, blanks collapsed and trimmed.
std::string PlainText(const xmlNode* node);

Text ToGbk(std::string_view utf8);
std::string ToUtf8(const Text& gbk);

// An http or https address, scheme in any case.
bool IsWebAddress(std::string_view address);
std::string TrimBlanks(std::string_view text);

}  // namespace tallowin::check::dom
