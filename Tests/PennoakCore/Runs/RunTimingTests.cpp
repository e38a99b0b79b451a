/*
 * Checks how RunTiming splits a run's wall time into slices of segments. breakdown takes a
 * RunDetail, optional live RunProgress and the current time, and returns the slices, the rounds it
 * split exactly from live phases, and total and share helpers. Small builders make the inputs:
 * rounds with optional builder and reviewer durations and a person or reviewer opener, runs
 * decoded from a sample with their status and end dates reset, and progress pages with chosen
 * phases. The cases trace reported durations, where each round's remainder goes, where the run's
 * clock stops, round order, live phases, and the segment and millisecond helpers.
 */
#include "PennoakCore/Runs/RunTiming.h"

#include "PennoakCore/ModelSamples.h"
#include "RunSamples.h"

#include <gtest/gtest.h>

namespace {

using namespace Pennoak;
using namespace RunTiming;
using namespace std::chrono_literals;

using ModelSamples::at;
// Every test shares this one day in UTC, so the difference between two clock() values is plain
// minutes.
Date clock(const char* hhmm) { return at((std::string("2026-03-04T") + hhmm + ":00Z").c_str()); }

// Optional reported durations for each side of a round; a side left empty gets no result object at
// all, which is not the same as a zero duration.
struct Sides {
    std::optional<std::int64_t> builderMs = std::nullopt;
    std::optional<std::int64_t> reviewerMs = std::nullopt;
    bool byPerson = false;  // started by a person's send-back
};

// The opener follows a fixed rule: a person when byPerson is set, otherwise the reviewer for any
// round numbered above 1, and no instructions for rounds 0 and 1.
Round round(std::int64_t number, Date start, std::optional<Date> end, Sides sides = {}) {
    Round r;
    r.round = number;
    r.startedAt = start;
    r.endedAt = end;
    if (sides.byPerson)
        r.instructions = Instructions{Instructions::Person{}};
    else if (number > 1)
        r.instructions = Instructions{Instructions::Reviewer{}};
    if (sides.builderMs) {
        r.builder = BuilderResult{};
        r.builder->durationMs = *sides.builderMs;
    }
    if (sides.reviewerMs) {
        r.reviewer = ReviewerResult{};
        r.reviewer->durationMs = *sides.reviewerMs;
    }
    return r;
}

// Starts from the sample detail so every other field is filled, then sets the status, puts the
// last update at 23:59 (where a failed run stops) and swaps in the rounds.
RunDetail run(RunStatus status, std::vector<Round> rounds) {
    auto detail = Json::decode<RunDetail>(RunSamples::detail());
    detail.summary.status = status;
    detail.summary.updatedAt = clock("23:59");
    // With all three dates cleared, runEnd falls back on the status and now unless a test sets
    // one.
    detail.approvedAt = detail.cancelledAt = detail.mergedAt = std::nullopt;
    detail.rounds = std::move(rounds);
    return detail;
}

// Keeps every field of the sample progress page and replaces only its phases.
RunProgress progress(std::vector<RunProgress::Phase> phases) {
    auto page = Json::decode<RunProgress>(RunSamples::progress());
    page.phases = std::move(phases);
    return page;
}

// A phase here carries only its key, state and optional start and end; the second argument of make
// stays empty.
RunProgress::Phase phase(PhaseKey key, PhaseState state, std::optional<Date> start, std::optional<Date> end = {}) {
    return RunProgress::Phase::make(key, std::nullopt, state, start, end);
}

using Slices = std::vector<Slice>;

TEST(RunTiming, SplitsRoundsByReportedDurationsAndGivesTheRestToWaitingOrOther) {
    // Round 1 10:00-10:30, builder 20 min, reviewer 5 min; a person sent it back and round 2 began at
    // 11:00 with 10 min of building so far; the run is building and it is 11:20.
    auto detail = run(RunStatus::building, {round(2, clock("11:00"), std::nullopt, {600000, std::nullopt, true}),
                                            round(1, clock("10:00"), clock("10:30"), {1200000, 300000})});
    // Round 1 has 30 min of wall time; minus 20 built and 5 reviewed, 5 min remain, and they count
    // as waiting because a person opened round 2. Round 2 has run 20 min; minus 10 of rebuilding,
    // 10 min are other.
    auto b = breakdown(detail, std::nullopt, clock("11:20"));
    EXPECT_EQ(b.slices, (Slices{{Segment::building, 1200000},
                                {Segment::review, 300000},
                                {Segment::rebuild, 600000},
                                {Segment::waiting, 300000},
                                {Segment::other, 600000}}));
    // 20 + 5 + 10 + 5 + 10 minutes make 50 min.
    EXPECT_EQ(b.totalMs(), 3000000) << "the half hour between the rounds is in no slice";
    EXPECT_TRUE(b.exactRounds.empty());
    // 0.4 is 20 of the 50 minutes.
    EXPECT_DOUBLE_EQ(b.share(b.slices[0]), 0.4);
    // share divides the slice's ms by the total and ignores its segment, so a ci slice that
    // breakdown never made still gives 1.0.
    EXPECT_DOUBLE_EQ(b.share(Slice{Segment::ci, 3000000}), 1.0);
    EXPECT_FALSE(b.isEmpty());

    // The same run sent back by the reviewer rather than a person: that gap is other time.
    detail.rounds[0].instructions = Instructions{Instructions::Reviewer{}};
    // Round 1's 5-minute remainder now joins round 2's 10 in one other slice of 15 min, and the
    // waiting slice is gone.
    EXPECT_EQ(breakdown(detail, std::nullopt, clock("11:20")).slices.back(), (Slice{Segment::other, 900000}));
}

// Round 1 runs 10:00-11:00 and is the only round, so its remainder is the last round's; now is
// 12:00.
TEST(RunTiming, TheLastRoundRemainderWaitsOnAPersonOnlyOnceReviewedAndWithThePerson) {
    struct Case {
        RunStatus status;
        bool reviewed;
        Segment remainder;
    };
    const Case cases[] = {
        {RunStatus::awaitingReview, true, Segment::waiting}, {RunStatus::approved, true, Segment::waiting},
        {RunStatus::merged, true, Segment::waiting},         {RunStatus::building, true, Segment::other},
        {RunStatus::awaitingReview, false, Segment::other},  {RunStatus::failed, true, Segment::other},
    };
    // The remainder is waiting only for awaitingReview, approved and merged runs whose round has a
    // reviewer result; a building or failed run, or an unreviewed round, leaves it as other.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.status)) + (c.reviewed ? " reviewed" : ""));
        auto detail = run(c.status, {round(1, clock("10:00"), clock("11:00"),
                                           {600000, c.reviewed ? std::optional<std::int64_t>(600000) : std::nullopt})});
        auto slices = breakdown(detail, std::nullopt, clock("12:00")).slices;
        ASSERT_FALSE(slices.empty());
        EXPECT_EQ(slices.back().segment, c.remainder);
        // 60 min minus 10 built and, when reviewed, 10 reviewed leaves 40 or 50 min.
        EXPECT_EQ(slices.back().ms, c.reviewed ? 2400000 : 3000000);
    }
}

