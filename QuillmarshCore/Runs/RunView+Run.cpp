// The run view's one description of a run, from a log's item run.
#include "QuillmarshCore/Runs/RunView.h"

namespace {

using Phase = RunView::Run::Phase;

// The run's status is checked first. Only an open run looks at its state: with no state it is
// unreported, and with an unknown state or status it is unrecognised.
Phase phaseOf(const Pennoak::ItemRun& run) {
    using Status = Pennoak::ItemRunStatus;
    using State = Pennoak::ItemRunState;
    switch (run.status.value) {
    case Status::merged: return Phase::merged;
    case Status::done: return Phase::closed;
    case Status::dropped: return Phase::dropped;
    case Status::unknown: return Phase::unrecognised;
    case Status::open: break;
    }
    if (!run.state) return Phase::unreported;
    switch (run.state->value) {
    case State::working: return Phase::working;
    case State::waitingOnPerson: return Phase::waitingOnPerson;
    case State::readyForReview: return Phase::readyForReview;
    case State::unknown: break;
    }
    return Phase::unrecognised;
}

}

// This is the locally reported run, so the origin is `local`, and the item run's fields are
// carried over as they are.
RunView::Run RunView::Run::from(const Pennoak::ItemRun& run) {
    return Run{.origin = Origin::local,
               .id = run.id,
               .phase = phaseOf(run),
               .summary = run.summary,
               .mainLog = run.mainLog,
               .logs = run.logs,
               .pullRequests = run.pullRequests,
               .steps = run.steps,
               .criteria = run.criteria,
               .risks = run.risks,
               .touches = run.touches,
               .screenshots = run.screenshots,
               .sessions = run.sessions,
               .openedBy = run.openedBy,
               .openedAt = run.openedAt,
               .updatedAt = run.updatedAt,
               .reportedAt = run.reportedAt,
               .closedAt = run.closedAt};
}

// This gives the first entry whose address `PullRequestLink` recognises. Entries with other
// addresses are passed over, and nothing is returned if none match.
std::optional<Url> RunView::Run::pullRequestLink() const {
    for (const auto& entry : pullRequests)
        if (auto link = PullRequestLink::url(entry.url)) return link;
    return std::nullopt;
}
