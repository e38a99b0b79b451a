/*
 * Implements the review screen's pure rules over a run: tab words, the latest reviewer result,
 * short duration texts, status permissions, phase timing, the list progress line, gate order and
 * the event feed. `phaseDuration` formats through `duration`. `defaultTab` and `progressLine` both
 * test `isInFlight`, so one status check decides both the opening tab and whether a list row shows
 * progress.
 */
#include "PennoakCore/AgentRunReview.h"

#include <algorithm>
#include <cmath>

using namespace Pennoak;

namespace AgentRunReview {

std::string_view word(Tab tab) {
    switch (tab) {
    case Tab::overview: return "overview";
    case Tab::feedback: return "feedback";
    case Tab::screenshots: return "screenshots";
    case Tab::videos: return "videos";
    case Tab::decisions: return "decisions";
    case Tab::tests: return "tests";
    case Tab::changes: return "changes";
    case Tab::run: return "run";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer; it
    // answers "overview".
    return "overview";
}

std::optional<Review> latestReview(const RunDetail& detail) {
    // Walks from the back, so the first round with a reviewer is the last in the detail's order.
    // The number reported is that round's `round` field, not its position.
    for (auto round = detail.rounds.rbegin(); round != detail.rounds.rend(); ++round)
        if (round->reviewer) return Review{round->round, *round->reviewer};
    return std::nullopt;
}

std::string duration(std::int64_t milliseconds) {
    // Seconds are truncated, not rounded: 59,999 ms gives "59s" and -5 gives "0s".
    if (milliseconds < 60'000) return std::to_string(std::max<std::int64_t>(milliseconds, 0) / 1000) + "s";
    // `llround` rounds half away from zero: 90,000 ms is 1.5 min, giving "2m". 3,570,000 ms is
    // 59.5 min, which rounds to 60 and so reads "1h 0m".
    auto minutes = std::int64_t(std::llround(double(milliseconds) / 60'000.0));
    if (minutes < 60) return std::to_string(minutes) + "m";
    return std::to_string(minutes / 60) + "h " + std::to_string(minutes % 60) + "m";
}

bool canAct(RunStatus status) { return status == RunStatus::awaitingReview; }

// An approved run cannot be cancelled, whatever `isActive` answers for it.
bool canCancel(RunStatus status) { return isActive(status) && status != RunStatus::approved; }

bool canComment(RunStatus status) { return isActive(status); }

Tab defaultTab(RunStatus status) { return isInFlight(status) ? Tab::run : Tab::overview; }

std::optional<std::string> phaseDuration(const RunProgress::Phase& phase, Date now) {
    if (!phase.startedAt) return std::nullopt;
    std::optional<Date> end = phase.endedAt;
    // Only an active phase without an end is measured up to `now`.
    if (!end && phase.state == PhaseState::active) end = now;
    if (!end) return std::nullopt;
    auto milliseconds = (*end - *phase.startedAt).count();
    // 999 ms gives nothing instead of "0s"; 1,500 ms gives "1s".
    if (milliseconds < 1000) return std::nullopt;
    return duration(milliseconds);
}

std::optional<ProgressLine> progressLine(const RunSummary& summary) {
    if (!isInFlight(summary.status) || !summary.progress || !summary.progress->phase) return std::nullopt;
    std::optional<std::string> now = summary.progress->now;
    // An empty text counts as absent, so the list never shows an empty second part.
    if (now && now->empty()) now.reset();
    return ProgressLine{phaseLabel(*summary.progress->phase), now};
}

std::vector<RunProgress::Gate> liveGates(const std::vector<RunProgress::Gate>& gates) {
    std::vector<RunProgress::Gate> ordered = gates;
    // `stable_partition` keeps the order within each part: [passed A, running B, failed C, running
    // D] becomes [B, D, A, C].
    std::stable_partition(ordered.begin(), ordered.end(),
                          [](const RunProgress::Gate& gate) { return gate.result == GateResult::running; });
    return ordered;
}

std::vector<RunProgress::Event> feed(const std::vector<RunProgress::Event>& events, std::size_t limit) {
    // Reverses the input and keeps the first `limit`. For 5 events and a limit of 3, the result is
    // the last three, last first; a limit of 0 gives nothing.
    std::vector<RunProgress::Event> newest(events.rbegin(), events.rend());
    if (newest.size() > limit) newest.resize(limit);
    return newest;
}

}
