// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A search engine in memory for check runs: the browser, its page document,
// the wait and the clock in one object, serving result pages built here. Each
// wait step is 100 ms of its clock. No Qt, so the check's tests link none.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "check/CheckRun.h"
#include "check/QueryPacing.h"
#include "common/Text.h"

namespace tallowin::testing {

using common::Text;

// What the fake engine gives for one address.
struct Page {
    Page(Text h = {}, bool ok = true, int steps = 1, Text final = {})
        : html(std::move(h)),
          succeeded(ok),
          stepsToComplete(steps),
          finalAddress(std::move(final)) {}
    Text html;
    bool succeeded;
    int stepsToComplete;  // wait steps before the page completes; -1 never
    Text finalAddress;    // after redirects; "" means the address itself
};

inline const char* const kFakeHost = "127.0.0.1:9";

// Makes `finding` what one engine's search at the fake host leaves: read at
// `at`, or failed for `reason`.
inline void SearchedBy(check::SegmentFinding& finding, const char* engine, std::int64_t at,
                       check::FailReason reason = check::FailReason::None, const Text& pageAddress = {}) {
    const check::SegmentState state =
        reason == check::FailReason::None ? check::SegmentState::Original : check::SegmentState::Failed;
    finding.searches.push_back({engine, kFakeHost, state, reason, pageAddress, at, false});
    check::CombineSearches(finding);
}

// One result of the classic one-line layout.
inline std::string ClassicBlock(const std::string& href, const std::string& title) {
    return "<div class=\"result c-container \"><h3 class=\"t\"><a href=\"" + href + "\">" + title +
           "</a></h3><div class=\"c-abstract\">" + title + "</div></div>\n";
}

// Two similar results (http://a/1, http://a/2) and an unrelated one.
inline Text TwoSimilarPage() {
    return Text(("<html><body>" + ClassicBlock("http://a/1", "<em>红烧肉的做法</em>") +
                 ClassicBlock("http://a/2", "<em>红烧肉的做法</em>") +
                 ClassicBlock("http://a/3", "完全无关的其他内容") + "</body></html>")
                    .c_str());
}
inline Text NoResultsPage() {
    return Text("<html><body><div class=\"nors\"><p>抱歉没有找到与</p></div></body></html>");
}
inline Text OneUnrelatedPage() {
    return Text(("<html><body>" + ClassicBlock("http://b/1", "无关的内容和别的东西") +
                 "</body></html>")
                    .c_str());
}
inline Text RobotPage() {
    return Text("<html><head><title>百度安全验证</title></head><body>验证</body></html>");
}

// A result page of the WeChat search: one article per page name, each wholly
// marked (similar), linked straight to http://<name>.
inline Text WeixinPage(const std::vector<std::string>& pages) {
    if (pages.empty()) {
        return Text("<html><body><div id=\"noresult_part1_container\">抱歉，没有找到相关的微信公众号文章。</div>"
                    "</body></html>");
    }
    std::string html = "<html><body><ul class=\"news-list\">";
    for (const std::string& page : pages) {
        html += "<li><div class=\"txt-box\"><h3><a href=\"http://" + page + "\"><em>红烧肉的做法</em></a></h3>"
                "<p class=\"txt-info\"><em>红烧肉的做法</em></p></div></li>";
    }
    return Text(html + "</ul></body></html>");
}

// A result in today's layout: the result starts over several lines, the
// title inside spans, a hashed abstract class, the real address in mu.
inline Text TodaysResult(const Text& href, const Text& mu, const Text& title) {
    return "<div class=\"result c-container xpath-log new-pmd\"\n  tpl=\"www_index\"\n  mu=\"" +
           mu +
           "\">\n<div class=\"cosc-card\"><h3 class=\"cosc-title t\"><a class=\"cosc-title-a\" "
           "href=\"" +
           href + "\"><span class=\"cosc-title-slot\"><span class=\"tts-b-hl\">" + title +
           "</span></span></a></h3><div data-module=\"abstract\"><span "
           "class=\"summary-text_15QGa\">" +
           title + "</span></div></div></div>\n";
}

inline Text Repeat(const char* character, int times) {
    Text t;
    for (int i = 0; i < times; ++i) t += character;
    return t;
}

struct FakeEngine : check::SearchBrowser, check::PageDocument, check::PageWait, check::Clock {
    std::function<Page(const Text& address)> serve;
    std::vector<Text> navigations;
    std::vector<std::int64_t> navigatedAt;
    std::int64_t now = 0;
    // Runs at every wait step, as the GUI would be served.
    std::function<void()> onStep;
    std::vector<std::string> events;  // order of the calls the run makes
    Page page;
    int stepsOnPage = 0;
    int steps = 0;
    int failAtStep = -1;  // the step at which the wait itself fails
    std::uint32_t bound = 0;

