// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shows the search browser to the user while the engine asks for its robot
// check, so a person can pass it; the run goes on once the browser is back on
// a result page. The browser's view is borrowed and put back on close. Not
// modal; Esc, 放弃本次检查 or closing it ends the run.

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
// Its size when the screen has room for it.
inline constexpr int kVerificationWidth = 960;
inline constexpr int kVerificationHeight = 720;

class VerificationWindow : public QWidget {
    Q_OBJECT

public:
    // owner may be null (the command line has no main window); `engineName`
    // (GBK) is the engine's, Baidu's when null.
    VerificationWindow(QWidget* owner, support::BrowserControl& browser, const char* engineName = nullptr);
    ~VerificationWindow() override;

    bool GaveUp() const { return gaveUp_; }

    QLabel* 标签_提示 = nullptr;
    QPushButton* 按钮_放弃 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void GiveUp();
    void Place(const QWidget* owner);
    void ReturnBrowser();

    support::BrowserControl& browser_;
    QPointer<QWidget> view_;
    QPointer<QWidget> viewParent_;
    QRect viewGeometry_;
    bool viewWasVisible_ = false;
    bool gaveUp_ = false;
};

}  // namespace tallowin::desktop
