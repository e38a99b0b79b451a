/*
 * Checks BlockCompletion in three stages on sample projects and entries. state grades one planned
 * block against the time tracked for its project. plan lists the local days whose untracked
 * remainder should be filled. entries turns those day plans into time entries, and made finds them
 * again by project, block and note. The cases fix the tolerances: less than five minutes untracked
 * on a local day counts as done, only the block's own project counts, and time after now is not
 * judged yet.
 */
#include "PennoakCore/Time/BlockCompletion.h"

#include "PlannerSamples.h"

#include <gtest/gtest.h>

#include <set>

using namespace PlannerSamples;
using BlockCompletion::State;

namespace BlockCompletion {
// gtest picks up this PrintTo overload so a failing comparison of State prints its kind as a
// number and its seconds, not raw bytes. It has to sit in BlockCompletion's namespace so
// argument-dependent lookup finds it.
void PrintTo(const State& state, std::ostream* out) { *out << "kind " << int(state.kind) << ", " << state.seconds << " s"; }
}

// Every row grades the hour 09:00 to 10:00 at some moment. Tracking 09:00 to 09:55 leaves 300 s,
// which is not under the limit, so the result is untracked(300). Ending at 09:56 leaves 240 s,
// which counts as done. Graded at 09:30, an entry ending at 09:20 leaves only 600 s missing,
// because the half hour after now is not counted.
TEST(BlockCompletion, StateWeighsTheBlockUpToNow) {
    auto utc = TimeSamples::inZone("UTC");
    auto garden = project(P);
    auto hour = span("09:00", "10:00");
    struct Case {
        const char* name;
        DateInterval block;
        bool billable;
        std::vector<TimeEntry> entries;
        Date now;
        State expected;
    };
    // A block starting exactly at now is upcoming, not untracked, and a non-billable block is
    // notBilled whether it is past or future. The three-gap row leaves 50 + 50 + 50 = 150 s, which
    // is under the limit. An entry with no end covers time up to now.
    const Case cases[] = {
        {"not billable in the past", hour, false, {}, t("12:00"), State::notBilled()},
        {"not billable in the future", hour, false, {}, t("08:00"), State::notBilled()},
        {"starting exactly now", hour, true, {}, t("09:00"), State::upcoming()},
        {"nothing tracked", hour, true, {}, t("12:00"), State::untracked(3600)},
        {"four minutes left are done", hour, true, {entry(P, "09:00", "09:56")}, t("12:00"), State::done()},
        {"five minutes left are not", hour, true, {entry(P, "09:00", "09:55")}, t("12:00"), State::untracked(300)},
        {"three gaps under a minute", hour, true,
         {entry(P, "09:00", "09:20"), entry(P, "09:20:50", "09:40"), entry(P, "09:40:50", "09:59:10")}, t("12:00"),
         State::done()},
        {"still running, judged up to now", hour, true, {entry(P, "09:00", "09:20")}, t("09:30"), State::untracked(600)},
        {"another project's entry covers nothing", hour, true, {entry(Q, "09:00", "10:00")}, t("12:00"),
         State::untracked(3600)},
        {"a running entry covers up to now", hour, true, {entry(P, "09:00", std::nullopt)}, t("09:45"), State::done()},
        {"a Tollgrave entry covers", hour, true, {entry(P, "09:00", "10:00", EntryKind::tollgrave)}, t("12:00"),
         State::done()},
    };
    // SCOPED_TRACE tags each failure with its row's name, so a failing table row can be told
    // apart.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BlockCompletion::state(c.block, garden, c.billable, c.entries, utc, c.now), c.expected);
    }
}

// The block runs 23:30 to 00:30 in Berlin, so its eight untracked minutes split into 240 s on each
// local day. Each day's share stays under the limit, and the block is done. In UTC the whole block
// falls on one day, and the 480 s together count as missing.
TEST(BlockCompletion, ADayOfUnderFiveMinutesOnEachSideOfMidnightIsDone) {
    const char* zone = "Europe/Berlin";
    auto berlin = TimeSamples::inZone(zone);
    auto garden = project(P);
    // 23:30 to 00:30 Berlin time (UTC+1 in March) with all but 23:56 to 00:04 tracked.
    auto block = DateInterval::between(TimeSamples::at("2026-03-03T22:30:00Z"), TimeSamples::at("2026-03-03T23:30:00Z"));
    TimeEntry before = entry(P, "22:30", "22:56"), after = entry(P, "23:04", "23:30");
    auto now = TimeSamples::at("2026-03-04T12:00:00Z");
    EXPECT_EQ(BlockCompletion::state(block, garden, true, {before, after}, berlin, now), State::done());
    // The same gap in a zone where it falls inside one day is missing time.
    EXPECT_EQ(BlockCompletion::state(block, garden, true, {before, after}, TimeSamples::inZone("UTC"), now),
              State::untracked(480));
    // plan gives nothing for a block that is done or not billable. With no entries at all, each of
    // the two local days the block touches gets its own plan.
    EXPECT_TRUE(BlockCompletion::plan(block, garden, true, {before, after}, berlin, now).empty());
    EXPECT_TRUE(BlockCompletion::plan(block, garden, false, {}, berlin, now).empty());
    // Two days missing come earliest first.
    auto missing = BlockCompletion::plan(block, garden, true, {}, berlin, now);
    ASSERT_EQ(missing.size(), 2u);
    EXPECT_LT(missing[0].day, missing[1].day);
}

