// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// SIGINT and SIGTERM end every phase of tallowin-check at once: the search at
// its next step, the fetches within 100 ms, a page the browser renders as soon
// as the event loop it waits in wakes (every event loop of the thread is
// ended). A second signal before the reports are written ends the process;
// while they are, none does, so a report begun is written whole.

class QObject;

namespace tallowin::tools {

// Installs the handlers; `parent` owns the notifier that wakes the event loop.
void StopOnInterrupt(QObject* parent);
// Whether a signal has asked the run to end.
bool Interrupted();
// Sleeps `ms` in short steps; false when a signal came first.
bool PauseUnlessInterrupted(long long ms);
// From here on a signal waits until the process ends. Gives the signal that
// interrupted the run (SIGINT, SIGTERM), or 0.
int HoldSignals();

}  // namespace tallowin::tools
