/*
 * Splits a run's elapsed time into per-segment milliseconds. `breakdown` sorts the rounds by
 * number and caps each at `runEnd`. It then fills a `Table` of seconds per segment, using
 * `phaseSegment` for the last round's live phases and the agents' reported durations for every
 * other round; unaccounted time goes to waiting or other. The table then becomes slices in the
 * order of `allSegments`, rounded by `wholeMilliseconds`. `label` and `Breakdown`'s totals read
 * the result.
 */
#include "PennoakCore/Runs/RunTiming.h"

#include "Platform/Numbers.h"

#include <algorithm>
#include <variant>

namespace RunTiming {

using Pennoak::PhaseKey;
using Pennoak::PhaseState;
using Pennoak::RunStatus;

namespace {

// The segments' labels, in the order of `Segment`.
constexpr std::string_view labels[] = {
    "Setting up", "Building", "Agent review", "Rebuilding", "CI", "Waiting on a person", "Other",
};

// Returns fractional seconds, negative when `to` precedes `from`; callers clamp the result at 0.
double secondsBetween(Date from, Date to) { return std::chrono::duration<double>(to - from).count(); }

// Where a live phase's time goes; nothing for the phases that only wait (ready, needs a person).
std::optional<Segment> phaseSegment(PhaseKey key, Segment building) {
    // `building` lets the same build phases count as first building or as a rebuild, depending on
    // the round.
    switch (key) {
    case PhaseKey::setup:
    case PhaseKey::reading: return Segment::setup;
    case PhaseKey::building:
    case PhaseKey::checking:
    case PhaseKey::evidence:
    case PhaseKey::pr: return building;
    case PhaseKey::ci: return Segment::ci;
    case PhaseKey::reviewing: return Segment::review;
    case PhaseKey::unknown: return Segment::other;
    case PhaseKey::ready:
    case PhaseKey::needsPerson: return std::nullopt;
    }
    // Reached only for a value outside the listed enumerators.
    return Segment::other;
}

// Seconds per segment; a segment is present once anything was added to it, 0 included.
struct Table {
    // Indexed by the Segment's underlying value, so it relies on the enum and `allSegments`
    // staying in step.
    std::array<std::optional<double>, allSegments.size()> seconds;
    void add(Segment segment, double value) {
        auto& entry = seconds[static_cast<std::size_t>(segment)];
        // The first addition starts from 0. For example, `add(ci, 2.5)` followed by `add(ci, 1)`
        // leaves 3.5.
        entry = entry.value_or(0) + value;
    }
};

}

// Indexes `labels` by the enum value, so the array must keep `Segment`'s order.
std::string_view label(Segment segment) { return labels[static_cast<std::size_t>(segment)]; }

std::int64_t Breakdown::totalMs() const {
    std::int64_t total = 0;
    // Saturates instead of wrapping when the sum would overflow.
    for (const auto& slice : slices) total = Numbers::saturatingSum(total, slice.ms);
    return total;
}

double Breakdown::share(const Slice& slice) const {
    const std::int64_t total = totalMs();
    // For example, slices of 300 and 700 ms give the first one a share of 0.3; a zero total gives
    // 0 instead of dividing by zero.
    if (slices.empty() || total == 0) return 0;
    return static_cast<double>(slice.ms) / static_cast<double>(total);
}

// For example, 1.2345 s becomes 1234.5 ms, which rounds to 1235.
std::int64_t wholeMilliseconds(double seconds) { return Numbers::nearestWhole(seconds * 1000); }

Date runEnd(const Pennoak::RunDetail& run, Date now) {
    // The first present stamp wins, so an approval time beats a cancellation time when both are
    // set.
    if (run.approvedAt) return *run.approvedAt;
    if (run.cancelledAt) return *run.cancelledAt;
    if (run.mergedAt) return *run.mergedAt;
    if (run.summary.status == RunStatus::failed) return run.summary.updatedAt;
    return now;
}

Breakdown breakdown(const Pennoak::RunDetail& run, const std::optional<Pennoak::RunProgress>& progress, Date now) {
    std::vector<const Pennoak::Round*> rounds;
    for (const auto& round : run.rounds) rounds.push_back(&round);
    // Pointers avoid copying rounds, and the stable sort keeps rounds with equal numbers in their
    // given order.
    std::stable_sort(rounds.begin(), rounds.end(), [](auto* a, auto* b) { return a->round < b->round; });

    const Date end = runEnd(run, now);
    const bool livePhases = progress && std::any_of(progress->phases.begin(), progress->phases.end(),
                                                    [](const auto& phase) { return phase.startedAt.has_value(); });
    Table table;
    Breakdown result;
    for (std::size_t i = 0; i < rounds.size(); ++i) {
        const Pennoak::Round& round = *rounds[i];
        const Pennoak::Round* next = i + 1 < rounds.size() ? rounds[i + 1] : nullptr;

        // A round ends at its own end, else where the next round starts, else at the run's end. It
        // is then capped at the run's end: a round stamped 10:05 in a run approved at 10:00 counts
        // only up to 10:00.
        Date roundEnd = round.endedAt ? *round.endedAt : next ? next->startedAt : end;
        roundEnd = std::min(roundEnd, end);
        const double wall = std::max(0.0, secondsBetween(round.startedAt, roundEnd));
        // Round numbers of 1 or less count as building; later rounds count as rebuilding.
        const Segment building = round.round <= 1 ? Segment::building : Segment::rebuild;

        double accounted = 0;
        // Only the last round is split by live phases, and only when a phase has a start.
        if (!next && livePhases) {
            result.exactRounds.push_back(round.round);
            for (const auto& phase : progress->phases) {
                if (!phase.startedAt) continue;
                const auto segment = phaseSegment(phase.key, building);
                if (!segment) continue;
                // An ended phase uses its end; an active one runs to now, capped at the run's end;
                // any other unended phase has zero length.
                const Date phaseEnd = phase.endedAt                       ? *phase.endedAt
                                      : phase.state == PhaseState::active ? std::min(now, end)
                                                                          : *phase.startedAt;
                const double length = std::max(0.0, secondsBetween(*phase.startedAt, phaseEnd));
                if (length > 0) table.add(*segment, length);
                accounted += length;
            }
        } else {
            if (round.builder) {
                const double builder = static_cast<double>(round.builder->durationMs) / 1000;
                if (builder > 0) table.add(building, builder);
                // Reported durations are not capped at the round's wall time, so slices can add up
                // to more than it.
                accounted = builder;
            }
            if (round.reviewer) {
                const double reviewer = static_cast<double>(round.reviewer->durationMs) / 1000;
                if (reviewer > 0) table.add(Segment::review, reviewer);
                accounted += reviewer;
            }
        }

        // For example, a 600 s round with a 420 s build and a 120 s review leaves 60 s for waiting
        // or other.
        const double remainder = std::max(0.0, wall - accounted);
        bool waitsOnPerson = false;
        // Between rounds, the time counts as waiting when the next round started from a person's
        // instructions. For the last round, it counts as waiting when a reviewer ran and the run
        // now awaits review or is approved or merged.
        if (next) {
            waitsOnPerson =
                next->instructions && std::holds_alternative<Pennoak::Instructions::Person>(next->instructions->value);
        } else {
            const auto status = run.summary.status;
            waitsOnPerson = round.reviewer && (status == RunStatus::awaitingReview || status == RunStatus::approved ||
                                               status == RunStatus::merged);
        }
        if (remainder > 0) table.add(waitsOnPerson ? Segment::waiting : Segment::other, remainder);
    }

    for (Segment segment : allSegments) {
        const auto& seconds = table.seconds[static_cast<std::size_t>(segment)];
        if (!seconds) continue;
        const std::int64_t ms = wholeMilliseconds(*seconds);
        // Time that rounds below 1 ms, such as 0.0004 s, produces no slice.
        if (ms >= 1) result.slices.push_back({segment, ms});
    }
    return result;
}

}
