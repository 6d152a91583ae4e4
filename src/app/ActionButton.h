// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A push button that is a view of an action: it shows the action's text
// (unless it keeps a caption of its own), tooltip and enabled state as they
// change, and a click triggers the action. A button whose command changes
// with the window's state is given the action that applies.

#include <QAction>
#include <QPointer>
#include <QPushButton>

namespace tallowin::app {

class ActionButton final : public QPushButton {
    Q_OBJECT

public:
    explicit ActionButton(QWidget* parent = nullptr);

    // Shows `action` from now on; with `ownCaption` the button keeps its text.
    void SetAction(QAction* action, bool ownCaption = false);
    QAction* Action() const { return action_; }

private:
    void Follow();

    QPointer<QAction> action_;
    bool ownCaption_ = false;
    QMetaObject::Connection changed_;
};

}  // namespace tallowin::app
