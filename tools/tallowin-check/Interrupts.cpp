// SPDX-License-Identifier: GPL-3.0-or-later
#include "Interrupts.h"

#include <QObject>
#include <QSocketNotifier>
#include <QThread>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

namespace tallowin::tools {

namespace {

// The signal that interrupted the run (SIGINT, SIGTERM), or 0. Set by the
// handler; read by the run at every wait step and by the fetches every 100 ms.
volatile std::sig_atomic_t interruptedBy = 0;
// The write end of the pipe the handler wakes the event loop through.
int interruptPipe[2] = {-1, -1};

extern "C" void OnInterrupt(int signal) {
    if (interruptedBy == 0) interruptedBy = signal;
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(interruptPipe[1], &byte, 1);
}

}  // namespace

void StopOnInterrupt(QObject* parent) {
    if (::pipe2(interruptPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(interruptPipe[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, parent, [] {
        unsigned char byte = 0;
        while (::read(interruptPipe[0], &byte, 1) == 1) {
        }
        QThread::currentThread()->exit();
    });
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

bool Interrupted() { return interruptedBy != 0; }

bool PauseUnlessInterrupted(long long ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!Interrupted()) {
        const auto left = until - std::chrono::steady_clock::now();
        if (left <= std::chrono::milliseconds(0)) return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(200)));
    }
    return false;
}

int HoldSignals() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &held, nullptr);
    sigset_t pending;
    if (interruptedBy == 0 && ::sigpending(&pending) == 0) {
        if (sigismember(&pending, SIGINT) == 1) interruptedBy = SIGINT;
        if (sigismember(&pending, SIGTERM) == 1) interruptedBy = SIGTERM;
    }
    return interruptedBy;
}

}  // namespace tallowin::tools
