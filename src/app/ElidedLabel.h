// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A one-line label for text that may be longer than its room, a page's title
// and address: cut in the middle, where it says least, with the whole text as
// its tooltip. It never widens the layout it stands in.

#include <QLabel>
#include <QString>

namespace tallowin::app {

class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // Plain text; line breaks and runs of blanks read as one blank.
    void SetFullText(const QString& text, const QString& toolTip = {});
    const QString& FullText() const { return full_; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Elide();

    QString full_;
    QString toolTip_;
};

}  // namespace tallowin::app
