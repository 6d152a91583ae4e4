// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Owners of the C libraries' handles (libxml2, iconv, uchardet): each frees
// its handle with the library's own function when it goes, so no path out of
// a function leaks one. Header only: a module includes it for the libraries
// it links.

#include <iconv.h>
#include <libxml/HTMLparser.h>
#include <libxml/globals.h>
#include <libxml/xpath.h>
#include <uchardet/uchardet.h>

#include <memory>
#include <type_traits>

namespace tallowin::support {

template <auto Free>
struct FreeWith {
    template <typename T>
    void operator()(T* handle) const {
        Free(handle);
    }
};

using XmlDocument = std::unique_ptr<xmlDoc, FreeWith<xmlFreeDoc>>;
using HtmlParser = std::unique_ptr<htmlParserCtxt, FreeWith<htmlFreeParserCtxt>>;
using XPathContext = std::unique_ptr<xmlXPathContext, FreeWith<xmlXPathFreeContext>>;
using XPathObject = std::unique_ptr<xmlXPathObject, FreeWith<xmlXPathFreeObject>>;
using XPathExpression = std::unique_ptr<xmlXPathCompExpr, FreeWith<xmlXPathFreeCompExpr>>;

// xmlFree is a variable the library sets, not a function.
struct XmlFree {
    void operator()(xmlChar* text) const { xmlFree(text); }
};
using XmlString = std::unique_ptr<xmlChar, XmlFree>;

struct IconvClose {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using Iconv = std::unique_ptr<void, IconvClose>;
// A conversion from `from` to `to`; null when iconv does not know either.
inline Iconv OpenIconv(const char* to, const char* from) {
    const iconv_t cd = iconv_open(to, from);
    return Iconv(cd == reinterpret_cast<iconv_t>(-1) ? nullptr : cd);
}

using Uchardet = std::unique_ptr<std::remove_pointer_t<uchardet_t>, FreeWith<uchardet_delete>>;

}  // namespace tallowin::support
