// SPDX-License-Identifier: GPL-3.0-or-later
#include "VerdictLine.h"

#include "cli/Language.h"

namespace tallowin::tools {

using cli::Tr;

// Builds one line from the whole-article counts: every percentage is taken of c.Read(), the read
// total, and segments not read or not searched are named apart as a count.
std::string VerdictLine(const sources::ArticleVerdicts& verdicts) {
    const sources::VerdictCounts& c = verdicts.whole;
    const int read = c.Read();
    const auto percent = [read](int part) { return sources::WholePercent(part, read); };
    std::string unread;
    if (verdicts.failedSegments > 0) unread = Tr("tallowin-check", "%1 segment(s) not read").arg(verdicts.failedSegments);
    if (verdicts.uncheckedSegments > 0) {
        const std::string unchecked =
            Tr("tallowin-check", "%1 segment(s) not searched").arg(verdicts.uncheckedSegments);
        // Both counts are joined with ", ", e.g. "2 segment(s) not read, 1 segment(s) not
        // searched".
        unread = unread.empty() ? unchecked : Tr("tallowin-check", "%1, %2").arg(unread, unchecked);
    }
    // With nothing read there is no total to take a share of, so no percentage is given.
    if (read == 0) {
        if (unread.empty()) return Tr("tallowin-check", "after verifying the sources: cannot be computed");
        return Tr("tallowin-check", "after verifying the sources: cannot be computed (%1)").arg(unread);
    }
    // The verified share always appears, even at 0%; each later part appears only when its count
    // is above zero.
    std::string parts = Tr("tallowin-check", "verified copy %1%").arg(percent(c.verified));
    if (c.unflaggedVerified > 0) {
        parts += Tr("tallowin-check", ", %1% of it not flagged by the search engine").arg(percent(c.unflaggedVerified));
    }
    if (c.unverified > 0) {
        parts += Tr("tallowin-check", "; unverified %1% (flagged, its pages could not be read)")
                     .arg(percent(c.unverified));
    }
    if (c.engineOnly > 0) {
        parts += Tr("tallowin-check", "; highlighted by the search engine only %1%, counted as original")
                     .arg(percent(c.engineOnly));
    }
    if (!unread.empty()) parts += Tr("tallowin-check", "; %1, left out").arg(unread);
    // Passages that only the engine highlighted are added to the original share, as that part of
    // the line says.
    return Tr("tallowin-check", "after verifying the sources: %1% original (%2)")
        .arg(percent(c.engineOnly + c.original), parts);
}

}  // namespace tallowin::tools