TEST(RunTiming, TheClockStopsAtApprovalCancellationMergeOrTheFailure) {
    const Date now = clock("18:00");
    auto detail = run(RunStatus::merged, {});
    EXPECT_EQ(runEnd(detail, now), now) << "merged without its date runs to now";
    detail.mergedAt = clock("15:00");
    EXPECT_EQ(runEnd(detail, now), clock("15:00"));
    detail.cancelledAt = clock("14:00");
    EXPECT_EQ(runEnd(detail, now), clock("14:00"));
    detail.approvedAt = clock("16:00");
    // approvedAt wins over both the earlier cancel and merge dates, so the end is not simply the
    // earliest date that is set.
    EXPECT_EQ(runEnd(detail, now), clock("16:00"));
    auto failed = run(RunStatus::failed, {});
    // A failed run ends at its last update, 23:59 from run(), even though that is later than now.
    EXPECT_EQ(runEnd(failed, now), clock("23:59"));
    EXPECT_EQ(runEnd(run(RunStatus::building, {}), now), now);

    // A round running past the approval is cut there; one starting after the end has no time.
    auto approved =
        run(RunStatus::approved, {round(1, clock("10:00"), clock("12:00")), round(2, clock("13:00"), clock("14:00"))});
    approved.approvedAt = clock("11:00");
    // Round 1 is cut to 10:00-11:00, which is one hour of other since it has no durations; round 2
    // adds nothing.
    EXPECT_EQ(breakdown(approved, std::nullopt, now).slices, (Slices{{Segment::other, 3600000}}));
}

