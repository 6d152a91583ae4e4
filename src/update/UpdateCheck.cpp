// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/UpdateCheck.h"

#include <charconv>

#include "common/TextOps.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "update/Manifest.h"
#include "update/UpdateDownload.h"

namespace tallowin::update {

using common::Text;

namespace {

// The highest sequence number accepted so far; 0 before the first.
std::uint64_t LastSequence(const Text& file) {
    // A missing file leaves the sequence at 0; from_chars stops at the first non-digit, so the
    // trailing newline is ignored, and text that does not start with a digit also leaves 0.
    const std::optional<common::Bytes> kept = platform::ReadPrivateFile(file);
    std::uint64_t sequence = 0;
    if (kept) std::from_chars(reinterpret_cast<const char*>(kept->data()),
                              reinterpret_cast<const char*>(kept->data() + kept->size()), sequence);
    return sequence;
}

void RememberSequence(const Text& file, std::uint64_t sequence) {
    // Only raises the stored number, so the kept value never goes back, even if the same manifest
    // is accepted twice.
    if (sequence <= LastSequence(file)) return;
    const std::string text = std::to_string(sequence) + "\n";
    platform::WritePrivateFile(file, common::Bytes(text.begin(), text.end()));
}

}  // namespace

void CheckForUpdate(const Text& currentVersion, const Text& key, const UpdateChannel& channel) {
    const FetchedManifest manifest =
        FetchUpdateManifest(key, channel.host, channel.publicKeyHex, channel.limits);
    // A genuine manifest older than one seen before is a replay: it would offer
    // back a version the publisher has left behind.
    const bool fresh = manifest.seal.sequence >= LastSequence(channel.sequenceFile);
    // A replayed manifest gets no fields and so falls into the failure branch below, like a
    // manifest with other than four fields.
    const common::TextArray fields = fresh ? common::Split(manifest.text, key) : common::TextArray();
    if (fields.size() != 4) {
        platform::ShowMessageBox("网络不稳定，请稍后再试！", "错误", platform::kMbIconError);
        platform::EndProcess(0);
    }
    // Recorded only after the fields pass, so a malformed manifest never raises the stored
    // sequence.
    RememberSequence(channel.sequenceFile, manifest.seal.sequence);
    const Text& address = fields[0];
    const Text& version = fields[1];
    const Text& notes = fields[2];
    // Only exact equality counts as current; any other version string, even a lower one, is
    // treated as new.
    if (version == currentVersion) return;
    // Only when the fourth field is "真" is the update announced with no choice. Otherwise the user
    // is asked, and a yes goes to DownloadUpdate, which never returns, so the lines below run only
    // for the forced case.
    if (fields[3] != "真") {
        const Text offer = Text("发现新版！") + version + " 是否更新？\r\n\r\n" + notes + "\r\n";
        if (platform::ShowMessageBox(offer, "发现新版本", platform::kMbYesNoInformation) !=
            platform::kIdYes) {
            return;
        }
        DownloadUpdate(address, manifest.seal);
    }
    const Text announcement = Text("发现新版！") + version + "\r\n\r\n" + notes + "\r\n";
    platform::ShowMessageBox(announcement, "发现新版本", platform::kMbIconInformation);
    DownloadUpdate(address, manifest.seal);
}

}  // namespace tallowin::update
