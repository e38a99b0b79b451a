// The run view's one description of a run, from an unattended run's detail.
#include "QuillmarshCore/Boards/LogRun.h"
#include "QuillmarshCore/Runs/RunView.h"

#include <set>

namespace {

using Phase = RunView::Run::Phase;

// The stage is worked out with the person-waiting flag, and no stage means unrecognised. Queued,
// changes requested, building, fixing, merging and left out all show as working.
Phase phaseOf(const Pennoak::RunSummary& summary, bool waitingOnPerson) {
    using S = LogRun::Stage;
    auto stage = LogRun::stage(summary, std::nullopt, waitingOnPerson);
    if (!stage) return Phase::unrecognised;
    switch (*stage) {
    case S::queued:
    case S::changesRequested:
    case S::building:
    case S::fixing:
    case S::merging:
    case S::leftOut: return Phase::working;
    case S::reviewing: return Phase::agentReview;
    case S::waitingOnYou: return Phase::waitingOnPerson;
    case S::readyForReview:
    // A failed merge and an approved run both show as ready for review, not as closed.
    case S::mergeFailed:
    case S::approved: return Phase::readyForReview;
    case S::merged: return Phase::merged;
    case S::failed:
    // Failed and stopped runs both show as closed.
    case S::stopped: return Phase::closed;
    }
    return Phase::unrecognised;
}

std::vector<Pennoak::ItemRun::Log> logsOf(const Pennoak::RunSummary& summary) {
    // A single run has one log, which is its main one.
    if (!summary.isGroup())
        return {{.id = summary.item.ref, .ref = summary.item.ref, .title = summary.item.title, .main = true}};
    std::vector<Pennoak::ItemRun::Log> logs;
    // In a group, the main log is the member whose ref matches the summary's item. If no member
    // matches, no log is main.
    for (const auto& member : summary.group->items)
        logs.push_back(
            {.id = member.ref, .ref = member.ref, .title = member.title, .main = member.ref == summary.item.ref});
    return logs;
}

std::vector<Pennoak::ItemRun::PullRequest> pullRequestsOf(const Pennoak::RunSummary& summary) {
    using State = Pennoak::ItemRun::PullRequest::State;
    std::vector<Pennoak::ItemRun::PullRequest> entries;
    for (const auto& pr : summary.allPRs()) {
        // Only two states are given: merged when the pull request has a merge time or the whole
        // run merged, and open for every other.
        bool merged = pr.mergedAt || summary.status == Pennoak::RunStatus::merged;
        entries.push_back({.url = pr.url.text,
                           .repo = pr.repo,
                           .number = pr.number,
                           .state = State(merged ? Pennoak::ItemRunPRState::merged : Pennoak::ItemRunPRState::open)});
    }
    return entries;
}

// One screenshot per artifact the package's criteria show, the first criterion showing it naming
// it; a shot whose artifact the run no longer holds is still listed, marked missing.
std::vector<Pennoak::ItemRun::Screenshot> screenshotsOf(const Pennoak::RunDetail& detail) {
    std::vector<Pennoak::ItemRun::Screenshot> screenshots;
    // Without a package there are no criteria, so no screenshots are listed.
    if (!detail.package) return screenshots;
    auto artifact = [&](const std::string& id) -> const Pennoak::Artifact* {
        for (const auto& candidate : detail.artifacts)
            if (candidate.id == id) return &candidate;
        return nullptr;
    };
    std::set<std::string> shown;
    for (const auto& criterion : detail.package->criteria) {
        for (const auto& shot : criterion.screenshots.value_or(std::vector<Pennoak::Package::Shot>{})) {
            // Each artifact is listed once, and the first criterion that shows it names the shot.
            if (!shown.insert(shot.artifact).second) continue;
            const auto* file = artifact(shot.artifact);
            // For an artifact the detail no longer holds, the artifact id serves as the filename,
            // with a generic content type and size 0.
            screenshots.push_back({.id = shot.artifact,
                                   .filename = file ? file->filename : shot.artifact,
                                   .contentType = file ? file->contentType : "application/octet-stream",
                                   .size = file ? file->size : 0,
                                   .caption = shot.caption,
                                   .criterion = criterion.text,
                                   .missing = file == nullptr});
        }
    }
    return screenshots;
}

}

// The run's outline comes from the summary alone. The package, when present, adds the summary
// text, criteria, touched files, CI and line counts.
RunView::Run RunView::Run::from(const Pennoak::RunDetail& detail, bool waitingOnPerson) {
    const auto& summary = detail.summary;
    const auto& package = detail.package;
    Run run{.origin = Origin::tollgrave,
            .id = summary.id,
            .phase = phaseOf(summary, waitingOnPerson),
            .mainLog = summary.item.ref,
            .logs = logsOf(summary),
            .pullRequests = pullRequestsOf(summary),
            .screenshots = screenshotsOf(detail),
            .openedBy = summary.escalatedBy,
            .openedAt = summary.createdAt,
            .updatedAt = summary.updatedAt,
            .closedAt = summary.endedAt(),
            .couldNotMerge = summary.mergeFailed(),
            .note = summary.outcomeReason ? summary.outcomeReason : detail.failure};
    // Without a package, the run has no summary, criteria, touches, reported CI or local counts.
    if (!package) return run;

    run.summary = package->summary;
    for (const auto& criterion : package->criteria)
        run.criteria.push_back({.log = criterion.log.value_or(summary.item.ref),
                                .task = criterion.text,
                                .state = criterion.state,
                                .evidence = criterion.evidence,
                                .matched = true});
    // Added and removed start at 0 rather than being left absent, so a package with no changed
    // files still reports zero counts.
    Local counts{.added = 0, .removed = 0, .files = static_cast<std::int64_t>(package->changes.files.size())};
    for (const auto& file : package->changes.files) {
        run.touches.push_back(file.path);
        *counts.added += file.additions;
        *counts.removed += file.deletions;
    }
    run.reportedCI = CI::fromPackage(package->ci);
    run.reportedLocal = counts;
    return run;
}
