// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/Settings.h"

#include <QSettings>
#include <QStringList>
#include <algorithm>

#include "check/Engine.h"
#include "check/Sites.h"
#include "checkrun/Reuse.h"
#include "platform/QtText.h"

namespace tallowin::desktop {

namespace {

// These keys match the names the header documents for the shared settings file.
const QString kExcludedSitesKey = QStringLiteral("excludedSites");
const QString kReuseDaysKey = QStringLiteral("history/reuseDays");
const QString kAfterRunKey = QStringLiteral("sources/verifyAfterRun");
const QString kAllowPrivateKey = QStringLiteral("sources/allowPrivate");
const QString kStoreUrlKey = QStringLiteral("store/url");
const QString kDeleteOthersKey = QStringLiteral("store/deleteOthers");
const QString kEnginesKey = QStringLiteral("engines/chosen");
const QString kEverySegmentKey = QStringLiteral("engines/everySegment");

// The search host's port when it names none: its pages are https.
constexpr int kSearchPort = 443;

// Named outright: the window and tallowin-check share the file whatever
// names their application objects carry.
QSettings Settings() { return QSettings(u"tallowin"_qs, u"tallowin"_qs); }

// The file is synced on every write, so the window and tallowin-check each see the other's changes
// without waiting.
void Set(const QString& key, const QVariant& value) {
    QSettings settings = Settings();
    settings.setValue(key, value);
    settings.sync();
}

}  // namespace

// The stored list is joined with line breaks and parsed again, so an entry edited by hand is
// handled the same way as one typed in the window.
std::vector<common::Text> LoadExcludedSites() {
    const QStringList stored = Settings().value(kExcludedSitesKey).toStringList();
    // Read back through the same rules as typed, so an edited file stays safe.
    return check::ParseExcludedSites(platform_gui::FromQString(stored.join(u'\n')));
}

void SaveExcludedSites(const std::vector<common::Text>& sites) {
    QStringList list;
    for (const common::Text& site : sites) list.append(platform_gui::ToQString(site));
    Set(kExcludedSitesKey, list);
}

// A stored value that is not an integer gives the default; any other value is clamped, so -3 reads
// as 0 and anything above the maximum reads as the maximum.
int ReuseDays() {
    bool ok = false;
    const int days = Settings().value(kReuseDaysKey, checkrun::kDefaultReuseDays).toInt(&ok);
    return ok ? std::clamp(days, 0, checkrun::kMaxReuseDays) : checkrun::kDefaultReuseDays;
}

void SetReuseDays(int days) { Set(kReuseDaysKey, days); }

// The result follows the order of check::Engines(), not the stored order. Unknown ids are dropped,
// and an id stored twice still appears only once.
std::vector<std::string> ChosenEngines() {
    const QStringList stored = Settings().value(kEnginesKey).toStringList();
    std::vector<std::string> chosen;
    for (const check::Engine* engine : check::Engines()) {
        if (stored.contains(QString::fromUtf8(engine->id.data(), static_cast<qsizetype>(engine->id.size()))))
            chosen.emplace_back(engine->id);
    }
    // An empty result, whether from nothing stored or only unknown ids, falls back to Baidu and
    // Weixin.
    if (chosen.empty()) chosen = {std::string(check::BaiduEngine().id), std::string(check::WeixinEngine().id)};
    return chosen;
}

void SetChosenEngines(const std::vector<std::string>& ids) {
    QStringList list;
    for (const std::string& id : ids) list.append(QString::fromStdString(id));
    Set(kEnginesKey, list);
}

bool EveryEngineSearchesEverySegment() { return Settings().value(kEverySegmentKey, false).toBool(); }

void SetEveryEngineSearchesEverySegment(bool on) { Set(kEverySegmentKey, on); }

bool VerifiesAfterRun() { return Settings().value(kAfterRunKey, true).toBool(); }

void SetVerifiesAfterRun(bool on) { Set(kAfterRunKey, on); }

// Order of precedence: the given address, then TALLOWIN_STORE used as it is, then the setting with
// its surrounding blanks trimmed. An environment variable that is set but empty counts as unset.
std::string StoreUrl(const std::string& given) {
    if (!given.empty()) return given;
    const QByteArray environment = qgetenv("TALLOWIN_STORE");
    if (!environment.isEmpty()) return environment.toStdString();
    return Settings().value(kStoreUrlKey).toString().trimmed().toStdString();
}

bool MembersMayDeleteAnyCheck() { return Settings().value(kDeleteOthersKey, false).toBool(); }

// Search hosts are parsed with 443 as the default port. A host that does not parse is skipped
// silently; only entries of the setting are reported as malformed.
PrivateDestinations SourcePrivateDestinations(const std::vector<common::Text>& searchHosts,
                                              const std::vector<support::Destination>& named) {
    PrivateDestinations result;
    for (const common::Text& host : searchHosts) {
        if (const auto search = support::ParseDestination(host.View(), kSearchPort)) result.allowed.push_back(*search);
    }
    // "a:1, b:2" reads as a list, one entry as a text; a comma too many names nothing.
    for (const QString& entry : Settings().value(kAllowPrivateKey).toStringList()) {
        // Setting entries are parsed with no default port. A blank entry, such as the one after a
        // trailing comma, is ignored rather than reported.
        const std::string text = entry.trimmed().toStdString();
        if (text.empty()) continue;
        if (const auto d = support::ParseDestination(text)) {
            result.allowed.push_back(*d);
        } else {
            result.malformed.push_back(text);
        }
    }
    // The `named` destinations are appended last, and duplicates across the three sources are
    // kept.
    result.allowed.insert(result.allowed.end(), named.begin(), named.end());
    return result;
}

}  // namespace tallowin::desktop
