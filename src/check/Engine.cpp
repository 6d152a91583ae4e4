// SPDX-License-Identifier: GPL-3.0-or-later
#include "check/Engine.h"

#include <array>

#include "check/QueryEncoding.h"
#include "check/ResultPageAnalysis.h"
#include "check/SogouReading.h"
#include "common/BuildConstants.h"
#include "common/TextOps.h"

namespace tallowin::check {

namespace {

// Segments are searched as they stand, every byte escaped, in GBK where the
// engine takes GBK ("/s?wd=") and in UTF-8 where it is told so ("ie=utf8").
// Neither Sogou search has given a reason for another threshold or pace.
const Engine kBaidu{
    .id = "baidu",
    .name = "百度",
    .mark = "百",
    .host = common::kSearchHost,
    .queryPrefix = "/s?wd=",
    .querySuffix = "",
    .utf8Query = false,
    .readPage = ReadResultPage,
    .isRobotCheckAddress = IsRobotCheckAddress,
    .similarityThreshold = SimilarityThreshold,
    .pacing = Pacing{},
};
const Engine kSogou{
    .id = "sogou",
    .name = "搜狗网页",
    .mark = "搜",
    .host = common::kSogouHost,
    .queryPrefix = "/web?query=",
    .querySuffix = "&ie=utf8",
    .utf8Query = true,
    .readPage = ReadSogouWebPage,
    .isRobotCheckAddress = IsSogouRobotCheckAddress,
    .similarityThreshold = SimilarityThreshold,
    .pacing = Pacing{},
};
const Engine kWeixin{
    .id = "weixin",
    .name = "搜狗微信",
    .mark = "微",
    .host = common::kWeixinHost,
    .queryPrefix = "/weixin?type=2&query=",
    .querySuffix = "&ie=utf8",
    .utf8Query = true,
    .readPage = ReadWeixinPage,
    .isRobotCheckAddress = IsSogouRobotCheckAddress,
    .similarityThreshold = SimilarityThreshold,
    .pacing = Pacing{},
};

constexpr std::array<const Engine*, 3> kEngines = {&kBaidu, &kSogou, &kWeixin};

}  // namespace

Text Engine::SearchAddress(const Text& onHost, const Text& segment) const {
    const Text h = onHost.IsEmpty() ? Text(host) : onHost;
    return "https://" + h + queryPrefix + PercentEncode(segment, false, utf8Query) + querySuffix;
}

// Host names compare without case: the browser gives the host in lower case.
bool Engine::IsResultPageAddress(const Text& address, const Text& onHost) const {
    const Text h = onHost.IsEmpty() ? Text(host) : onHost;
    const Text scheme = "https://";
    if (common::Left(address, scheme.Length()) != scheme ||
        common::ToLower(common::Mid(address, scheme.Length() + 1, h.Length())) !=
            common::ToLower(h)) {
        return false;
    }
    const Text rest = common::Mid(address, scheme.Length() + h.Length() + 1);
    const std::string_view prefix = queryPrefix;
    const Text path(std::string(prefix.substr(0, prefix.find('?'))));
    return rest == path || common::Left(rest, path.Length() + 1) == path + "?";
}

const Engine& BaiduEngine() { return kBaidu; }
const Engine& SogouEngine() { return kSogou; }
const Engine& WeixinEngine() { return kWeixin; }

std::span<const Engine* const> Engines() { return kEngines; }

const Engine* FindEngine(std::string_view id) {
    for (const Engine* engine : kEngines) {
        if (engine->id == id) return engine;
    }
    return nullptr;
}

}  // namespace tallowin::check
