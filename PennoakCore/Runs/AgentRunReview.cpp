/*
 * Derives the review screen's wording and permissions from a run's summary or detail. It chooses
 * which tabs show, counts criteria and decisions, and words durations, merge progress and reviewer
 * lists. It also decides what the person may do for each status. The merge lines all go through
 * mergeStanding, and the send-back check and its message test the same two conditions. Every
 * function is stateless and reads only its arguments, with the current time passed in where
 * needed.
 */
#include "PennoakCore/Runs/AgentRunReview.h"

#include "PennoakCore/Runs/AgentRunRepos.h"
#include "Platform/Text.h"
#include "Platform/TextPhrases.h"

#include <algorithm>
#include <cmath>

using namespace Pennoak;

namespace AgentRunReview {

std::string title(Tab tab) {
    switch (tab) {
    case Tab::overview: return "Overview";
    case Tab::feedback: return "Feedback";
    case Tab::screenshots: return "Screenshots";
    case Tab::videos: return "Videos";
    case Tab::decisions: return "Decisions";
    case Tab::tests: return "Tests & CI";
    case Tab::changes: return "Changes";
    case Tab::run: return "Run";
    }
    return "Overview";
}

// Overview, Tests & CI, Changes and Run are always listed. Feedback is hidden while the run is in
// flight. Screenshots, Videos and Decisions appear only when there is something to show, and
// screenshots are built in full just to test for emptiness.
std::vector<Tab> tabs(const RunDetail& detail) {
    std::vector<Tab> out;
    for (auto tab : allTabs) {
        bool shown = true;
        switch (tab) {
        case Tab::feedback: shown = !isInFlight(detail.summary.status); break;
        case Tab::screenshots: shown = !screenshots(detail).empty(); break;
        case Tab::videos: shown = detail.package && !detail.package->videos.empty(); break;
        case Tab::decisions: shown = !detail.decisions.empty(); break;
        default: break;
        }
        if (shown) out.push_back(tab);
    }
    return out;
}

// States other than met, not met and disputed count only toward total.
CriteriaCounts criteriaCounts(const std::vector<Package::Criterion>& criteria) {
    CriteriaCounts counts;
    for (const auto& criterion : criteria) {
        if (criterion.state == CriterionState::met) ++counts.met;
        if (criterion.state == CriterionState::notMet) ++counts.notMet;
        if (criterion.state == CriterionState::disputed) ++counts.disputed;
    }
    counts.total = std::int64_t(criteria.size());
    return counts;
}

// True only when the package carries a round number below the run's current round; a package
// without a round never counts as earlier.
bool packageIsFromEarlierRound(const RunDetail& detail) {
    return detail.package && detail.packageRound && *detail.packageRound < detail.summary.round;
}

std::vector<Decision> openDecisions(const RunDetail& detail) {
    std::vector<Decision> out;
    std::copy_if(detail.decisions.begin(), detail.decisions.end(), std::back_inserter(out),
                 [](const Decision& decision) { return decision.isOpen(); });
    return out;
}

std::vector<Decision> answeredDecisions(const RunDetail& detail) {
    std::vector<Decision> out;
    std::copy_if(detail.decisions.begin(), detail.decisions.end(), std::back_inserter(out),
                 [](const Decision& decision) { return !decision.isOpen(); });
    return out;
}

// For example, 5 decisions with 2 open read "2 of 5 open"; no decisions give no line.
std::optional<std::string> decisionsLine(const RunDetail& detail) {
    auto total = detail.decisions.size();
    auto open = openDecisions(detail).size();
    if (total == 0) return std::nullopt;
    if (open > 0) return std::to_string(open) + " of " + std::to_string(total) + " open";
    if (total == 1) return "1 decision, answered";
    return std::to_string(total) + " decisions, all answered";
}

// Rounds are scanned from the end, so the last round with a reviewer wins.
std::optional<Review> latestReview(const RunDetail& detail) {
    for (auto round = detail.rounds.rbegin(); round != detail.rounds.rend(); ++round)
        if (round->reviewer) return Review{round->round, *round->reviewer};
    return std::nullopt;
}

// Under a minute shows whole seconds, truncated and clamped at 0, so 59,999 gives "59s". Longer
// spans round to minutes: 89,999 gives "1m", 90,000 gives "2m", and 3,570,000 (59.5 minutes)
// rounds up to "1h 0m".
std::string duration(std::int64_t milliseconds) {
    if (milliseconds < 60'000) return std::to_string(std::max<std::int64_t>(milliseconds, 0) / 1000) + "s";
    auto minutes = std::int64_t(std::llround(double(milliseconds) / 60'000.0));
    if (minutes < 60) return std::to_string(minutes) + "m";
    return std::to_string(minutes / 60) + "h " + std::to_string(minutes % 60) + "m";
}

bool canAct(RunStatus status) { return status == RunStatus::awaitingReview; }

// Approved runs are still active but can no longer be cancelled.
bool canCancel(RunStatus status) { return isActive(status) && status != RunStatus::approved; }

bool canComment(RunStatus status) { return isActive(status); }

// Even while awaiting review, a run that needs a person cannot be approved.
bool canApprove(const RunSummary& run) { return run.status == RunStatus::awaitingReview && !run.needsPerson(); }

std::string approveLabel(const RunSummary& run) {
    return run.mergeFailed() ? "Try the merge again" : "Approve and merge";
}

// Only three cases have a standing: awaiting review with a failed merge, approved, and merged. An
// approved run without merge info is merged by hand.
std::optional<MergeStanding> mergeStanding(const RunSummary& run) {
    switch (run.status) {
    case RunStatus::awaitingReview:
        if (run.mergeFailed()) return MergeStanding::failed;
        return std::nullopt;
    case RunStatus::approved:
        if (!run.merge) return MergeStanding::byHand;
        return run.merge->merging ? MergeStanding::merging : MergeStanding::waiting;
    case RunStatus::merged: return MergeStanding::merged;
    default: return std::nullopt;
    }
}

namespace {

constexpr std::string_view mergingNow = "Tollgrave is merging it now.";
constexpr std::string_view mergeWhenFree = "Tollgrave will merge it when a runner is free.";

bool isBlank(std::string_view text) { return Text::trimmed(text).empty(); }

}

std::optional<std::string> approvalLine(const RunSummary& run) {
    auto standing = mergeStanding(run);
    if (!standing) return std::nullopt;
    switch (*standing) {
    case MergeStanding::waiting: return "Approved. " + std::string(mergeWhenFree);
    case MergeStanding::merging: return "Approved. " + std::string(mergingNow);
    // Fewer than two pull requests, including none, read in the singular.
    case MergeStanding::byHand:
        return run.allPRs().size() < 2 ? "Approved. Its pull request is merged on GitHub."
                                       : "Approved. Its pull requests are merged on GitHub.";
    case MergeStanding::failed:
        return "Approved, but Tollgrave couldn't merge it. Try the merge again once it is fixed, or send it back to "
               "the builder.";
    case MergeStanding::merged: return std::nullopt;
    }
    return std::nullopt;
}

// Only the two pending standings get a line of their own.
std::optional<std::string> mergeLine(const RunSummary& run) {
    auto standing = mergeStanding(run);
    if (standing == MergeStanding::merging) return std::string(mergingNow);
    if (standing == MergeStanding::waiting) return std::string(mergeWhenFree);
    return std::nullopt;
}

// Mirrors sendBackBlocker: this is true exactly when that returns no message.
bool canSendBack(const RunDetail& detail, std::string_view note) {
    if (!detail.sendBack.allowed) return false;
    return !detail.sendBack.noteRequired || !isBlank(note);
}

std::optional<std::string> sendBackBlocker(const RunDetail& detail, std::string_view note) {
    if (!detail.sendBack.allowed) return detail.sendBack.reason.value_or("Only a run awaiting you can be sent back.");
    if (detail.sendBack.noteRequired && isBlank(note)) return "Write what to change, or answer a decision.";
    return std::nullopt;
}

// For example, a note with two decision answers and no comments gives "your note" then the counted
// answers, joined by a comma.
std::string sendBackContents(const RunDetail& detail, std::string_view note) {
    std::vector<std::string> parts;
    if (!isBlank(note)) parts.push_back("your note");
    if (auto count = detail.sendBack.decisions.size()) parts.push_back(Text::counted(count, "answer", "answers"));
    if (auto count = detail.sendBack.comments.size()) parts.push_back(Text::counted(count, "comment", "comments"));
    return parts.empty() ? "Nothing yet" : Text::joined(parts, ", ");
}

std::optional<std::string> reviewersLine(const std::vector<Person>& reviewers) {
    switch (reviewers.size()) {
    case 0: return std::nullopt;
    case 1: return reviewers[0].name;
    case 2: return reviewers[0].name + " and " + reviewers[1].name;
    // Three reviewers read as the first name and "2 others".
    default: return reviewers[0].name + " and " + std::to_string(reviewers.size() - 1) + " others";
    }
}

// Removes every copy of id when present, otherwise appends it, leaving the other ids in their
// order.
std::vector<std::string> toggling(const std::string& id, const std::vector<Person>& reviewers) {
    std::vector<std::string> ids;
    for (const auto& reviewer : reviewers) ids.push_back(reviewer.id);
    auto present = std::find(ids.begin(), ids.end(), id) != ids.end();
    if (present)
        std::erase(ids, id);
    else
        ids.push_back(id);
    return ids;
}

// A non-empty option wins and carries the trimmed text along. Otherwise the trimmed text alone
// becomes the first part, with an empty second part. With neither there is no payload.
std::optional<AnswerPayload> answerPayload(const std::optional<std::string>& option, std::string_view text) {
    auto trimmed = Text::trimmed(text);
    if (option && !option->empty()) return AnswerPayload{*option, trimmed};
    if (!trimmed.empty()) return AnswerPayload{trimmed, ""};
    return std::nullopt;
}

Tab defaultTab(RunStatus status) { return isInFlight(status) ? Tab::run : Tab::overview; }

// An active phase without an end runs until now. A phase shorter than a second shows nothing, for
// example one started 800 ms before now.
std::optional<std::string> phaseDuration(const RunProgress::Phase& phase, Date now) {
    if (!phase.startedAt) return std::nullopt;
    std::optional<Date> end = phase.endedAt;
    if (!end && phase.state == PhaseState::active) end = now;
    if (!end) return std::nullopt;
    auto milliseconds = (*end - *phase.startedAt).count();
    if (milliseconds < 1000) return std::nullopt;
    return duration(milliseconds);
}

std::optional<ProgressLine> progressLine(const RunSummary& summary) {
    // Only in-flight runs with a known phase get a line; an empty now text is dropped.
    if (!isInFlight(summary.status) || !summary.progress || !summary.progress->phase) return std::nullopt;
    std::optional<std::string> now = summary.progress->now;
    if (now && now->empty()) now.reset();
    return ProgressLine{phaseLabel(*summary.progress->phase), now};
}

// stable_partition moves running gates to the front, and both halves keep their order.
std::vector<RunProgress::Gate> liveGates(const std::vector<RunProgress::Gate>& gates) {
    std::vector<RunProgress::Gate> ordered = gates;
    std::stable_partition(ordered.begin(), ordered.end(),
                          [](const RunProgress::Gate& gate) { return gate.result == GateResult::running; });
    return ordered;
}

// Reverses the events so the last one given comes first, then keeps at most limit of them; a limit
// of 0 gives none.
std::vector<RunProgress::Event> feed(const std::vector<RunProgress::Event>& events, std::size_t limit) {
    std::vector<RunProgress::Event> newest(events.rbegin(), events.rend());
    if (newest.size() > limit) newest.resize(limit);
    return newest;
}

}
