// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's face and the texts of its summary labels and status strip.

#include <QDateTime>
#include <QFont>
#include <QString>
#include <cstdint>
#include <string_view>
#include <vector>

#include "check/CheckRun.h"
#include "check/Finding.h"

class QLabel;

namespace tallowin::app {

// 微软雅黑 at `pixels`, or a Chinese face of the desktop where it is missing.
QFont YaHei(int pixels);

// Sets a summary label's caption in `font`, so that its figure stays in view
// ("—" for one that does not fit), the whole caption in the tooltip when cut.
void FitCaption(QLabel* label, const QString& caption, const QFont& font);

// What the status strip says when a run has ended: the unread segments and
// what the originality was computed from.
QString RunEndLine(check::CheckRunOutcome outcome, const std::vector<check::SegmentFinding>& findings);
// The same account of `findings` after `head` ("已打开 … 的检查：共 5 段，…").
QString FindingsLine(const QString& head, const std::vector<check::SegmentFinding>& findings);

// The name the window gives an engine, from its id; the id for one it does not know.
QString EngineName(std::string_view id);

// What a running check waits for, engine by engine, for its progress line:
// "百度放慢检索：3 秒", "搜狗微信等待安全验证…"; the pages it waits for too
// ("百度、搜狗微信检索中") when `pages`. Empty when there is nothing to say.
QString WaitsText(const std::vector<check::EngineWait>& waits, bool pages);

// "1:05" for 65,000 ms.
QString MinutesSeconds(std::int64_t ms);

// "今天检索" or "N天前检索": when a finding taken over was searched, in days of
// the local calendar before `now`.
QString SearchedWhen(std::int64_t searchedAt, const QDateTime& now = QDateTime::currentDateTime());

}  // namespace tallowin::app
