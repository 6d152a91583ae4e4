// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The start-up decision of the update check: continue, offer the new version,
// announce and download it, or end the process when no usable manifest came.

#include <string_view>

#include "common/BuildConstants.h"
#include "common/Text.h"

namespace tallowin::update {

// Whether a build checks for updates at all: a distribution build names no
// update host and never asks for an update server.
inline bool HasUpdateChannel(const common::Text& host) { return !host.IsEmpty(); }

// Returns when start-up may continue; otherwise ends the process (exit code 0).
// The caller passes its CurrentVersion and UpdateKey; a manifest not signed by
// the holder of `publicKeyHex` counts as no manifest.
void CheckForUpdate(const common::Text& currentVersion, const common::Text& key,
                    const common::Text& host = common::kUpdateHost,
                    std::string_view publicKeyHex = common::kUpdatePublicKey);

}  // namespace tallowin::update
