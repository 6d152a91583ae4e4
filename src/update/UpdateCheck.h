// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The start-up decision of the update check: continue, offer the new version,
// announce and download it, or end the process when no usable manifest came.

#include <string>

#include "common/BuildConstants.h"
#include "common/Text.h"
#include "update/Manifest.h"

namespace tallowin::update {

// Whether a build checks for updates at all: a distribution build names no
// update host and never asks for an update server.
inline bool HasUpdateChannel(const common::Text& host) { return !host.IsEmpty(); }

// Where and how a build asks for its updates.
struct UpdateChannel {
    common::Text host = common::kUpdateHost;
    std::string publicKeyHex = common::kUpdatePublicKey;  // whose seal counts
    // The file (a GBK path) that keeps the highest sequence number accepted:
    // a manifest sealed with a lower one is a replay and counts as none.
    common::Text sequenceFile;
    ManifestLimits limits;
};

// Returns when start-up may continue; otherwise ends the process (exit code 0).
// The caller passes its CurrentVersion and UpdateKey; a manifest without the
// seal of the channel's key, or with an older seal than one accepted before,
// counts as no manifest.
void CheckForUpdate(const common::Text& currentVersion, const common::Text& key,
                    const UpdateChannel& channel);

}  // namespace tallowin::update
