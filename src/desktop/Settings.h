// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a user sets, kept with QSettings in the file the window and
// tallowin-check share (~/.config/tallowin/tallowin.conf).

#include <string>
#include <vector>

#include "common/Text.h"
#include "support/AddressPolicy.h"

namespace tallowin::desktop {

// The user's own sites, whose pages never count as similar.
std::vector<common::Text> LoadExcludedSites();
void SaveExcludedSites(const std::vector<common::Text>& sites);

// Days a finding of identical text may be taken over ("history/reuseDays", 7 unless set).
int ReuseDays();
void SetReuseDays(int days);

// The engines a check asks, by id, in the order the window lists them
// ("engines/chosen"; 百度 and 搜狗微信 unless set): ids of no engine are left
// out, and a list left empty is the default.
std::vector<std::string> ChosenEngines();
void SetChosenEngines(const std::vector<std::string>& ids);
// Whether every engine chosen searches every segment ("engines/everySegment",
// off): else each further engine searches only the segments the ones before
// it found no similar page for.
bool EveryEngineSearchesEverySegment();
void SetEveryEngineSearchesEverySegment(bool on);

// Whether the window verifies the sources after each finished run (on unless turned off).
bool VerifiesAfterRun();
void SetVerifiesAfterRun(bool on);

// The team store's address: `given` (a command line's) when set, else
// TALLOWIN_STORE, else "store/url"; empty for none (the user's own file).
std::string StoreUrl(const std::string& given = {});
// Whether members may delete each other's checks ("store/deleteOthers", off unless set).
bool MembersMayDeleteAnyCheck();

// The private destinations a verification of similar pages may reach: the
// search hosts (port 443 unless one names another), the user's own services
// named in "sources/allowPrivate" (HOST:PORT each, a list or one text) and `named`.
struct PrivateDestinations {
    std::vector<support::Destination> allowed;
    // Entries of the setting that are not HOST:PORT, as written: they allow nothing.
    std::vector<std::string> malformed;
};
PrivateDestinations SourcePrivateDestinations(const std::vector<common::Text>& searchHosts,
                                              const std::vector<support::Destination>& named = {});

}  // namespace tallowin::desktop
