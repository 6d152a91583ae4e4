// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/WindowHistory.h"

#include <QSettings>

#include "history/Reuse.h"
#include "platform/QtText.h"
#include "support/CodePages.h"

namespace tallowin::app {

namespace {

// ReuseDays reads this key and SetReuseDays writes it, in the settings file both programs share.
const QString kReuseDaysKey = QStringLiteral("history/reuseDays");

// The settings file the window shares with tallowin-check.
QSettings Settings() { return QSettings(u"tallowin"_qs, u"tallowin"_qs); }

}  // namespace

QString SearchedWhen(std::int64_t searchedAt, const QDateTime& now) {
    // Days are counted between calendar dates, not elapsed hours: a search at 23:00 yesterday read
    // at 01:00 today gives 1. A count of zero or less, as when the clock moved back, reads as
    // today.
    const qint64 days =
        QDateTime::fromMSecsSinceEpoch(searchedAt).date().daysTo(now.date());
    return days <= 0 ? u"今天检索"_qs : u"%1天前检索"_qs.arg(days);
}

WindowHistory::WindowHistory(const std::string& path, QObject* parent) : QObject(parent) {
    // An empty path opens the default history path. When no store comes back, the notice is kept
    // for OpenError and saving_ starts false.
    history::SqliteStore::Opened opened =
        history::SqliteStore::Open(path.empty() ? history::DefaultHistoryPath() : path);
    store_ = std::move(opened.store);
    openError_ = std::move(opened.notice);
    saving_ = store_ != nullptr;
}

WindowHistory::~WindowHistory() = default;

int WindowHistory::ReuseDays() {
    bool ok = false;
    const int days = Settings().value(kReuseDaysKey, history::kDefaultReuseDays).toInt(&ok);
    // A stored value that is not an integer falls back to the default; one out of range is clamped
    // to 0..kMaxReuseDays. SetReuseDays stores any value, so this is where the range is enforced.
    return ok ? std::clamp(days, 0, history::kMaxReuseDays) : history::kDefaultReuseDays;
}

void WindowHistory::SetReuseDays(int days) {
    QSettings settings = Settings();
    settings.setValue(kReuseDaysKey, days);
    // sync writes the value to the file at once rather than when the object is destroyed.
    settings.sync();
}

void WindowHistory::Wrote(const history::Result<void>& written) {
    // The signal fires only on a change: a run of failed writes emits once, and the first success
    // after them emits once more with an empty message.
    const bool saving = written.Ok() || store_ == nullptr;
    if (saving == saving_) return;
    saving_ = saving;
    emit savingChanged(saving_, saving_ ? QString() : QString::fromStdString(written.Error().message));
}

void WindowHistory::Begin(const common::Text& article, const common::Text& engineHost,
                          const common::Text& source,
                          const std::vector<check::SegmentFinding>& findings) {
    // The previous check is dropped first, so when there is no store or BeginCheck fails, Save and
    // Finish find no check and write nothing.
    shown_.reset();
    running_ = false;
    if (!store_) return;
    // Article and source are converted from GBK to UTF-8 before storing; the engine host is stored
    // as its bytes stand.
    const history::Result<history::CheckId> begun = store_->BeginCheck(
        {support::GbkToUtf8(article).Bytes(), engineHost.Bytes(), support::GbkToUtf8(source).Bytes(),
         history::NowMilliseconds()},
        findings);
    if (begun) shown_ = *begun;
    running_ = shown_.has_value();
    Wrote(begun ? history::Result<void>() : history::Result<void>(begun.Error()));
}

void WindowHistory::Resume(std::int64_t checkId) {
    shown_ = checkId;
    if (!store_) return;
    const history::Result<void> resumed = store_->ResumeCheck(checkId);
    // Only a resumed check counts as running, so Finish marks nothing when ResumeCheck failed.
    running_ = resumed.Ok();
    Wrote(resumed);
}

void WindowHistory::Save(const check::SegmentFinding& finding) {
    if (!store_ || !shown_) return;
    Wrote(store_->SaveFinding(*shown_, finding));
}

void WindowHistory::Finish(check::CheckRunOutcome outcome) {
    // running_ is cleared before writing, so a second Finish for the same run does nothing. Any
    // outcome other than Finished is stored as Stopped.
    if (!store_ || !shown_ || !running_) return;
    running_ = false;
    const history::CheckState state = outcome == check::CheckRunOutcome::Finished
                                          ? history::CheckState::Finished
                                          : history::CheckState::Stopped;
    Wrote(store_->FinishCheck(*shown_, state, history::NowMilliseconds()));
}

void WindowHistory::Show(std::optional<std::int64_t> checkId) {
    shown_ = checkId;
    // running_ is cleared so Finish cannot mark an opened check; Save still writes into it when
    // one row is searched again.
    running_ = false;
}

std::optional<history::StoredCheck> WindowHistory::Unfinished() {
    // No store, a failed lookup, no unfinished check and a failed load all give nullopt alike.
    if (!store_) return std::nullopt;
    const history::Result<std::optional<history::CheckId>> id = store_->FindUnfinished();
    if (!id || !*id) return std::nullopt;
    history::Result<history::StoredCheck> stored = store_->LoadCheck(**id);
    if (!stored) return std::nullopt;
    return std::move(*stored);
}

void WindowHistory::SetAside(std::int64_t checkId) {
    if (store_) Wrote(store_->FinishCheck(checkId, history::CheckState::Stopped, history::NowMilliseconds()));
}

std::vector<history::CheckInfo> WindowHistory::List() {
    if (!store_) return {};
    history::Result<std::vector<history::CheckInfo>> checks = store_->ListChecks();
    // A listing error returns an empty list, the same as having no history.
    return checks ? std::move(*checks) : std::vector<history::CheckInfo>{};
}

history::Result<history::StoredCheck> WindowHistory::Load(std::int64_t checkId) {
    if (!store_) return history::Unavailable("no history");
    return store_->LoadCheck(checkId);
}

history::Result<void> WindowHistory::Delete(std::int64_t checkId) {
    if (!store_) return history::Unavailable("no history");
    history::Result<void> deleted = store_->DeleteCheck(checkId);
    // The shown check is forgotten only when it is the one deleted, so later saves do not target a
    // row that is gone.
    if (deleted && shown_ == checkId) Show(std::nullopt);
    return deleted;
}

history::Result<void> WindowHistory::DeleteAll() {
    if (!store_) return history::Unavailable("no history");
    history::Result<void> deleted = store_->DeleteAll();
    if (deleted) Show(std::nullopt);
    return deleted;
}

}  // namespace tallowin::app
