// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What tallowin-check tells on stderr while a check runs: a line per segment
// as it ends, and the figures once the search is over. An interrupt ends the
// run at once.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "checkrun/Road.h"

namespace tallowin::tools {

std::string Utf8(const common::Text& gbk);
// A line on standard error, after the program's name.
void Say(const std::string& line);
// A name the JSON gives in English (a failure's reason, how a page was
// read), in the reader's words.
std::string Words(const char* name);

class ProgressLines : public checkrun::Observer {
public:
    explicit ProgressLines(std::string file) : file_(std::move(file)) {}

    void OnPlanned(const check::RecheckPlan& plan, int keptFromEarlier) override;
    void OnHistoryChanged(const history::StoreError& error) override;
    void OnSegmentEnded(const check::SegmentFinding& finding, const check::RunProgress& progress) override;
    void OnFinished(check::CheckRunOutcome outcome, const std::vector<check::SegmentFinding>& findings) override;
    check::RunCommand Command() const override;

protected:
    const std::string& File() const { return file_; }

private:
    std::string file_;
    int segments_ = 0;
    // When each engine's search of each segment was told.
    std::map<std::pair<int, std::string>, std::int64_t> told_;
};

}  // namespace tallowin::tools
