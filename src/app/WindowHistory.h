// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's use of the history it shares with tallowin-check: every check
// is saved as it runs, rechecks take over what was read lately, and the
// history dialog lists, opens and deletes past checks. One store connection,
// used from the GUI thread only.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "check/CheckRun.h"
#include "check/Finding.h"
#include "check/Recheck.h"
#include "common/Text.h"
#include "history/SqliteStore.h"

namespace tallowin::app {

// "今天检索" or "N天前检索": when a finding taken over was searched, in days of
// the local calendar before `now`.
QString SearchedWhen(std::int64_t searchedAt, const QDateTime& now = QDateTime::currentDateTime());

class WindowHistory : public QObject {
    Q_OBJECT

public:
    // Opens the store at `path` (as the file system spells it), the shared one
    // when empty. A store that cannot be used leaves the window without history.
    explicit WindowHistory(const std::string& path, QObject* parent = nullptr);
    ~WindowHistory() override;

    // What opening the store found: a damaged file set aside, a newer
    // version's file, a file that cannot be opened; kind None when all is well.
    const history::StoreError& OpenError() const { return openError_; }
    // Null when there is no history.
    history::Store* Store() const { return store_.get(); }
    // False once a write failed, until one succeeds again.
    bool Saving() const { return saving_; }

    // Days a finding of identical text may be taken over; the setting
    // "history/reuseDays", 7 unless set.
    static int ReuseDays();
    static void SetReuseDays(int days);

    // Records a check about to run; its findings are saved into it.
    void Begin(const common::Text& article, const common::Text& engineHost,
               const common::Text& source, const std::vector<check::SegmentFinding>& findings);
    // Goes on with a check cut short: its findings are saved into it again.
    void Resume(std::int64_t checkId);
    // Saves one finding into the check shown (also after its run, when one
    // row is searched again).
    void Save(const check::SegmentFinding& finding);
    // Marks the running check finished or stopped.
    void Finish(check::CheckRunOutcome outcome);
    // The check the window shows, as opened from the history.
    void Show(std::optional<std::int64_t> checkId);

    // The newest check a process left running when it ended.
    std::optional<history::StoredCheck> Unfinished();
    // Marks a check cut short stopped: it is kept but no longer offered.
    void SetAside(std::int64_t checkId);
    std::vector<history::CheckInfo> List();
    history::Result<history::StoredCheck> Load(std::int64_t checkId);
    history::Result<void> Delete(std::int64_t checkId);
    history::Result<void> DeleteAll();

signals:
    // A write failed (`message` says so; the run goes on) or succeeded again.
    void savingChanged(bool saving, const QString& message);

private:
    // Follows the result of a write.
    void Wrote(const history::Result<void>& written);

    std::unique_ptr<history::SqliteStore> store_;
    history::StoreError openError_;
    std::optional<std::int64_t> shown_;
    bool running_ = false;
    bool saving_ = true;
};

}  // namespace tallowin::app