    std::int64_t NowMs() const override { return now; }
    void Navigate(const Text& address) override {
        events.emplace_back("navigate");
        navigations.push_back(address);
        navigatedAt.push_back(now);
        page = serve(address);
        if (page.finalAddress.IsEmpty()) page.finalAddress = address;
        stepsOnPage = 0;
    }
    bool IsComplete() const override {
        return page.stepsToComplete >= 0 && stepsOnPage >= page.stepsToComplete;
    }
    bool LastLoadSucceeded() const override { return page.succeeded; }
    Text CurrentAddress() const override { return page.finalAddress; }
    std::uint32_t WindowHandle() const override { return 42; }
    bool Bind(std::uint32_t handle) override {
        events.emplace_back("bind");
        bound = handle;
        return true;
    }
    Text GetOuterHtml() override {
        events.emplace_back("html");
        return bound == 42 ? page.html : Text();
    }
    bool Step() override {
        ++steps;
        ++stepsOnPage;
        now += 100;
        if (onStep) onStep();
        if (steps == failAtStep) return false;
        events.emplace_back("wait");
        return true;
    }
};

// Several fake engines searched side by side: one step of this wait is a
// step of every engine's, and its clock is theirs.
struct FakeWeb : check::PageWait, check::Clock {
    std::vector<FakeEngine*> engines;
    explicit FakeWeb(std::vector<FakeEngine*> e) : engines(std::move(e)) {}
    bool Step() override {
        bool ok = true;
        for (FakeEngine* engine : engines) ok = engine->Step() && ok;
        return ok;
    }
    std::int64_t NowMs() const override { return engines.front()->now; }
};

// The person at the verification window: after `solveAfterSteps` steps the
// browser lands back on a result page (or the person gives up instead).
struct FakeVerification : check::Verification {
    FakeEngine& engine;
    int solveAfterSteps = 5;
    bool giveUp = false;
    // Where passing leads: this page, at this address ("": where the check was).
    Text solvedPage = NoResultsPage();
    Text solvedAddress;
    int shown = 0, closed = 0;
    bool open = false;
    explicit FakeVerification(FakeEngine& e) : engine(e) {}
    void Show() override {
        ++shown;
        open = true;
        const int at = engine.steps + solveAfterSteps;
        engine.onStep = [this, at] {
            if (!open || engine.steps != at || giveUp) return;
            // Passing loads the query's result page anew.
            engine.page = Page(solvedPage, true, 1,
                               solvedAddress.IsEmpty() ? engine.page.finalAddress : solvedAddress);
            engine.stepsOnPage = 0;
        };
    }
    bool GaveUp() const override { return giveUp && engine.steps > 2; }
    void Close() override {
        ++closed;
        open = false;
        engine.onStep = nullptr;
    }
};

// Serves the robot check for the Nth query (1-based) and two similar results otherwise.
inline std::function<Page(const Text&)> RobotAtQuery(int& queries, const std::vector<int>& robotAt) {
    return [&queries, robotAt](const Text&) {
        ++queries;
        const bool robot = std::find(robotAt.begin(), robotAt.end(), queries) != robotAt.end();
        return robot ? Page(RobotPage()) : Page(TwoSimilarPage());
    };
}

}  // namespace tallowin::testing
