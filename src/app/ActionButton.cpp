// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ActionButton.h"

namespace tallowin::app {

ActionButton::ActionButton(QWidget* parent) : QPushButton(parent) {
    // The click reaches the action only while one is set; action_ is a QPointer, so an action
    // deleted elsewhere reads as null here.
    connect(this, &QPushButton::clicked, this, [this] {
        if (action_) action_->trigger();
    });
}

void ActionButton::SetAction(QAction* action, bool ownCaption) {
    if (action_ == action && ownCaption_ == ownCaption) return;
    // The old connection goes first, so changes of a former action no longer reach this button.
    disconnect(changed_);
    action_ = action;
    ownCaption_ = ownCaption;
    if (action_) changed_ = connect(action_, &QAction::changed, this, [this] { Follow(); });
    Follow();
}

void ActionButton::Follow() {
    if (!action_) return;
    if (!ownCaption_) setText(action_->text());
    // A tooltip that only repeats the text is dropped.
    setToolTip(action_->toolTip() == action_->text() ? QString() : action_->toolTip());
    setEnabled(action_->isEnabled());
}

}  // namespace tallowin::app
