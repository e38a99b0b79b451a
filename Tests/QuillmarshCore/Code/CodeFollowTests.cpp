/*
 * Checks CodeFollow: a Schedule that sets when a burst of notes is due, which agent events call
 * for rereading files, how a file content read from git maps to a disk state, and when a disk
 * state conflicts with unsaved edits.
 */
#include "QuillmarshCore/Code/CodeFollow.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
// Builds a Date the given seconds after a fixed instant, rounded to whole milliseconds.
Date at(double seconds) { return Date(std::chrono::milliseconds(1'700'000'000'000 + std::llround(seconds * 1000))); }
}

TEST(CodeFollow, ABurstIsDueWhenItPausesOrHasRunLongEnough) {
    CodeFollow::Schedule schedule;
    EXPECT_FALSE(schedule.isPending());
    EXPECT_FALSE(schedule.take(at(10)));
    // Each pair is a note time and the due time it returns. The values fit the earlier of last
    // note plus 0.4 and first note plus 1.5: at 1.2 the pause would give 1.6, but the burst's 1.5
    // wins.
    const std::pair<double, double> notes[] = {{0, 0.4}, {0.3, 0.7}, {0.6, 1.0}, {1.2, 1.5}};
    for (const auto& [when, due] : notes) EXPECT_EQ(schedule.note(at(when)), at(due)) << when;
    EXPECT_EQ(schedule.note(at(0.1)), at(1.5));  // an earlier note moves nothing back
    EXPECT_FALSE(schedule.take(at(1.49)));
    EXPECT_TRUE(schedule.isPending());
    // take is true only once the due time is reached, and it then leaves the schedule as a fresh
    // one.
    EXPECT_TRUE(schedule.take(at(1.5)));
    EXPECT_EQ(schedule, CodeFollow::Schedule{});
}

TEST(CodeFollow, EventsThatMayChangeFilesCallForARereading) {
    using K = AgentEvent::Kind;
    // Each case is kind, files flag and expected answer: any event marked with files refreshes,
    // and roundDone does so even without.
    const std::tuple<K, bool, bool> cases[] = {
        {K::heartbeat, true, true}, {K::roundDone, false, true}, {K::ended, false, false},
        {K::started, false, false}, {K::waitingOnPerson, false, false}, {K::ended, true, true},
    };
    for (const auto& [kind, files, refreshes] : cases) {
        AgentEvent event;
        event.kind = kind;
        event.files = files;
        EXPECT_EQ(CodeFollow::refreshes(event), refreshes) << static_cast<int>(kind) << files;
    }
}

TEST(CodeFollow, ReadsShowTheWorkingTreesSide) {
    auto present = [](const std::string& text) {
        return CodeDiskState::present(CodeFileWrite::hash(text), text, std::nullopt);
    };
    // The working-tree side of a diff or addition is what's on disk; too large and binary give no
    // state at all.
    EXPECT_EQ(CodeFollow::disk(CodeFileContent::diff("a", "b")), present("b"));
    EXPECT_EQ(CodeFollow::disk(CodeFileContent::added("b")), present("b"));
    EXPECT_EQ(CodeFollow::disk(CodeFileContent::whole("w")), present("w"));
    EXPECT_EQ(CodeFollow::disk(CodeFileContent::deleted("a")), CodeDiskState::deleted());
    EXPECT_EQ(CodeFollow::disk(CodeFileContent::tooLarge(5)), std::nullopt);
    EXPECT_EQ(CodeFollow::disk(CodeFileContent::binary()), std::nullopt);
}

TEST(CodeFollow, ConflictsAreDiskChangesUnderUnsavedEdits) {
    auto h = CodeFileWrite::hash("h");
    auto same = CodeDiskState::present(h, "h", std::nullopt);
    auto other = CodeDiskState::present(CodeFileWrite::hash("o"), "o", std::nullopt);
    auto gone = CodeDiskState::deleted();
    struct Case {
        const char* name;
        std::optional<CodeEditBuffer> buffer;
        CodeDiskState disk;
        std::optional<CodeDiskState> conflict;
    };
    // A buffer holds the base hash, the base text and the current text. A conflict is reported
    // only when the buffer has edits and the disk no longer matches its base; a nullopt base hash
    // stands for a file that didn't exist.
    const Case cases[] = {
        {"no buffer", std::nullopt, other, std::nullopt},
        {"no edits", CodeEditBuffer{h, "h", "h"}, other, std::nullopt},
        {"unknown base text counts as edited", CodeEditBuffer{h, std::nullopt, ""}, other, other},
        {"disk still holds the base", CodeEditBuffer{h, "h", "edit"}, same, std::nullopt},
        {"deleted under edits", CodeEditBuffer{h, "h", "edit"}, gone, gone},
        {"changed under edits", CodeEditBuffer{h, "h", "edit"}, other, other},
        {"new file still absent", CodeEditBuffer{std::nullopt, std::nullopt, "new"}, gone, std::nullopt},
        {"a file appeared", CodeEditBuffer{std::nullopt, std::nullopt, "new"}, other, other},
    };
    for (const auto& c : cases) EXPECT_EQ(CodeFollow::conflict(c.buffer, c.disk), c.conflict) << c.name;
}
