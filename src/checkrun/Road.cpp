// SPDX-License-Identifier: GPL-3.0-or-later
#include "checkrun/Road.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "check/Segmentation.h"
#include "checkrun/Reuse.h"
#include "checkrun/SideBySide.h"
#include "support/CodePages.h"

namespace tallowin::checkrun {

// Between the run and the caller's observer: keeps each finding in the
// history before the caller hears of it, and notes who ended the run.
class Road::Relay final : public check::RunObserver {
public:
    Relay(Road& road, Observer& observer) : road_(road), observer_(observer) {}

    void OnSegmentsCut(const std::vector<check::SegmentFinding>& findings) override {
        observer_.OnSegmentsCut(findings);
    }
    void OnSegmentEnded(const check::SegmentFinding& finding, const check::RunProgress& progress) override {
        road_.RecordFinding(finding, observer_);
        observer_.OnSegmentEnded(finding, progress);
    }
    void OnWaitingForPacer(std::int64_t secondsLeft, std::int64_t intervalMs,
                           const check::RunProgress& progress) override {
        observer_.OnWaitingForPacer(secondsLeft, intervalMs, progress);
    }
    void OnRobotCheck(int number, bool prompted) override {
        // Without anyone to pass it, it is the engine that ended the run, not a person.
        if (!prompted) engineEnded_ = true;
        observer_.OnRobotCheck(number, prompted);
    }
    void OnProgress(const check::RunProgress& progress) override { observer_.OnProgress(progress); }
    void OnFinished(check::CheckRunOutcome outcome, const std::vector<check::SegmentFinding>& findings) override {
        observer_.OnFinished(outcome, findings);
    }
    check::RunCommand Command() const override {
        const check::RunCommand command = observer_.Command();
        if (command != check::RunCommand::Go) personEnded_ = true;
        return command;
    }

