// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/QtText.h"

#include <string>

#include "platform/CodePage.h"

namespace tallowin::platform_gui {

QString ToQString(const common::Text& text) {
    // The Text's bytes are read as GBK and widened to UTF-16, which QString copies together with
    // its count of units, so no terminating NUL is needed.
    const std::u16string wide = platform::MultiByteToWide(text.View(), platform::kCodePageGbk);
    return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

common::Text FromQString(const QString& text) {
    // utf16() exposes the QString's own buffer, viewed in place as char16_t; size() counts UTF-16
    // units, not characters.
    const std::u16string_view wide(reinterpret_cast<const char16_t*>(text.utf16()),
                                   static_cast<std::size_t>(text.size()));
    return common::Text(platform::WideToMultiByte(wide, platform::kCodePageGbk));
}

QString PlainToolTip(const QString& text) {
    // An empty text is returned as it is instead of being wrapped in an empty paragraph.
    if (text.isEmpty()) return text;
    return u"<p style=\"white-space:pre-wrap\">"_qs + text.toHtmlEscaped().replace(u'\n', u"<br>"_qs) +
           u"</p>"_qs;
}

}  // namespace tallowin::platform_gui
