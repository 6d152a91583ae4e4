// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/VerificationWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <algorithm>

#include "check/Engine.h"
#include "platform/QtText.h"
#include "support/BrowserControl.h"

namespace tallowin::desktop {

VerificationWindow::VerificationWindow(QWidget* owner, support::BrowserControl& browser, const char* engineName)
    : QWidget(owner, Qt::Window), browser_(browser), view_(browser.Widget()) {
    const QString engine = platform_gui::ToQString(engineName != nullptr ? engineName : check::BaiduEngine().name);
    setObjectName(u"VerificationWindow"_qs);
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Not modal: the main window stays usable, and its Esc, 停止检查 and 重 置
    // end the run and close this window.
    Place(owner);
    const auto updateTitle = [this, engine] {
        const QString title = browser_.Title();
        setWindowTitle(title.isEmpty() ? engine + u"安全验证"_qs : title);
    };
    updateTitle();
    if (auto* web = qobject_cast<QWebEngineView*>(view_.data())) {
        connect(web, &QWebEngineView::titleChanged, this, updateTitle);
    }

    标签_提示 = new QLabel(engine + u"要求安全验证。请在下方完成验证，完成后检查会自动继续。"_qs, this);
    标签_提示->setObjectName(u"标签_提示"_qs);
    按钮_放弃 = new QPushButton(u"放弃本次检查"_qs, this);
    按钮_放弃->setObjectName(u"按钮_放弃"_qs);
    // Enter belongs to the page's own button, never to ours.
    按钮_放弃->setAutoDefault(false);
    按钮_放弃->setFocusPolicy(Qt::TabFocus);
    connect(按钮_放弃, &QPushButton::clicked, this, [this] { GiveUp(); });
    // Esc stops the run here too, whatever has the keyboard.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, this, [this] { GiveUp(); });

    auto* top = new QHBoxLayout;
    top->addWidget(标签_提示, 1);
    top->addWidget(按钮_放弃);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    if (view_) {
        viewParent_ = view_->parentWidget();
        viewGeometry_ = view_->geometry();
        viewWasVisible_ = view_->isVisible();
        layout->addWidget(view_, 1);
        view_->show();
    }
    show();
    raise();
    activateWindow();
    if (view_) view_->setFocus(Qt::OtherFocusReason);
}

VerificationWindow::~VerificationWindow() { ReturnBrowser(); }

void VerificationWindow::GiveUp() {
    gaveUp_ = true;
    hide();
}

void VerificationWindow::Place(const QWidget* owner) {
    // On the screen that holds the main window, within its free area, over
    // the main window's middle.
    QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect room = screen->availableGeometry();
    // The frame this window will get, as the main window has it.
    const QSize frame = owner != nullptr ? owner->frameGeometry().size() - owner->size() : QSize();
    const QSize most(std::max(room.width() - frame.width(), 1), std::max(room.height() - frame.height(), 1));
    setMinimumSize(std::min(kVerificationMinWidth, most.width()), std::min(kVerificationMinHeight, most.height()));
    resize(std::min(kVerificationWidth, most.width()), std::min(kVerificationHeight, most.height()));
    QRect place(QPoint(), size() + frame);
    place.moveCenter(owner != nullptr ? owner->frameGeometry().center() : room.center());
    place.moveLeft(std::clamp(place.left(), room.left(), std::max(room.left(), room.right() + 1 - place.width())));
    place.moveTop(std::clamp(place.top(), room.top(), std::max(room.top(), room.bottom() + 1 - place.height())));
    move(place.topLeft());
}

void VerificationWindow::closeEvent(QCloseEvent* event) {
    // Closing the window is giving up: the run must not wait for a window nobody sees.
    gaveUp_ = true;
    event->accept();
}

void VerificationWindow::ReturnBrowser() {
    if (!view_) return;
    view_->setParent(viewParent_);
    view_->setGeometry(viewGeometry_);
    view_->setVisible(viewWasVisible_);
    view_ = nullptr;
}

}  // namespace tallowin::desktop
