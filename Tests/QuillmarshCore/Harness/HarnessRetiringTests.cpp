/*
 * Checks HarnessRetiring as one entry is retired and then offered for undo, BoardHarness::hiding,
 * which drops chosen active entries from a board, and HarnessHistory::restore, which turns an old
 * version into a patch against the current entry.
 */
#include "QuillmarshCore/Harness/HarnessRetiring.h"

#include "HarnessSamples.h"
#include "QuillmarshCore/Harness/HarnessHistory.h"

#include <gtest/gtest.h>

using namespace HarnessSamples;
using namespace std::chrono_literals;

namespace {

}

TEST(HarnessRetiring, UndoIsOfferedForEightSecondsOnTheSameSignIn) {
    // Until landed is called the entry is hidden and no undo is offered or falls due, however late
    // the clock.
    HarnessRetiring r(entry(7, {"build"}), 3);
    EXPECT_TRUE(r.hidesEntry());
    EXPECT_FALSE(r.canUndo());
    EXPECT_FALSE(r.due(at("2100-01-01T00:00:00Z")));

    auto returned = entry(7, {"build"});
    returned.status = "retired";
    r.landed(returned, at("2025-03-04T12:00:00Z"));
    EXPECT_EQ(r.entry, returned);
    EXPECT_FALSE(r.hidesEntry());
    EXPECT_TRUE(r.canUndo());
    // Undo lasts eight seconds from the landing time: due is false at 7.9 seconds and true at
    // exactly 8. mayUndo accepts only the number given at construction, 3.
    EXPECT_FALSE(r.due(at("2025-03-04T12:00:07.900Z")));
    EXPECT_TRUE(r.due(at("2025-03-04T12:00:08Z")));
    EXPECT_TRUE(r.mayUndo(3));
    EXPECT_FALSE(r.mayUndo(4));

    // Once undo is under way or has failed, the entry shows again, undo is not offered and nothing
    // falls due.
    for (HarnessRetiring::Phase phase : {HarnessRetiring::Phase{HarnessRetiring::Undoing{}},
                                         HarnessRetiring::Phase{HarnessRetiring::UndoFailed{"No."}}}) {
        r.phase = phase;
        EXPECT_FALSE(r.hidesEntry() || r.canUndo() || r.due(at("2100-01-01T00:00:00Z")));
    }
    EXPECT_TRUE(r.isUndoFailed());
}

TEST(HarnessRetiring, HidingRemovesOnlyActiveEntries) {
    auto gone = entry(7, {"build"});
    gone.status = "retired";
    BoardHarness h({stage("build")}, {entry(4, {"build"}), entry(5, {"build"}), entry(6, {"build"}), gone});
    // Numbers that match no active entry, like the retired 7, leave the board equal; hiding 5
    // keeps the others in order and the retired list untouched.
    EXPECT_EQ(h.hiding({}), h);
    EXPECT_EQ(h.hiding({7}), h);
    auto hidden = h.hiding({5});
    ASSERT_EQ(hidden.entries.size(), 2u);
    EXPECT_EQ(hidden.entries[0].number, 4);
    EXPECT_EQ(hidden.entries[1].number, 6);
    EXPECT_EQ(hidden.retired, h.retired);
}

TEST(HarnessRestore, PatchesOnlyWhatTheVersionCanBringBack) {
    Pennoak::HarnessEntry current{.number = 3, .title = "Now", .stages = {"build"}, .tier = "lint"};
    current.version = 5;
    current.body = "current body";
    Pennoak::HarnessVersion same{.version = 4, .title = "Now", .stages = {"build"}, .tier = "lint"};
    same.body = "current body";
    // A version that matches the current entry in every field it carries gives no patch, even
    // though the version numbers differ.
    EXPECT_EQ(HarnessHistory::restore(same, current), std::nullopt);

    Pennoak::HarnessVersion two{.version = 2, .title = "Then", .stages = {"review", "build"}};
    // Only differing fields go in the patch; tier and body, which this version leaves unset, are
    // not cleared. The note names the version restored, and expectedVersion carries the current
    // one, 5.
    auto patch = HarnessHistory::restore(two, current);
    ASSERT_TRUE(patch);
    EXPECT_EQ(*patch, (Pennoak::HarnessEntryPatch{.title = "Then",
                                                  .stages = std::vector<std::string>{"review", "build"},
                                                  .note = "restored from v2",
                                                  .expectedVersion = 5}));

    Pennoak::HarnessVersion otherBody = same;
    otherBody.body = "old body";
    otherBody.tier = "check";
    otherBody.core = true;
    EXPECT_EQ(
        HarnessHistory::restore(otherBody, current),
        (Pennoak::HarnessEntryPatch{
            .body = "old body", .tier = "check", .core = true, .note = "restored from v4", .expectedVersion = 5}));
}
