// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/WindowHistory.h"

#include <QSettings>

#include "history/Reuse.h"
#include "platform/QtText.h"

namespace tallowin::app {

namespace {

const QString kReuseDaysKey = QStringLiteral("history/reuseDays");

// The settings file the window shares with tallowin-check.
QSettings Settings() { return QSettings(u"tallowin"_qs, u"tallowin"_qs); }

}  // namespace

QString SearchedWhen(std::int64_t searchedAt, const QDateTime& now) {
    const qint64 days =
        QDateTime::fromMSecsSinceEpoch(searchedAt).date().daysTo(now.date());
    return days <= 0 ? u"今天检索"_qs : u"%1天前检索"_qs.arg(days);
}

WindowHistory::WindowHistory(const std::string& path, QObject* parent) : QObject(parent) {
    store_ = history::HistoryStore::Open(path.empty() ? history::DefaultHistoryPath() : path,
                                         openError_);
    saving_ = store_ != nullptr;
}

WindowHistory::~WindowHistory() = default;

int WindowHistory::ReuseDays() {
    bool ok = false;
    const int days = Settings().value(kReuseDaysKey, history::kDefaultReuseDays).toInt(&ok);
    return ok ? std::clamp(days, 0, history::kMaxReuseDays) : history::kDefaultReuseDays;
}

void WindowHistory::SetReuseDays(int days) {
    QSettings settings = Settings();
    settings.setValue(kReuseDaysKey, days);
    settings.sync();
}

void WindowHistory::Wrote(bool ok) {
    const bool saving = ok || store_ == nullptr;
    if (saving == saving_) return;
    saving_ = saving;
    emit savingChanged(saving_, saving_ ? QString()
                                        : platform_gui::ToQString(store_->LastError().message));
}

void WindowHistory::Begin(const common::Text& article, const common::Text& engineHost,
                          const common::Text& source,
                          const std::vector<check::SegmentFinding>& findings) {
    shown_.reset();
    running_ = false;
    if (!store_) return;
    shown_ = store_->BeginCheck(article, engineHost, source, history::NowMilliseconds(), findings);
    running_ = shown_.has_value();
    Wrote(running_);
}

void WindowHistory::Resume(std::int64_t checkId) {
    shown_ = checkId;
    running_ = store_ && store_->ResumeCheck(checkId);
    if (store_) Wrote(running_);
}

void WindowHistory::Save(const check::SegmentFinding& finding) {
    if (!store_ || !shown_) return;
    Wrote(store_->SaveFinding(*shown_, finding));
}

void WindowHistory::Finish(check::CheckRunOutcome outcome) {
    if (!store_ || !shown_ || !running_) return;
    running_ = false;
    const history::CheckState state = outcome == check::CheckRunOutcome::Finished
                                          ? history::CheckState::Finished
                                          : history::CheckState::Stopped;
    Wrote(store_->FinishCheck(*shown_, state, history::NowMilliseconds()));
}

void WindowHistory::Show(std::optional<std::int64_t> checkId) {
    shown_ = checkId;
    running_ = false;
}

std::optional<history::StoredCheck> WindowHistory::Unfinished() {
    if (!store_) return std::nullopt;
    const std::optional<std::int64_t> id = store_->FindUnfinished();
    return id ? store_->LoadCheck(*id) : std::nullopt;
}

void WindowHistory::SetAside(std::int64_t checkId) {
    if (store_) Wrote(store_->FinishCheck(checkId, history::CheckState::Stopped, history::NowMilliseconds()));
}

std::vector<history::CheckInfo> WindowHistory::List() {
    return store_ ? store_->ListChecks() : std::vector<history::CheckInfo>{};
}

std::optional<history::StoredCheck> WindowHistory::Load(std::int64_t checkId) {
    return store_ ? store_->LoadCheck(checkId) : std::nullopt;
}

bool WindowHistory::Delete(std::int64_t checkId) {
    if (!store_ || !store_->DeleteCheck(checkId)) return false;
    if (shown_ == checkId) Show(std::nullopt);
    return true;
}

bool WindowHistory::DeleteAll() {
    if (!store_ || !store_->DeleteAll()) return false;
    Show(std::nullopt);
    return true;
}

}  // namespace tallowin::app
