// SPDX-License-Identifier: GPL-3.0-or-later
#include "check/Json.h"

#include "support/CodePages.h"

namespace tallowin::check {

// Converts the GBK text to UTF-8 and stores the resulting bytes as the JSON string; WriteJson
// later replaces any bytes that are not valid UTF-8.
Json JsonText(const Text& gbk) { return support::GbkToUtf8(gbk).Bytes(); }

Json ToJson(const FoundPage& page) {
    Json out = Json::object();
    out["address"] = JsonText(page.address);
    out["url"] = JsonText(page.url);
    out["title"] = JsonText(page.title);
    out["similar"] = page.similar;
    return out;
}

// Keys are set in this order and ordered_json keeps that order in the output; "engine" is left out
// entirely when none is given.
Json ToJson(const PageReading& reading, std::string_view engine) {
    Json out = Json::object();
    if (!engine.empty()) out["engine"] = engine;
    out["kind"] = PageKindName(reading.kind);
    out["similar"] = reading.similarCount;
    out["reading"] = reading.domReading ? "dom" : "block-pattern";
    out["limit-hit"] = reading.limitHit;
    Json results = Json::array();
    for (const PageResult& result : reading.results) {
        Json item = ToJson(result.page);
        item["red"] = result.red;
        item["rest"] = result.rest;
        // A result's kind appears only when the reader named one, so a missing key means no kind
        // rather than an empty one.
        if (!result.kind.IsEmpty()) item["kind"] = JsonText(result.kind);
        results.push_back(std::move(item));
    }
    out["results"] = std::move(results);
    return out;
}

std::string WriteJson(const Json& json, int indent) {
    return json.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace tallowin::check
