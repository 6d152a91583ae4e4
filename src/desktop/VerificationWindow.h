// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shows the search browser to the user while the engine asks for its robot
// check, so a person can pass it; the run goes on once the browser is back on
// a result page. The browser's view is borrowed and put back on close.

#include <QPointer>
#include <QRect>
#include <QWidget>

class QPushButton;
class QLabel;

namespace tallowin::support {
class BrowserControl;
}

namespace tallowin::desktop {

inline constexpr int kVerificationMinWidth = 800;
inline constexpr int kVerificationMinHeight = 600;

class VerificationWindow : public QWidget {
    Q_OBJECT

public:
    // owner may be null (the command line has no main window).
    VerificationWindow(QWidget* owner, support::BrowserControl& browser);
    ~VerificationWindow() override;

    bool GaveUp() const { return gaveUp_; }

    QLabel* 标签_提示 = nullptr;
    QPushButton* 按钮_放弃 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ReturnBrowser();

    support::BrowserControl& browser_;
    QPointer<QWidget> view_;
    QPointer<QWidget> viewParent_;
    QRect viewGeometry_;
    bool viewWasVisible_ = false;
    bool gaveUp_ = false;
};

}  // namespace tallowin::desktop
