// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pacing of one engine shared by the processes of a machine (workers of
// a queue, several tallowin-check runs): a small file under the user's data
// folder, changed under a lock. The engine sees one machine, so its budget
// is spent once, not once per process.

#include <string>
#include <utility>

#include "check/QueryPacing.h"

namespace tallowin::check {

class MachinePacing final : public SharedPacerState {
public:
    // The state lives in `path` (made when missing).
    explicit MachinePacing(std::string path) : path_(std::move(path)) {}
    // What the file held is read as far as it can be; times of an earlier
    // boot of the machine (the steady clock began anew) are dropped, the
    // interval the engine asked for is kept.
    void Update(const std::function<void(PacerState&)>& change) override;

private:
    std::string path_;
    PacerState own_;  // while the file cannot be had
};

}  // namespace tallowin::check
