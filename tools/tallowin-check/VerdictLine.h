// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one answer of the engine's highlights and the pages read, as a line of
// the command line in the writer's language: under a zh_* locale the very
// words of the window's headline, in English otherwise.

#include <string>

#include "sources/Verdict.h"

namespace tallowin::tools {

// "after verifying the sources: 66% original (verified copy 34%, 10% of it
// not flagged by the search engine)" (UTF-8).
std::string VerdictLine(const sources::ArticleVerdicts& verdicts);

}  // namespace tallowin::tools
