// The short texts of a run view: the line of phrases summing up its reasons, the roll-up of a
// run's steps, and the label of each kind of step.
#include "QuillmarshCore/Runs/RunView.h"

#include "Platform/Text.h"
#include "Platform/TextPhrases.h"

#include <algorithm>

namespace {

using Kind = RunView::Reason::Kind;

// Only the criterion and risk kinds use `n` for their number and plural. Every other kind has a
// fixed phrase.
std::string phrase(Kind kind, std::int64_t n) {
    switch (kind) {
    case Kind::runEnded: return "Run ended";
    case Kind::unrecognisedState: return "Run state not recognised";
    case Kind::stillWorking: return "Still working";
    case Kind::waitingOnYou: return "Waiting on you";
    case Kind::underReview: return "Under review";
    case Kind::criterionNotMet: return Text::counted(n, "criterion not met", "criteria not met");
    case Kind::criterionDisputed: return Text::counted(n, "criterion disputed", "criteria disputed");
    case Kind::criterionUnreadable: return Text::counted(n, "criterion could not be read", "criteria could not be read");
    case Kind::conflicting: return "Pull request has conflicts";
    case Kind::ciFailing: return "CI failing";
    case Kind::changesRequested: return "Changes requested";
    case Kind::couldNotMerge: return "Couldn't merge";
    case Kind::noPullRequest: return "No pull request yet";
    case Kind::pullRequestClosed: return "Pull request closed";
    case Kind::risk: return Text::counted(n, "risk", "risks");
    case Kind::ciRunning: return "CI running";
    case Kind::ciNotStarted: return "CI not started";
    case Kind::draft: return "Draft pull request";
    case Kind::pullRequestStateUnknown: return "Pull request state unknown";
    case Kind::runStale: return "Run not refreshed";
    case Kind::githubStale: return "GitHub not reached";
    }
    // Reached only for a value outside the listed kinds, which then gets no phrase.
    return {};
}

}

// Phrases follow the order in which each kind first appears among the reasons. A kind found only
// in `counts` gives no phrase.
std::vector<std::string> RunView::line(const std::vector<Reason>& reasons,
                                       const std::map<Reason::Kind, std::int64_t>& counts) {
    std::vector<std::pair<Kind, std::int64_t>> tallies;  // in first-appearance order
    for (const auto& reason : reasons) {
        auto found =
            std::find_if(tallies.begin(), tallies.end(), [&](const auto& t) { return t.first == reason.kind; });
        if (found == tallies.end())
            tallies.emplace_back(reason.kind, 1);
        else
            ++found->second;
    }
    std::vector<std::string> phrases;
    for (const auto& [kind, tally] : tallies) {
        auto given = counts.find(kind);
        // A given count can raise a kind's number but never lower it. For example, two
        // criterionNotMet reasons with a count of 5 pass 5 to `phrase`, while a count of 1 still
        // passes 2.
        phrases.push_back(phrase(kind, given == counts.end() ? tally : std::max(tally, given->second)));
    }
    return phrases;
}

std::optional<std::string> RunView::rollUpOf(const Pennoak::ItemRun::Steps& steps) {
    using K = Pennoak::ItemRunStepKind;
    // The larger of the reported total and the kept items is used, so a stale total never shows
    // fewer steps than are listed.
    auto total = std::max(steps.total, static_cast<std::int64_t>(steps.items.size()));
    // A run with no steps gets no roll-up at all.
    if (total == 0) return std::nullopt;
    std::vector<std::string> parts{Text::counted(total, "step", "steps")};
    // Each part below is added only when its count is above zero, always in this fixed order.
    if (auto n = steps.count(K::subagent); n > 0)
        parts.push_back(Text::counted(n, "subagent launched", "subagents launched"));
    if (auto n = steps.count(K::tests); n > 0)
        parts.push_back(n == 1 ? "tests run once" : "tests run " + std::to_string(n) + " times");
    if (auto n = steps.count(K::taskDone); n > 0) parts.push_back(Text::counted(n, "task done", "tasks done"));
    if (auto n = steps.count(K::screenshot); n > 0) parts.push_back(Text::counted(n, "screenshot", "screenshots"));
    if (auto n = steps.count(K::review); n > 0) parts.push_back(Text::counted(n, "review", "reviews"));
    // Steps that were not kept are still reported, so the roll-up accounts for the whole run.
    if (steps.notStored > 0) parts.push_back("and " + std::to_string(steps.notStored) + " more not kept");
    return Text::joined(parts, " \u00B7 ");
}

// Note steps and unknown kinds have no label and give nothing.
std::optional<std::string> RunView::label(const Pennoak::ItemRun::StepKind& kind) {
    using K = Pennoak::ItemRunStepKind;
    switch (kind.value) {
    case K::claimed: return "Claimed";
    case K::branch: return "Branch created";
    case K::taskDone: return "Task done";
    case K::tests: return "Tests run";
    case K::subagent: return "Subagent launched";
    case K::screenshot: return "Screenshot taken";
    case K::prOpened: return "Pull request opened";
    case K::review: return "Review";
    case K::note:
    case K::unknown: break;
    }
    return std::nullopt;
}
