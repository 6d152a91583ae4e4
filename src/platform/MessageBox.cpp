// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <deque>

#include "platform/QtText.h"

namespace tallowin::platform {
namespace {

std::uint32_t g_owner = 0;
// Queued test answers, taken from the front one per box.
std::deque<int> g_answers;
std::vector<ShownMessageBox> g_shown;

}  // namespace

int ShowMessageBox(const common::Text& text, const common::Text& title, int flags) {
    // While answers are queued, no box is shown: for example, with {kIdYes, kIdNo} queued the
    // first call returns kIdYes, the second kIdNo, and the third shows a real box; each answered
    // call is recorded.
    if (!g_answers.empty()) {
        const int answer = g_answers.front();
        g_answers.pop_front();
        g_shown.push_back({text, title, flags});
        return answer;
    }
    // The registry does not map handles back to widgets yet, so the box has no
    // parent; application-modal stands in for task-modal.
    QMessageBox box;
    box.setWindowModality(Qt::ApplicationModal);
    box.setText(platform_gui::ToQString(text));
    box.setWindowTitle(platform_gui::ToQString(title));
    // Only flags exactly equal to 16 get the error icon; a combination such as 16 | 256 falls to
    // the plain OK box.
    if (flags == kMbIconError) {
        box.setIcon(QMessageBox::Critical);
        box.setStandardButtons(QMessageBox::Ok);
    } else if ((flags & ~kMbDefaultButton2) == kMbYesNoInformation) {
        box.setIcon(QMessageBox::Information);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton((flags & kMbDefaultButton2) != 0 ? QMessageBox::No : QMessageBox::Yes);
    } else {
        box.setIcon(QMessageBox::Information);
        box.setStandardButtons(QMessageBox::Ok);
    }
    const int pressed = box.exec();
    // Yes/No boxes return kIdYes only for Yes and kIdNo for any other way of closing; every other
    // box returns kIdOk.
    if ((flags & ~kMbDefaultButton2) == kMbYesNoInformation) return pressed == QMessageBox::Yes ? kIdYes : kIdNo;
    return kIdOk;
}

void SetMessageBoxOwner(std::uint32_t windowHandle) { g_owner = windowHandle; }

void AnswerNextMessageBoxes(std::vector<int> answers) {
    // Replaces any answers still queued rather than adding to them.
    g_answers.assign(answers.begin(), answers.end());
}

std::vector<ShownMessageBox> TakeShownMessageBoxes() {
    // Swapping hands back the record and leaves it empty, so each box is returned only once.
    std::vector<ShownMessageBox> shown;
    shown.swap(g_shown);
    return shown;
}

}  // namespace tallowin::platform