TEST(RunTiming, RoundsAreTakenInNumberOrderAndNamedBuildingOrRebuilding) {
    // Listed out of order: round 1's next is round 2, which a person opened.
    auto detail = run(RunStatus::building, {round(3, clock("12:00"), clock("12:10"), {60000}),
                                            round(1, clock("10:00"), clock("10:30"), {60000}),
                                            round(2, clock("11:00"), clock("11:20"), {60000, std::nullopt, true})});
    // Sorted, the rounds are 1, 2 and 3. One minute of round 1 is building and one minute each of
    // rounds 2 and 3 is rebuild. Round 1's 29-minute remainder is waiting because a person opened
    // round 2. The remainders of round 2 (19 min) and round 3 (9 min) make 28 min of other.
    EXPECT_EQ(breakdown(detail, std::nullopt, clock("13:00")).slices, (Slices{{Segment::building, 60000},
                                                                              {Segment::rebuild, 120000},
                                                                              {Segment::waiting, 1740000},
                                                                              {Segment::other, 1680000}}));

    // Round 0 builds; two rounds numbered 1 keep their order, the first ending where the second begins.
    auto same = run(RunStatus::building, {round(1, clock("10:00"), std::nullopt, {60000}),
                                          round(1, clock("10:10"), clock("10:20"), {60000, std::nullopt, true}),
                                          round(0, clock("09:00"), clock("09:01"), {60000})});
    // All three rounds count as building, even round 1 opened by a person, so building here
    // follows the number and not the opener. The open round 1 ends at 10:10, where the second
    // round 1 begins: 9 min of waiting. The last round leaves 9 min of other. Round 0's remainder
    // is zero and adds no slice.
    EXPECT_EQ(breakdown(same, std::nullopt, clock("13:00")).slices,
              (Slices{{Segment::building, 180000}, {Segment::waiting, 540000}, {Segment::other, 540000}}));
}

TEST(RunTiming, ReportedDurationsOfZeroOrLessAddNoSliceButStillCount) {
    auto detail = run(RunStatus::building, {round(1, clock("10:00"), clock("10:10"), {-60000, 0})});
    // The negative builder time is still subtracted, so the remainder is 10 - (-1) - 0 = 11 min of
    // other, while neither side gets a slice of its own.
    EXPECT_EQ(breakdown(detail, std::nullopt, clock("12:00")).slices, (Slices{{Segment::other, 660000}}));
    auto over = run(RunStatus::building, {round(1, clock("10:00"), clock("10:10"), {900000})});
    // 15 min of building in a 10-minute round leaves a negative remainder, which makes no other
    // slice.
    EXPECT_EQ(breakdown(over, std::nullopt, clock("12:00")).slices, (Slices{{Segment::building, 900000}}))
        << "durations beyond the wall time are not clipped";
}

