// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/Store.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "check/Summary.h"
#include "common/U8.h"

namespace tallowin::history {

using check::FailReason;
using check::SegmentState;
using common::U8;

std::optional<int> CheckInfo::Originality() const {
    if (figures.read <= 0) return std::nullopt;
    return check::OriginalityPercent(figures.read, figures.flagged);
}

const char* CheckStateCode(CheckState state) {
    switch (state) {
        case CheckState::Finished: return "finished";
        case CheckState::Stopped: return "stopped";
        case CheckState::Running: break;
    }
    return "running";
}

CheckState CheckStateOf(std::string_view code) {
    if (code == "finished") return CheckState::Finished;
    if (code == "stopped") return CheckState::Stopped;
    return CheckState::Running;
}

SegmentState SegmentStateOf(std::string_view name) {
    for (const SegmentState state : {SegmentState::Similar, SegmentState::Original, SegmentState::Failed}) {
        if (name == check::StateName(state)) return state;
    }
    return SegmentState::Unchecked;
}

FailReason ReasonOf(std::string_view name) {
    for (const FailReason reason : {FailReason::RobotCheck, FailReason::LoadFailed, FailReason::Timeout,
                                    FailReason::UnknownPage, FailReason::ReadLimit}) {
        if (name == check::ReasonName(reason)) return reason;
    }
    return FailReason::None;
}

std::string EngineOf(std::string_view host) {
    std::string_view engine = host;
    if (host.starts_with('[')) {
        const std::size_t end = host.find("]:");
        if (end != std::string_view::npos) engine = host.substr(0, end + 1);
    } else if (const std::size_t colon = host.find(':');
               colon != std::string_view::npos && host.find(':', colon + 1) == std::string_view::npos) {
        engine = host.substr(0, colon);
    }
    std::string lower(engine);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::string FirstWords(std::string_view article) {
    constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";
    std::string words;
    int characters = 0;
    for (std::size_t i = 0; i < article.size() && characters < kFirstWordsLength;) {
        const auto lead = static_cast<unsigned char>(article[i]);
        if (lead == ' ' || lead == '\t' || lead == '\r' || lead == '\n') {
            ++i;
            continue;
        }
        if (article.substr(i, 3) == kIdeographicSpace) {
            i += 3;
            continue;
        }
        std::size_t length = 1;
        while (i + length < article.size() &&
               (static_cast<unsigned char>(article[i + length]) & 0xC0) == 0x80)
            ++length;
        words.append(article.substr(i, length));
        i += length;
        ++characters;
    }
    return words;
}

StoreError Unavailable(std::string detail) {
    return {ErrorKind::Unavailable, U8(u8"无法读取历史记录。"), std::move(detail)};
}

StoreError NotSaved(std::string detail) {
    return {ErrorKind::NotSaved, U8(u8"历史记录没有保存：磁盘已满或无法写入。检查照常进行。"),
            std::move(detail)};
}

StoreError NotFound(std::string detail) {
    return {ErrorKind::NotFound, U8(u8"历史记录中没有这次检查。"), std::move(detail)};
}

StoreError NotAllowed(std::string detail) {
    return {ErrorKind::NotAllowed, U8(u8"只能删除自己的检查。"), std::move(detail)};
}

std::int64_t NowMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace tallowin::history
