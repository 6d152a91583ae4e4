// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ElidedLabel.h"

#include <QFontMetrics>
#include <QResizeEvent>

#include "platform/QtText.h"

namespace tallowin::app {

// Text is always shown as plain text on one line. With the Ignored horizontal policy the layout
// sets the width and may shrink it below sizeHint, so a long title never pushes the layout wider.
ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::SetFullText(const QString& text, const QString& toolTip) {
    // simplified() trims the ends and turns each run of whitespace, line breaks included, into one
    // blank, so the text is measured as a single line.
    full_ = text.simplified();
    // An empty tooltip falls back to the whole text.
    toolTip_ = toolTip.isEmpty() ? full_ : toolTip;
    Elide();
}

// The label can shrink to the width of the "……" mark.
QSize ElidedLabel::minimumSizeHint() const {
    return {fontMetrics().horizontalAdvance(u"……"_qs), QLabel::minimumSizeHint().height()};
}

// Its preferred width is the whole uncut text.
QSize ElidedLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(full_), QLabel::sizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    // Run after the base handler so that contentsRect() already has the new width.
    Elide();
}

void ElidedLabel::Elide() {
    // The width is that of the contents rect, so margins are left out; the middle is cut, so the
    // start and end stay.
    const QString shown = fontMetrics().elidedText(full_, Qt::ElideMiddle, contentsRect().width());
    setText(shown);
    // Titles come from pages: never taken as markup.
    setToolTip(shown == full_ ? QString() : platform_gui::PlainToolTip(toolTip_));
}

}  // namespace tallowin::app
