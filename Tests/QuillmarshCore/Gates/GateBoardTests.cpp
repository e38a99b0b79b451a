/*
 * Checks GateBoard's pure functions on fixed inputs. rows merges the harness's gates, stored
 * records, a live run's progress, the world (head, tree fingerprint, changed files) and an
 * optional log key into one row per gate. staleness gives the sentence saying why a record no
 * longer holds, summary condenses rows into one phrase, and recording keeps the newest record per
 * gate.
 */
#include "QuillmarshCore/Gates/GateBoard.h"

#include <gtest/gtest.h>

namespace {

using StateKind = GateRow::State::Kind;
using Outcome = GateRecord::Outcome;

// Dates are whole seconds from the epoch; record stamps every record as running from 10 to 20.
Date at(int s) { return Date(std::chrono::seconds(s)); }

// Two heads whose first seven characters differ, the part shortHash keeps, so rows and stale
// sentences can tell them apart.
const std::string headA = "aaaaaaa1111111111111111111111111111111111";
const std::string headB = "bbbbbbb2222222222222222222222222222222222";

// Only a failed record gets an exit code, 2, which is why the failed lint row expects failed(2);
// every record here is marked dirty.
GateRecord record(std::string name, Outcome outcome, std::optional<std::string> command = std::nullopt,
                  std::optional<std::string> head = std::nullopt, std::optional<std::string> tree = std::nullopt) {
    return {std::move(name),    outcome,         outcome == Outcome::failed ? std::optional<int>(2) : std::nullopt,
            std::move(head),    std::move(tree), true,
            std::move(command), at(10),          at(20)};
}

// frontendPaths is what the frontend_affected condition matches changed files against; the world's
// only change, api/x.go, falls outside ^web/, so the ui gate is skipped.
Harness harnessOf(std::vector<Harness::Gate> gates) {
    Harness harness;
    harness.gates = std::move(gates);
    harness.frontendPaths = "^web/";
    return harness;
}

TEST(GateBoardRows, CombineHarnessRecordsProgressAndWorld) {
    auto harness = harnessOf({{"lint", "make lint", std::nullopt, true},
                              {"lint", "duplicate", std::nullopt, false},
                              {"unit", "make test", std::nullopt, false},
                              {"ui", "npm run e2e", "frontend_affected", false},
                              {"ticket", "check <log>", std::nullopt, false}});
    // There are two lint records, and the later, failed one wins; the gone record names no harness
    // gate and makes no row.
    std::vector<GateRecord> records{record("unit", Outcome::passed, "make test", headA, "1-1"),
                                    record("lint", Outcome::passed, "make lint", headA, "1-1"),
                                    record("lint", Outcome::failed, "make lint", headA, "1-1"),
                                    record("gone", Outcome::passed)};
    GateWorld world{headA, "1-1", std::vector<std::string>{"api/x.go"}, std::nullopt};
    // The run covers only unit and ui; the started event for gate index 0 puts unit into running
    // at 31, while ui stays queued.
    GateProgress progress(GateRun{"r", {{"unit", "make test"}, {"ui", "npm run e2e"}}, at(30)});
    progress.apply(GateEvent{"r", 0, GateEvent::Kind::started, std::nullopt, false, {}, {}, false, at(31)}, at(31));

    auto rows = GateBoard::rows(harness, records, progress, world, std::nullopt);
    ASSERT_EQ(rows.size(), 4u);
    // The later of two records decides; the first harness gate of a name gives the row.
    EXPECT_EQ(rows[0],
              (GateRow{"lint", "make lint", GateRow::State::failed(2), std::nullopt,
                       GateCondition{GateCondition::Kind::always, ""}, at(20), "aaaaaaa", true, true, std::nullopt}));
    // Running now: no stale sentence, the last record's facts kept.
    EXPECT_EQ(rows[1].state, GateRow::State::running(at(31)));
    EXPECT_EQ(rows[1].ranAt, at(20));
    EXPECT_TRUE(rows[1].isRunning());
    EXPECT_EQ(rows[2].state, GateRow::State::of(StateKind::queued));
    EXPECT_TRUE(rows[2].condition.skips());
    // No key for "<log>": the harness's text, the sentence, no staleness check of the command.
    EXPECT_EQ(rows[3].command, "check <log>");
    EXPECT_EQ(rows[3].blocked, GateScript::Blocked("ticket").what());
    EXPECT_EQ(rows[3].state, GateRow::State::of(StateKind::notRun));

    // With no progress or world and a key that fits, ticket's command is filled and unblocked, and
    // unit falls back to its passed record.
    auto withKey = GateBoard::rows(harness, records, std::nullopt, std::nullopt, "KEP-4");
    EXPECT_EQ(withKey[3].command, "check KEP-4");
    EXPECT_EQ(withKey[3].blocked, std::nullopt);
    EXPECT_EQ(withKey[1].state, GateRow::State::of(StateKind::passed));
    EXPECT_EQ(withKey[2].condition.kind, GateCondition::Kind::unchecked);  // no world, no changes

    // runAll keeps the first lint gate and unit; ui drops out because its condition skips it here,
    // and ticket because it is blocked without a key.
    EXPECT_EQ(GateBoard::runAll(rows, harness), (std::vector<Harness::Gate>{harness.gates[0], harness.gates[2]}));
}

TEST(GateBoardStaleness, TheFirstRuleThatAppliesSpeaks) {
    Harness::Gate gate{"unit", "make test", std::nullopt, false};
    GateWorld world{headB, "2-2", std::nullopt, std::nullopt};
    struct Case {
        GateRecord record;
        std::optional<std::string> command;
        std::optional<GateWorld> world;
        std::optional<std::string> stale;
    };
    // Each case trips the next rule in order: a changed command speaks before an older head, and
    // an older head before a changed tree. A matching head and tree, no world, or no recorded tree
    // leaves nothing to say; the second record has no command, so that check is passed over.
    const Case cases[] = {
        {record("unit", Outcome::passed, "make old", headA), "make test", world,
         "The harness's command for it has changed since."},
        {record("unit", Outcome::passed, std::nullopt, headA, "2-2"), "make test", world,
         "Ran on aaaaaaa; the branch is now at bbbbbbb."},
        {record("unit", Outcome::passed, "make test", headB, "1-1"), "make test", world,
         "Files have changed since it ran."},
        {record("unit", Outcome::passed, "make test", headB, "2-2"), "make test", world, std::nullopt},
        {record("unit", Outcome::passed, "make test", headA), "make test", std::nullopt, std::nullopt},
        {record("unit", Outcome::passed, "make test", headB), "make test", world, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GateBoard::staleness(c.record, gate, c.command, c.world), c.stale) << c.stale.value_or("none");
}

GateRow row(GateRow::State state, std::optional<std::string> stale = std::nullopt,
            GateCondition::Kind condition = GateCondition::Kind::always) {
    GateRow row;
    row.state = state;
    row.stale = std::move(stale);
    row.condition.kind = condition;
    return row;
}

TEST(GateBoardSummary, SaysHowTheNeededGatesStand) {
    auto passed = GateRow::State::of(StateKind::passed);
    auto failed = GateRow::State::failed(1);
    struct Case {
        std::vector<GateRow> rows;
        std::string summary;
    };
    // A notNeeded row doesn't count, and a queued row makes the summary Running even beside a
    // failure. Any fresh failure outranks the counts. A stale row, passed or failed, counts as
    // stale rather than as passed or failed, so three passes with one stale give 2 of 3 passed, 1
    // stale.
    const Case cases[] = {
        {{}, "No gates"},
        {{row(failed, std::nullopt, GateCondition::Kind::notNeeded)}, "None needed"},
        {{row(passed), row(GateRow::State::of(StateKind::queued)), row(failed)}, "Running"},
        {{row(passed), row(passed), row(passed, "Files have changed since it ran.")}, "2 of 3 passed, 1 stale"},
        {{row(failed), row(failed), row(passed, "stale")}, "2 failed"},
        {{row(failed, "stale"), row(GateRow::State::of(StateKind::stopped)), row(GateRow::State::of(StateKind::notRun))},
         "0 of 3 passed, 1 stale"},
    };
    for (const auto& c : cases) EXPECT_EQ(GateBoard::summary(c.rows), c.summary);
}

TEST(GateBoardRecording, KeepsOneRecordPerGateTheLatestLast) {
    std::vector<GateRecord> records{record("a", Outcome::passed), record("gone", Outcome::failed),
                                    record("a", Outcome::failed)};
    auto fresh = record("a", Outcome::stopped);
    // recording drops every earlier record with the fresh one's name, keeps the rest in order, and
    // appends the fresh one last.
    EXPECT_EQ(GateBoard::recording(fresh, records), (std::vector<GateRecord>{records[1], fresh}));
    // shortHash leaves a five-character string as it is and cuts the long head to seven
    // characters.
    EXPECT_EQ(GateBoard::shortHash("abcde"), "abcde");
    EXPECT_EQ(GateBoard::shortHash(headA), "aaaaaaa");
}

}