TEST(RunTiming, LivePhasesSplitOnlyTheLastRound) {
    auto detail = run(RunStatus::building, {round(1, clock("10:00"), clock("10:30"), {600000, 300000}),
                                            round(2, clock("11:00"), std::nullopt, {60000, 60000})});
    auto live = progress({
        phase(PhaseKey::setup, PhaseState::done, clock("11:00"), clock("11:02")),
        phase(PhaseKey::reading, PhaseState::done, clock("11:02"), clock("11:03")),
        phase(PhaseKey::building, PhaseState::done, clock("11:03"), clock("11:10")),
        phase(PhaseKey::checking, PhaseState::done, clock("11:10"), clock("11:11")),
        phase(PhaseKey::ci, PhaseState::done, clock("11:11"), clock("11:12")),
        phase(PhaseKey::needsPerson, PhaseState::done, clock("11:12"), clock("11:14")),
        phase(PhaseKey::unknown, PhaseState::done, clock("11:14"), clock("11:15")),
        phase(PhaseKey::pr, PhaseState::done, clock("11:15"), clock("11:14")),  // ends before it starts
        phase(PhaseKey::evidence, PhaseState::done, clock("11:15")),            // done without an end
        phase(PhaseKey::reviewing, PhaseState::pending, std::nullopt, clock("11:30")),
        phase(PhaseKey::reviewing, PhaseState::active, clock("11:15")),
    });
    // Round 2 is the last round and the live phases split it; round 1 is split by its durations.
    auto b = breakdown(detail, live, clock("11:20"));
    EXPECT_EQ(b.exactRounds, std::vector<std::int64_t>{2});
    // Setup is setup plus reading (2 + 1 min). Building is round 1's 10 min. Review is round 1's 5
    // min plus 5 min of the active reviewing phase up to 11:20. Rebuild is round 2's building and
    // checking (7 + 1). Other is round 1's 15-minute remainder plus 3 more minutes. The backwards
    // pr phase, the endless done evidence phase and the unstarted pending phase add nothing. The
    // list follows one segment order, not the time each slice happened.
    EXPECT_EQ(b.slices, (Slices{{Segment::setup, 180000},
                                {Segment::building, 600000},
                                {Segment::review, 600000},
                                {Segment::rebuild, 480000},
                                {Segment::ci, 60000},
                                {Segment::other, 1080000}}))
        << "round 1 by durations; the person's two minutes and the rest of round 2 in other";

    // A failed run's active phase runs only to its last update.
    auto failed = run(RunStatus::failed, {round(1, clock("11:00"), std::nullopt)});
    failed.summary.updatedAt = clock("11:05");
    auto b2 =
        breakdown(failed, progress({phase(PhaseKey::building, PhaseState::active, clock("11:00"))}), clock("12:00"));
    // The round has no end; the failed run stops at its 11:05 update, so 11:00-11:05 gives 5 min
    // of building.
    EXPECT_EQ(b2.slices, (Slices{{Segment::building, 300000}}));
}

TEST(RunTiming, ProgressWithoutAnyStartedPhaseIsIgnored) {
    auto detail = run(RunStatus::building, {round(1, clock("10:00"), clock("10:30"), {600000})});
    auto timeless = progress({phase(PhaseKey::building, PhaseState::active, std::nullopt)});
    // Since no phase has a start, the round is split by durations: 10 min building and a 20-minute
    // remainder of other up to 11:00.
    auto b = breakdown(detail, timeless, clock("11:00"));
    EXPECT_TRUE(b.exactRounds.empty());
    EXPECT_EQ(b.slices, (Slices{{Segment::building, 600000}, {Segment::other, 1200000}}));

    auto none = breakdown(run(RunStatus::building, {}),
                          progress({phase(PhaseKey::building, PhaseState::active, clock("10:00"))}), clock("11:00"));
    // With no rounds there is nothing for the phases to split, even though one of them has
    // started.
    EXPECT_TRUE(none.slices.empty());
    EXPECT_TRUE(none.exactRounds.empty());
    EXPECT_TRUE(none.isEmpty());
    // With no time at all, share returns 0 rather than dividing by zero.
    EXPECT_EQ(none.share(Slice{Segment::building, 5}), 0);
}

TEST(RunTiming, SegmentsAndWholeMilliseconds) {
    // Raw values match exactly, so a capitalised name is rejected.
    EXPECT_EQ(fromRawValue<Segment>("waiting"), Segment::waiting);
    EXPECT_EQ(fromRawValue<Segment>("Waiting"), std::nullopt);
    EXPECT_EQ(fromRawValue<Segment>("building"), Segment::building);
    EXPECT_EQ(label(Segment::waiting), "Waiting on a person");
    EXPECT_EQ(label(Segment::review), "Agent review");
    // Every segment's raw value reads back as that same segment.
    for (Segment s : allSegments) EXPECT_EQ(fromRawValue<Segment>(rawValue(s)), s);

    // The argument is in seconds: 0.0005 s is half a millisecond.
    EXPECT_EQ(wholeMilliseconds(0.0005), 1) << "half a millisecond rounds away from zero";
    EXPECT_EQ(wholeMilliseconds(0.00049), 0);
    // A huge value saturates at the largest int64 instead of overflowing.
    EXPECT_EQ(wholeMilliseconds(1e300), std::numeric_limits<std::int64_t>::max());
}

}
