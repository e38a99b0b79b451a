/*
 * Checks the interval helpers in LogSuggestions with named case tables. unionOf should merge
 * overlapping or touching spans, drop zero-length ones and return them sorted by start. subtract
 * should remove cuts from pieces while keeping the pieces in their given order. clipped should
 * give a closed intersection, and span should turn a time entry into an interval. SCOPED_TRACE
 * prints each case's name when one of its expectations fails.
 */
#include "PennoakCore/Time/LogSuggestions.h"

#include "PlannerSamples.h"

#include <gtest/gtest.h>

using PlannerSamples::span;
using PlannerSamples::t;

namespace {
using Intervals = std::vector<DateInterval>;
}

// Zero-length spans vanish even when they touch a real span. In the last case the 10:00 point
// touches the first span, but the third starts one second later, so the one-second gap stays open.
TEST(LogIntervals, UnionJoinsOverlapsAndTouchesAndDropsEmptyOnes) {
    struct Case {
        const char* name;
        Intervals in, out;
    };
    const Case cases[] = {
        {"empty", {}, {}},
        {"only zero length", {span("09:00", "09:00"), span("10:00", "10:00")}, {}},
        {"touching", {span("09:00", "10:00"), span("10:00", "11:00")}, {span("09:00", "11:00")}},
        {"inside", {span("09:00", "12:00"), span("10:00", "11:00")}, {span("09:00", "12:00")}},
        {"unsorted with a gap",
         {span("13:00", "14:00"), span("09:00", "10:00"), span("09:30", "11:00"), span("12:00", "12:00")},
         {span("09:00", "11:00"), span("13:00", "14:00")}},
        {"a zero-length one at a gap joins nothing", {span("09:00", "10:00"), span("10:00", "10:00"), span("10:00:01", "11:00")},
         {span("09:00", "10:00"), span("10:00:01", "11:00")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // EXPECT_EQ compares whole vectors, so both the count and the order of the merged spans
        // must match.
        EXPECT_EQ(LogSuggestions::unionOf(c.in), c.out);
    }
}

// Cuts that only touch a piece's edge leave it whole. A zero-length cut strictly inside a piece
// still splits it at that instant. With no cuts, unsorted, overlapping and zero-length pieces all
// come back unchanged.
TEST(LogIntervals, SubtractLeavesExactlyTheUncoveredParts) {
    struct Case {
        const char* name;
        Intervals pieces, cuts, out;
    };
    // Trace of the several-cuts case: 13:00–15:00 less 11:00–14:00 leaves 14:00–15:00. Then
    // 09:00–12:00 less the three cuts leaves 09:00–09:30, 10:00–10:30 and 10:45–11:00, listed
    // after the earlier piece's remainder.
    const Case cases[] = {
        {"no cuts keep pieces as given", {span("11:00", "12:00"), span("09:00", "09:00"), span("08:00", "10:00")}, {},
         {span("11:00", "12:00"), span("09:00", "09:00"), span("08:00", "10:00")}},
        {"a covering cut removes", {span("09:00", "10:00")}, {span("08:00", "11:00")}, {}},
        {"a cut inside leaves two", {span("09:00", "12:00")}, {span("10:00", "11:00")},
         {span("09:00", "10:00"), span("11:00", "12:00")}},
        {"a cut ending at the start leaves it whole", {span("09:00", "10:00")}, {span("08:00", "09:00")},
         {span("09:00", "10:00")}},
        {"a cut starting at the end leaves it whole", {span("09:00", "10:00")}, {span("10:00", "11:00")},
         {span("09:00", "10:00")}},
        {"a zero-length cut splits", {span("09:00", "10:00")}, {span("09:30", "09:30")},
         {span("09:00", "09:30"), span("09:30", "10:00")}},
        {"several cuts, pieces in their order", {span("13:00", "15:00"), span("09:00", "12:00")},
         {span("11:00", "14:00"), span("09:30", "10:00"), span("10:30", "10:45")},
         {span("14:00", "15:00"), span("09:00", "09:30"), span("10:00", "10:30"), span("10:45", "11:00")}},
        {"a zero-length piece a cut contains goes", {span("09:30", "09:30")}, {span("09:00", "10:00")}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LogSuggestions::subtract(c.pieces, c.cuts), c.out);
    }
}

// Spans that only touch the range at 09:00 or 17:00 still clip to a zero-length span at that edge.
// Only a span ending strictly before the range, at 08:59, yields nullopt.
TEST(LogIntervals, ClippingIsTheClosedIntersection) {
    auto range = span("09:00", "17:00");
    EXPECT_EQ(LogSuggestions::clipped(span("08:00", "10:00"), range), span("09:00", "10:00"));
    EXPECT_EQ(LogSuggestions::clipped(span("08:00", "09:00"), range), span("09:00", "09:00"));
    EXPECT_EQ(LogSuggestions::clipped(span("17:00", "18:00"), range), span("17:00", "17:00"));
    EXPECT_EQ(LogSuggestions::clipped(span("07:00", "08:59"), range), std::nullopt);

    // An entry's span: a running one to now, a reversed one of length zero.
    auto running = PlannerSamples::entry(PlannerSamples::P, "09:00", std::nullopt);
    // The running entry has no end, so its span ends at the now argument of 10:00.
    EXPECT_EQ(LogSuggestions::span(running, t("10:00")), span("09:00", "10:00"));
    EXPECT_EQ(LogSuggestions::span(PlannerSamples::entry(PlannerSamples::P, "09:00", "08:00"), t("10:00")),
              span("09:00", "09:00"));
}
