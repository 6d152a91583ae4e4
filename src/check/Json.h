// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// JSON for the tools and the reports: UTF-8 out, made from the system's GBK
// texts. Objects keep their keys in the order they were set.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "check/Finding.h"
#include "check/PageReading.h"

namespace tallowin::check {

using Json = nlohmann::ordered_json;

// A GBK text as a JSON string (characters GBK lacks are "?" already).
Json JsonText(const Text& gbk);

// {"address", "url", "title", "similar"}
Json ToJson(const FoundPage& page);

// {"engine" when given, "kind", "similar" (the count), "reading" ("block-pattern"
//  or "dom"), "limit-hit", "results": [{"address", "url", "title", "similar",
//  "red", "rest", "kind" where the engine's reader tells one}]}
Json ToJson(const PageReading& reading, std::string_view engine = {});

// Compact when `indent` is negative. Never throws: bytes that are not UTF-8
// become U+FFFD.
std::string WriteJson(const Json& json, int indent = -1);

}  // namespace tallowin::check
