// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user's own sites, whose pages never count as similar; kept with
// QSettings so the window and tallowin-check share them.

#include <vector>

#include "common/Text.h"

namespace tallowin::app {

std::vector<common::Text> LoadExcludedSites();
void SaveExcludedSites(const std::vector<common::Text>& sites);

}  // namespace tallowin::app