// Tracking 10:00 to 11:00 of the block 09:00 to 12:00 leaves one day with two pieces, 09:00 to
// 10:00 and 11:00 to 12:00.
TEST(BlockCompletion, EntriesNameTheBlockAndAreFoundAgain) {
    auto utc = TimeSamples::inZone("UTC");
    auto garden = project(P);
    auto block = span("09:00", "12:00");
    // Two days with two pieces each.
    auto first = BlockCompletion::plan(block, garden, true, {entry(P, "10:00", "11:00")}, utc, t("23:00"));
    ASSERT_EQ(first.size(), 1u);
    // The copy is moved a day later and given project Q, yet every entry made from it is expected
    // on P.
    auto second = first[0];
    second.projectId = Q;
    second.day += std::chrono::days(1);
    for (auto& piece : second.pieces) piece.start += std::chrono::days(1);
    std::vector<Schedule::BlockItem> items{Schedule::BlockItem::make("web", 12, std::nullopt, "Review"),
                                           Schedule::BlockItem::make("api", 15)};
    // Two days with two pieces each give four entries with distinct ids. Pieces come in plan order
    // and days in the order given, so the starts are 09:00, 11:00, then 09:00 the next day. Each
    // entry's note is the title followed by the items' keys in parentheses. Its log link is built
    // from the first item.
    auto made = BlockCompletion::entries({first[0], second}, "Sprint review", items);
    ASSERT_EQ(made.size(), 4u);
    std::set<std::string> ids;
    for (const auto& entry : made) {
        ids.insert(entry.id);
        EXPECT_EQ(entry.projectId, P);
        EXPECT_EQ(entry.note, "Planned \u00B7 Sprint review (KEP-12, KEP-15)");
        EXPECT_EQ(entry.log, (LogLink{"web", 12, "KEP-12", "Review"}));
        EXPECT_EQ(entry.kind, EntryKind::person);
        EXPECT_TRUE(BlockCompletion::isCompletion(entry));
    }
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_EQ(made[0].start, t("09:00"));
    EXPECT_EQ(made[1].start, t("11:00"));
    EXPECT_EQ(made[2].start, t("09:00") + std::chrono::days(1));
    // Without items the note is the bare title and there is no log link. No plans give no entries.
    auto bare = BlockCompletion::entries(first, "Sprint review", {});
    EXPECT_EQ(bare[0].note, "Planned \u00B7 Sprint review");
    EXPECT_EQ(bare[0].log, std::nullopt);
    EXPECT_TRUE(BlockCompletion::entries({}, "Sprint review", items).empty());

    // Returns a copy of the entry with its note replaced.
    auto noted = [](TimeEntry entry, std::string note) {
        entry.note = std::move(note);
        return entry;
    };
    const std::string note = "Planned \u00B7 Sprint review";
    // Only entries[0] and entries[5] are expected back. Both are finished P entries inside the
    // block, and their note is either the plain title or the title followed by a key in
    // parentheses. Ending exactly at the block's end still counts as inside. Starting one second
    // early does not.
    std::vector<TimeEntry> entries{
        noted(entry(P, "11:00", "12:00"), note),           // ends exactly at the block's end
        noted(entry(P, "08:59:59", "10:00"), note),        // starts a second early
        noted(entry(P, "09:00", std::nullopt), note),      // still running
        noted(entry(Q, "09:00", "10:00"), note),           // another project
        noted(entry(P, "09:00", "10:00"), "Sprint review"),  // the note edited
        noted(entry(P, "09:00", "09:30"), note + " (KEP-12)"),
    };
    // The found entries keep the order they had in the input.
    EXPECT_EQ(BlockCompletion::made(block, P, entries), (std::vector{entries[0], entries[5]}));
}
