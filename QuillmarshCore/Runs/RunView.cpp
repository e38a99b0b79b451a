// The run view assembled: GitHub's pull request of the branch, the status decision with its
// reasons, the merge warnings, and the run's facts in the order the view shows them.
#include "QuillmarshCore/Runs/RunView.h"

#include <algorithm>
#include <functional>

namespace {

using Phase = RunView::Run::Phase;
using Reason = RunView::Reason;
using Kind = Reason::Kind;
using Pull = RunView::Pull;
using Status = RunView::Status;
using Pennoak::CriterionState;

// Repeats (by id) dropped, the first kept; then in the order of the kinds, ties as they came.
std::vector<Reason> order(std::vector<Reason> reasons) {
    // Duplicates are found by a linear search over the ids already seen, so the cost is quadratic
    // in the number of reasons. The first reason with a given id is kept, and later ones with the
    // same id are dropped even if their other fields differ.
    std::vector<Reason> unique;
    std::vector<std::string> seen;
    for (auto& reason : reasons) {
        auto id = reason.id();
        if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
        seen.push_back(std::move(id));
        unique.push_back(std::move(reason));
    }
    // A stable sort keeps reasons of the same kind in arrival order, so two risks stay in the
    // order the run listed them. Comparing the enum's numbers makes Kind's declared values the
    // listing order.
    std::stable_sort(unique.begin(), unique.end(), [](const Reason& a, const Reason& b) {
        return static_cast<int>(a.kind) < static_cast<int>(b.kind);
    });
    return unique;
}

// The added reason goes through `order` with the rest. It therefore lands at its kind's place
// rather than at the end, and it is dropped if a reason with the same id is already present.
std::vector<Reason> with(std::vector<Reason> reasons, Reason more) {
    reasons.push_back(std::move(more));
    return order(std::move(reasons));
}

// The pull request taken from a GitHub lookup, and whether it is an earlier lookup's answer
// standing in for this one.
struct GitHubChoice {
    std::optional<PullRequest> pullRequest;
    bool stale = false;
};

// The lookup's own pull request; after a failed or rate-limited lookup the last known one, marked stale.
GitHubChoice chosen(const std::optional<PullRequestStatus>& github, const std::optional<PullRequest>& last) {
    // With no lookup at all, the result is no pull request and not stale.
    if (!github) return {};
    if (const auto* found = std::get_if<PullRequestStatus::Found>(&github->value)) return {found->pullRequest, false};
    bool unreachable = std::holds_alternative<PullRequestStatus::Failed>(github->value) ||
                       std::holds_alternative<PullRequestStatus::RateLimited>(github->value);
    // Only a Failed or RateLimited lookup falls back to `last`. Any other answer that is not Found
    // returns empty, even when a last known pull request exists.
    if (unreachable && last) return {last, true};
    return {};
}

// GitHub's checks override the run's own report only while the pull request is open or a draft.
// With no pull request, or a merged or closed one, the run's reportedCI is used. Without a report,
// the default CI is used, and its case is unknown.
RunView::CI ciOf(const RunView::Run& run, const std::optional<PullRequest>& pullRequest) {
    auto reported = run.reportedCI.value_or(RunView::CI{});
    if (!pullRequest) return reported;
    if (pullRequest->state == PullRequest::State::merged || pullRequest->state == PullRequest::State::closed)
        return reported;
    // The pull request's CI summary is translated case by case. A failing summary keeps only the
    // check names.
    auto ci = pullRequest->ci();
    if (const auto* passing = std::get_if<PullRequest::CI::Passing>(&ci.value))
        return RunView::CI::passing(passing->count);
    if (const auto* pending = std::get_if<PullRequest::CI::Pending>(&ci.value))
        return RunView::CI::running(pending->done, pending->of);
    if (const auto* failing = std::get_if<PullRequest::CI::Failing>(&ci.value)) {
        std::vector<std::string> names;
        for (const auto& check : failing->checks) names.push_back(check.name);
        return RunView::CI::failing(std::move(names));
    }
    // Any CI case not matched above becomes notStarted. For an open pull request, findings then
    // turns this into a ciNotStarted reason.
    return RunView::CI{.value = RunView::CI::Case::notStarted};
}

// Collects reasons from the run and its first pull request whatever the run's phase. decide
// chooses which of them the status keeps, and mergeWarningsOf reuses the whole list.
std::vector<Reason> findings(const RunView::Run& run, const std::optional<Pull>& pull, const RunView::CI& ci) {
    std::vector<Reason> found;
    for (const auto& criterion : run.criteria) {
        switch (criterion.state) {
        case CriterionState::notMet: found.push_back(Reason::criterionNotMet(criterion.log, criterion.task)); break;
        case CriterionState::disputed: found.push_back(Reason::criterionDisputed(criterion.log, criterion.task)); break;
        // A criterion whose state cannot be read is reported as unreadable (kind 7), one of the
        // kinds the header marks as needing a look.
        case CriterionState::unknown:
            found.push_back(Reason::criterionUnreadable(criterion.log, criterion.task));
            break;
        case CriterionState::met: break;
        }
    }
    // Conflicts are reported whatever the pull request's state. The review, CI and draft reasons
    // below apply only to an open or draft pull request.
    if (pull && pull->conflicting) found.push_back(Reason{.kind = Kind::conflicting});
    if (pull && pull->isOpen()) {
        if (pull->pullRequest && pull->pullRequest->review == PullRequest::Review::changesRequested)
            found.push_back(Reason{.kind = Kind::changesRequested});
        switch (ci.value) {
        case RunView::CI::Case::running: found.push_back(Reason::ciRunning(ci.done, ci.of)); break;
        case RunView::CI::Case::failing: found.push_back(Reason::ciFailing(ci.names)); break;
        case RunView::CI::Case::notStarted: found.push_back(Reason{.kind = Kind::ciNotStarted}); break;
        case RunView::CI::Case::passing:
        // Passing and unknown CI add no reason here. decide still requires isPassing before
        // readyToMerge, so unknown CI holds the run at inReview.
        case RunView::CI::Case::unknown: break;
        }
        if (pull->state == PullRequest::State::draft) found.push_back(Reason{.kind = Kind::draft});
    }
    if (run.couldNotMerge) found.push_back(Reason::couldNotMerge(run.note));
    for (const auto& risk : run.risks) found.push_back(Reason::risk(risk));
    return order(std::move(found));
}

// The reason a phase puts among the merge warnings. readyForReview and unreported give none.
std::optional<Reason> phaseWarning(Phase phase) {
    switch (phase) {
    case Phase::working: return Reason{.kind = Kind::stillWorking};
    case Phase::waitingOnPerson: return Reason{.kind = Kind::waitingOnYou};
    case Phase::agentReview: return Reason{.kind = Kind::underReview};
    case Phase::merged:
    case Phase::closed:
    case Phase::dropped: return Reason::runEnded(phase);
    case Phase::unrecognised: return Reason{.kind = Kind::unrecognisedState};
    case Phase::readyForReview:
    case Phase::unreported: break;
    }
    return std::nullopt;
}

std::vector<Reason> mergeWarningsOf(const RunView::Run& run, const std::optional<Pull>& pull,
                                    const std::vector<Reason>& unclean, bool githubIsStale, bool runIsStale) {
    // Merge warnings exist only while the first pull request is open or a draft.
    if (!pull || !pull->isOpen()) return {};
    std::vector<Reason> warnings;
    if (auto warning = phaseWarning(run.phase)) warnings.push_back(std::move(*warning));
    // `unclean` is the full findings list, so every finding also warns against merging. After
    // ordering, the phase warning (kinds 0 to 4) comes first and the stale ones (19, 20) come
    // last.
    warnings.insert(warnings.end(), unclean.begin(), unclean.end());
    if (runIsStale) warnings.push_back(Reason{.kind = Kind::runStale});
    if (githubIsStale) warnings.push_back(Reason{.kind = Kind::githubStale});
    return order(std::move(warnings));
}

struct Decision {
    Status status;
    std::vector<Reason> reasons;
};

// The rules are tried in turn: a merged phase, a merged first pull request with the others
// settled, the run's own phase, an unknown pull request state, a missing or closed pull request,
// and finally the checks on an open one. The first rule that fits returns.
Decision decide(const RunView::Run& run, const std::optional<Pull>& pull, const std::vector<Pull>& pulls,
                const RunView::CI& ci, std::vector<Reason> found, bool runIsStale) {
    bool firstUnknown = pull && !pull->state;
    // Only the pulls after the first must be merged or closed; with zero or one pull, all_of sees
    // an empty range and yields true. Example: pulls [merged, open] gives false, so the run is not
    // shown as merged while a second pull request is still open.
    bool othersSettled = std::all_of(pulls.begin() + (pulls.empty() ? 0 : 1), pulls.end(), [](const Pull& p) {
        return p.state == PullRequest::State::merged || p.state == PullRequest::State::closed;
    });
    bool needsLook = std::any_of(found.begin(), found.end(), [](const Reason& r) { return r.needsALook(); });

    if (run.phase == Phase::merged) return {Status::merged, {}};
    // A merged first pull request settles the status for any phase, except that a dropped run
    // stays dropped. Either way, the reasons are cleared.
    if (pull && pull->state == PullRequest::State::merged && othersSettled)
        return {run.phase == Phase::dropped ? Status::dropped : Status::merged, {}};
    switch (run.phase) {
    case Phase::working: return {Status::working, {}};
    case Phase::waitingOnPerson: return {Status::waitingOnYou, {}};
    case Phase::closed: return {Status::closed, {}};
    case Phase::dropped: return {Status::dropped, {}};
    // agentReview keeps all its findings but stays inReview even when some of them need a look.
    case Phase::agentReview: return {Status::inReview, std::move(found)};
    case Phase::unrecognised:
        return {needsLook ? Status::needsALook : Status::inReview,
                with(std::move(found), Reason{.kind = Kind::unrecognisedState})};
    case Phase::unreported:
        // An unreported run with no pull request, or with a merged or closed one, is shown as
        // working. With an open, draft or unknown-state pull request, it falls through to the
        // rules below.
        if (!pull || (!pull->isOpen() && pull->state)) return {Status::working, {}};
        break;
    case Phase::readyForReview:
    case Phase::merged: break;
    }

    // A first pull request whose state cannot be told adds pullRequestStateUnknown and never
    // reaches readyToMerge.
    if (firstUnknown)
        return {needsLook ? Status::needsALook : Status::inReview,
                with(std::move(found), Reason{.kind = Kind::pullRequestStateUnknown})};
    // Here the first pull request is absent, closed, or merged while another pull is unsettled.
    // Only findings that need a look are kept, and the added kind is pullRequestClosed only for a
    // closed pull request, otherwise noPullRequest.
    if (!pull || !pull->isOpen()) {
        std::vector<Reason> looks;
        std::copy_if(found.begin(), found.end(), std::back_inserter(looks),
                     [](const Reason& r) { return r.needsALook(); });
        bool closed = pull && pull->state == PullRequest::State::closed;
        return {Status::needsALook,
                with(std::move(looks), Reason{.kind = closed ? Kind::pullRequestClosed : Kind::noPullRequest})};
    }
    // For an open pull request the checks go from most to least serious: anything needing a look,
    // CI not passing (including unknown), a draft, then a stale run. Only a run that clears all of
    // them is readyToMerge.
    if (needsLook) return {Status::needsALook, std::move(found)};
    if (!ci.isPassing()) return {Status::inReview, std::move(found)};
    if (pull->state == PullRequest::State::draft) return {Status::inReview, std::move(found)};
    // A stale run can be at most inReview, and the runStale reason is added to say why it is not
    // ready.
    if (runIsStale) return {Status::inReview, with(std::move(found), Reason{.kind = Kind::runStale})};
    return {Status::readyToMerge, std::move(found)};
}

// Ranks criteria worst first. The trailing return gives a state outside the enum the same rank as
// unknown.
int criterionRank(CriterionState state) {
    switch (state) {
    case CriterionState::notMet: return 0;
    case CriterionState::disputed: return 1;
    case CriterionState::unknown: return 2;
    case CriterionState::met: return 3;
    }
    return 2;
}

// A stable sort keeps the run's own order among criteria in the same state.
std::vector<Pennoak::ItemRun::Criterion> sorted(std::vector<Pennoak::ItemRun::Criterion> criteria) {
    std::stable_sort(criteria.begin(), criteria.end(),
                     [](const auto& a, const auto& b) { return criterionRank(a.state) < criterionRank(b.state); });
    return criteria;
}

}