    // Whether a person ended the run early: a stop, a reset, an interrupt, the
    // robot check given up.
    bool StoppedByPerson(check::CheckRunOutcome outcome, bool gaveUp) const {
        if (gaveUp || personEnded_ || observer_.Command() != check::RunCommand::Go) return true;
        return outcome == check::CheckRunOutcome::Stopped ||
               (outcome == check::CheckRunOutcome::Interrupted && !engineEnded_);
    }

private:
    Road& road_;
    Observer& observer_;
    bool engineEnded_ = false;
    mutable bool personEnded_ = false;
};

const check::Engine& Engine::Description() const {
    return description != nullptr ? *description : check::BaiduEngine();
}

common::Text Engine::Host() const { return host.IsEmpty() ? common::Text(Description().host) : host; }

const Engine* Engines::Find(std::string_view id) const {
    const auto found = std::find_if(engines.begin(), engines.end(),
                                    [&](const Engine& e) { return e.Description().id == id; });
    return found == engines.end() ? nullptr : &*found;
}

Road::Road(Engines engines, Ports ports) : engines_(std::move(engines)), ports_(ports) {}

std::vector<const Engine*> Road::Asked(const Options& options) const {
    std::vector<const Engine*> asked;
    for (const std::string& id : options.engines) {
        const Engine* engine = engines_.Find(id);
        if (engine != nullptr && std::find(asked.begin(), asked.end(), engine) == asked.end()) asked.push_back(engine);
    }
    if (asked.empty() && !engines_.engines.empty()) asked.push_back(&engines_.engines.front());
    return asked;
}

namespace {

std::vector<std::string> IdsOf(const std::vector<const Engine*>& engines) {
    std::vector<std::string> ids;
    ids.reserve(engines.size());
    for (const Engine* engine : engines) ids.emplace_back(engine->Description().id);
    return ids;
}

}  // namespace

void Road::Wrote(const history::StoreError& error, Observer& observer) {
    if (error.kind == lastError_) return;
    lastError_ = error.kind;
    observer.OnHistoryChanged(error);
}

std::function<std::optional<check::SegmentFinding>(const check::SegmentFinding&, const Engine&)> Road::ReuseFrom(
    std::int64_t notBefore, const Options& options, Observer& observer) {
    if (ports_.store == nullptr || options.fresh) return {};
    auto failed = std::make_shared<bool>(false);
    return [this, notBefore, failed, &options, &observer](const check::SegmentFinding& segment,
                                                          const Engine& engine) -> std::optional<check::SegmentFinding> {
        if (*failed) return std::nullopt;
        history::Result<std::optional<check::SegmentFinding>> found = ports_.store->FreshestFinding(
            segment.text, notBefore, engine.Description().id, engine.Host().View());
        if (!found) {
            // The rest is searched.
            *failed = true;
            Wrote(found.Error(), observer);
            return std::nullopt;
        }
        if (!*found) return std::nullopt;
        return check::ReuseFinding(std::move(**found), segment.number, options.excludedSites);
    };
}

std::optional<history::CheckId> Road::EarlierVersionOf(const Article& article, const common::Text& host,
                                                      Observer& observer) {
    if (!article.source.empty()) {
        const history::Result<std::optional<history::CheckId>> last =
            ports_.store->LatestCheckOf(article.source, host.View());
        if (!last) {
            Wrote(last.Error(), observer);
            return std::nullopt;
        }
        if (*last) return *last;
    }
    // Moved, renamed, pasted, or a colleague's: the check sharing the most
    // segments, each found by every run of a segment's length in the article.
    const common::Text cleaned = check::CleanArticle(article.text);
    const std::vector<std::size_t> starts = check::CharacterStarts(cleaned);
    constexpr std::size_t kLength = static_cast<std::size_t>(check::SegmentLength);
    if (starts.size() < kLength) return std::nullopt;
    std::vector<common::Text> runs;
    runs.reserve(starts.size() - kLength + 1);
    for (std::size_t i = 0; i + kLength <= starts.size(); ++i) {
        const std::size_t end = i + kLength < starts.size() ? starts[i + kLength] : cleaned.Bytes().size();
        runs.emplace_back(cleaned.View().substr(starts[i], end - starts[i]));
    }
    std::sort(runs.begin(), runs.end(), [](const common::Text& a, const common::Text& b) { return a.View() < b.View(); });
    runs.erase(std::unique(runs.begin(), runs.end()), runs.end());
    // More than half of its segments: an article that quotes another is no version of it.
    const int segments = static_cast<int>((starts.size() + kLength - 1) / kLength);
    const history::Result<std::optional<history::CheckId>> alike =
        ports_.store->CheckMostAlike(runs, host.View(), segments / 2 + 1);
    if (!alike) {
        Wrote(alike.Error(), observer);
        return std::nullopt;
    }
    return *alike;
}

check::RecheckPlan Road::PlanAgainst(const Article& article, const std::optional<Earlier>& earlier,
                                     const common::Text& host, Observer& observer) {
    if (earlier) return check::PlanRecheck(article.text, earlier->text, earlier->findings);
    if (ports_.store != nullptr) {
        if (const std::optional<history::CheckId> last = EarlierVersionOf(article, host, observer)) {
            const history::Result<history::StoredCheck> stored = ports_.store->LoadCheck(*last);
            if (!stored) {
                Wrote(stored.Error(), observer);
            } else {
                return check::PlanRecheck(article.text, support::Utf8ToGbk(common::Text(stored->article)),
                                          stored->findings);
            }
        }
    }
    return check::PlanRecheck(article.text, common::Text(), {});
}

check::CheckRunResult Road::Check(const Article& article, const std::optional<Earlier>& earlier,
                                  const Options& options, Observer& observer) {
    const std::vector<const Engine*> asked = Asked(options);
    // The check is its first engine's: a later check of the file is planned against it there.
    const common::Text host = asked.empty() ? common::Text() : asked.front()->Host();
    check::RecheckPlan plan = PlanAgainst(article, earlier, host, observer);
    const int keptFromEarlier = static_cast<int>(std::count_if(
        plan.findings.begin(), plan.findings.end(), [](const check::SegmentFinding& f) { return f.reused; }));
    const std::int64_t notBefore = ReuseSince(options.reuseDays, history::NowMilliseconds());
    if (options.fresh) {
        plan = check::PlanRecheck(article.text, common::Text(), {});
    } else {
        KeepFresh(plan, IdsOf(asked), notBefore, options.excludedSites);
    }
    Relay relay(*this, observer);
    SideBySide run(asked, *engines_.wait, engines_.clock, options, relay);
    plan.toSearch = run.Plan(plan.findings, ReuseFrom(notBefore, options, observer));
    observer.OnPlanned(plan, keptFromEarlier);
    Show(std::nullopt);
    // Stopped before it began (an interrupt between two articles): no empty
    // check in the history to stand for the article's last one.
    if (observer.Command() == check::RunCommand::Go) RecordBegun(article, plan, host, observer);
    return Run(run, relay, article, options, observer);
}

check::CheckRunResult Road::Resume(const history::StoredCheck& stored, const Options& options,
                                   Observer& observer) {
    check::RecheckPlan plan{stored.findings, {}};
    Relay relay(*this, observer);
    SideBySide run(Asked(options), *engines_.wait, engines_.clock, options, relay);
    plan.toSearch = run.Plan(plan.findings, {});
    observer.OnPlanned(plan, 0);
    check_ = stored.info.id;
    recording_ = false;
    if (ports_.store != nullptr) {
        const history::Result<void> resumed = ports_.store->ResumeCheck(stored.info.id);
        recording_ = resumed.Ok();
        Wrote(resumed.Error(), observer);
        if (recording_) observer.OnRecorded(stored.info.id);
    }
    const Article article{support::Utf8ToGbk(common::Text(stored.article)), stored.article, stored.info.source};
    return Run(run, relay, article, options, observer);
}

check::CheckRunResult Road::Recheck(const Article& article, const std::vector<check::SegmentFinding>& findings,
                                    int row, const Options& options, Observer& observer) {
    Relay relay(*this, observer);
    // Searched anew on every engine it needs, one search each.
    const check::SegmentFinding& old = findings.at(static_cast<std::size_t>(row));
    std::vector<check::SegmentFinding> one(1);
    one[0].number = old.number;
    one[0].text = old.text;
    SideBySide run(Asked(options), *engines_.wait, engines_.clock, options, relay, false);
    run.Plan(one, {});
    check::CheckRunResult result = run.Run(false);
    std::vector<check::SegmentFinding> all = findings;
    all[static_cast<std::size_t>(row)] = result.findings.front();
    VerifyAfter({result.outcome, std::move(all)}, relay.StoppedByPerson(result.outcome, run.GaveUp()), article,
                options);
    return result;
}

void Road::Show(std::optional<history::CheckId> check) {
    check_ = check;
    recording_ = false;
}

check::CheckRunResult Road::Run(SideBySide& run, Relay& relay, const Article& article, const Options& options,
                                Observer& observer) {
    if (ports_.team != nullptr && ports_.store != nullptr && !options.fresh) {
        run.Share(*ports_.store, *ports_.team, ReuseSince(options.reuseDays, history::NowMilliseconds()));
    }
    check::CheckRunResult result = run.Run(true);
    RecordEnded(result.outcome, observer);
    VerifyAfter(result, relay.StoppedByPerson(result.outcome, run.GaveUp()), article, options);
    return result;
}

void Road::RecordBegun(const Article& article, const check::RecheckPlan& plan, const common::Text& host,
                       Observer& observer) {
    if (ports_.store == nullptr) return;
    const history::Result<history::CheckId> begun = ports_.store->BeginCheck(
        {article.written, host.Bytes(), article.source, history::NowMilliseconds()}, plan.findings);
    Wrote(begun.Error(), observer);
    if (begun) {
        check_ = *begun;
        recording_ = true;
        observer.OnRecorded(*begun);
    }
}

void Road::RecordFinding(const check::SegmentFinding& finding, Observer& observer) {
    if (ports_.store == nullptr || !check_) return;
    SavedInto(ports_.store->SaveFinding(*check_, finding), observer);
}

void Road::SavedInto(const history::Result<void>& saved, Observer& observer) {
    if (saved.Error().kind == history::ErrorKind::NotFound) {
        // Deleted meanwhile (the history dialog, another instance): nothing to save into.
        Show(std::nullopt);
        return;
    }
    Wrote(saved.Error(), observer);
}

void Road::RecordEnded(check::CheckRunOutcome outcome, Observer& observer) {
    if (ports_.store == nullptr || !check_ || !recording_) return;
    recording_ = false;
    const history::CheckState state = outcome == check::CheckRunOutcome::Finished ? history::CheckState::Finished
                                                                                  : history::CheckState::Stopped;
    Wrote(ports_.store->FinishCheck(*check_, state, history::NowMilliseconds()).Error(), observer);
}

void Road::KeepSources(const sources::SourcesReport& sources, Observer& observer) {
    if (ports_.store == nullptr || !check_) return;
    SavedInto(ports_.store->SaveSources(*check_, sources), observer);
}

void Road::VerifyAfter(const check::CheckRunResult& run, bool stoppedByPerson, const Article& article,
                       const Options& options) {
    // A run someone stopped is not followed by page fetches nobody asked for.
    if (!options.verifySources || ports_.sources == nullptr || stoppedByPerson) return;
    ports_.sources->Verify(article.written, run.findings, options.excludedSites);
}

}  // namespace tallowin::checkrun