RunView RunView::make(const std::optional<Run>& run, const std::optional<Workspace::Target>& target, const Local& local,
                      const std::optional<PullRequestStatus>& github, const std::optional<PullRequest>& lastPullRequest,
                      bool runIsStale) {
    // From here on, the pull request is GitHub's fresh one or, only when GitHub could not be
    // reached, the last known one.
    auto [pullRequest, githubIsStale] = chosen(github, lastPullRequest);
    RunView view{.status = Status::noRun,
                 .local = local,
                 .pullRequest = pullRequest,
                 .github = github,
                 .githubIsStale = githubIsStale};
    // The target's ref and title are a fallback; a main log found below overrides them.
    if (target) {
        view.ref = target->ref;
        view.title = target->title;
    }
    // Without a run, the view stays noRun and carries only the caller's facts.
    if (!run) return view;

    // pullsOf puts the pull request that matters most first, and only that one drives status, CI
    // and merge warnings.
    view.pulls = pullsOf(*run, pullRequest);
    if (!view.pulls.empty()) view.pull = view.pulls.front();
    view.ci = ciOf(*run, pullRequest);
    // decide receives a copy of the findings, and the same findings are reused below as the
    // unclean list for merge warnings.
    auto found = findings(*run, view.pull, view.ci);
    auto decision = decide(*run, view.pull, view.pulls, view.ci, found, runIsStale);
    view.status = decision.status;
    view.reasons = std::move(decision.reasons);
    view.mergeWarnings = mergeWarningsOf(*run, view.pull, found, githubIsStale, runIsStale);
    view.canMerge = view.pull && view.pull->canMerge();

    const Pennoak::ItemRun::Log* mainLog = nullptr;
    auto isMain = [](const Pennoak::ItemRun::Log& log) { return log.main; };
    // A log flagged main wins. Otherwise the log whose ref equals run->mainLog is used. If neither
    // is found but mainLog is set, only the ref is replaced and the target's title stays.
    if (auto it = std::find_if(run->logs.begin(), run->logs.end(), isMain); it != run->logs.end())
        mainLog = &*it;
    else if (run->mainLog)
        for (const auto& log : run->logs)
            if (log.ref == *run->mainLog) {
                mainLog = &log;
                break;
            }
    if (mainLog) {
        view.ref = mainLog->ref;
        view.title = mainLog->title;
    } else if (run->mainLog) {
        view.ref = run->mainLog;
    }

    auto items = run->steps.items;
    // Sorted by seq descending so the newest step comes first; steps with equal seq keep their
    // reported order.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.seq > b.seq; });
    for (const auto& step : items)
        view.steps.push_back(
            {.seq = step.seq, .kind = step.kind, .label = label(step.kind), .text = step.text, .at = step.at});

    // The caller's counts win, and the run's reported counts fill only the ones the caller lacks.
    view.local = local.filled(run->reportedLocal);
    view.criteria = sorted(run->criteria);
    // Main logs come first, then the rest, each group in the run's order.
    std::copy_if(run->logs.begin(), run->logs.end(), std::back_inserter(view.logs), isMain);
    std::copy_if(run->logs.begin(), run->logs.end(), std::back_inserter(view.logs), std::not_fn(isMain));
    view.rollUp = rollUpOf(run->steps);
    view.stepsNotKept = run->steps.notStored;
    // waitingFor is the newest step's text, set only while waiting on you and only when that text
    // is not empty.
    if (view.status == Status::waitingOnYou && !view.steps.empty() && !view.steps.front().text.empty())
        view.waitingFor = view.steps.front().text;

    view.origin = run->origin;
    view.runID = run->id;
    view.summary = run->summary;
    view.risks = run->risks;
    view.touches = run->touches;
    view.screenshots = run->screenshots;
    view.sessions = run->sessions;
    view.note = run->note;
    view.openedBy = run->openedBy;
    view.openedAt = run->openedAt;
    view.updatedAt = run->updatedAt;
    view.reportedAt = run->reportedAt;
    view.closedAt = run->closedAt;
    view.runIsStale = runIsStale;
    return view;
}

// Counts come from the full criteria and risk lists, not from the reasons. Example: two identical
// risk texts collapse into one reason, but risks.size() still gives 2.
std::vector<std::string> RunView::reasonLine() const {
    auto count = [&](CriterionState state) {
        return static_cast<std::int64_t>(
            std::count_if(criteria.begin(), criteria.end(), [&](const auto& c) { return c.state == state; }));
    };
    return line(reasons, {{Kind::risk, static_cast<std::int64_t>(risks.size())},
                          {Kind::criterionNotMet, count(CriterionState::notMet)},
                          {Kind::criterionDisputed, count(CriterionState::disputed)},
                          {Kind::criterionUnreadable, count(CriterionState::unknown)}});
}

std::int64_t RunView::criteriaMet() const {
    return static_cast<std::int64_t>(
        std::count_if(criteria.begin(), criteria.end(), [](const auto& c) { return c.state == CriterionState::met; }));
}
