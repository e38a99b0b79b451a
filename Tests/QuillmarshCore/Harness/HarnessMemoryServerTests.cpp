/*
 * Tests HarnessMemoryServer, an in-process service seeded from a HarnessRead. It keeps entries
 * with version histories and custom stages with running positions, refuses bad calls with the
 * service's messages, and logs each call. Shared fixtures rebuild the same sample for every test,
 * and refusal flattens each throw into a short string. The later tests fail calls on purpose and
 * run HarnessLoader, HarnessEditDraft and HarnessStageRemoval against the server. The last one
 * hammers it from many threads to check that every version list stays whole.
 */
#include "QuillmarshCore/Harness/HarnessMemoryServer.h"

#include "PennoakCore/Client/PennoakClient.h"
#include "QuillmarshCore/Harness/HarnessEdit.h"
#include "QuillmarshCore/Harness/HarnessLoader.h"
#include "QuillmarshCore/Harness/HarnessStageEdit.h"
#include "HarnessSamples.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Pennoak;

namespace {

using HarnessSamples::at;

// A clock safe to read from any thread: each read is the next second.
struct CountingClock {
    // Held through a shared_ptr so every copy of the clock function advances one counter.
    std::shared_ptr<std::atomic<int>> reads = std::make_shared<std::atomic<int>>(0);
    std::function<Date()> function() const {
        // The lambda captures the shared_ptr itself, so it keeps working after the CountingClock
        // is gone. fetch_add gives each concurrent read its own second.
        return [reads = reads] { return at("2025-06-01T10:00:00Z") + std::chrono::seconds(reads->fetch_add(1)); };
    }
};

HarnessStage stage(std::string key, std::string kind = "default", std::vector<std::string> attachesTo = {},
                   std::optional<std::int64_t> position = std::nullopt) {
    // The key doubles as the display name.
    return {.key = key, .name = key, .kind = kind, .attachesTo = attachesTo, .position = position};
}

HarnessEntry entry(std::int64_t number, std::vector<std::string> stages, std::int64_t version = 1,
                   std::string status = "active") {
    // chars 4 matches the four characters of "Body".
    return {.number = number,
            .title = "Rule " + std::to_string(number),
            .stages = stages,
            .status = status,
            .version = version,
            .chars = 4,
            .body = "Body",
            .updatedAt = at("2025-01-02T03:04:05Z")};
}

// The default stages, custom "qa" (on build, position 5) and "docs" (on review, position 1), a
// retired custom "old", entries 1-5 with 3 and 7 under qa and 5 retired.
HarnessRead sample() {
    // old is retired. Entry numbers skip 6, so the next new entry gets 8 and a request for 6 is
    // not found.
    auto old = stage("old", "custom", {"plan"});
    old.retiredAt = at("2025-01-01T00:00:00Z");
    return {{stage("plan"), stage("design"), stage("build"), stage("review"), stage("qa", "custom", {"build"}, 5),
             old, stage("docs", "custom", {"review"}, 1)},
            {entry(1, {"build"}, 3), entry(2, {"plan"}), entry(3, {"qa"}), entry(4, {"build"}),
             entry(5, {"qa"}, 2, "retired"), entry(7, {"qa", "build"})}};
}

// clock is declared before server, so it is built first; the server's initialiser reads
// clock.function().
struct Fixture {
    CountingClock clock;
    HarnessMemoryServer server{sample(), "Ada", clock.function()};
};

// A NotFound error becomes "not found". Other APIErrors get an "I " prefix and conflicts a "C "
// prefix, so a case can tell the two kinds apart. Any other exception propagates.
std::string refusal(const std::function<void()>& call) {
    try {
        call();
    } catch (const APIError& e) {
        if (e.as<APIError::NotFound>()) return "not found";
        return "I " + e.errorDescription();
    } catch (const HarnessConflict& e) {
        return "C " + e.errorDescription();
    }
    return "none";
}

std::vector<std::string> placedKeys(const std::vector<HarnessStage>& stages) {
    std::vector<std::string> out;
    // Appends "@position" only for stages that carry one.
    for (const auto& s : stages) out.push_back(s.key + (s.position ? "@" + std::to_string(*s.position) : ""));
    return out;
}

}

TEST(HarnessMemoryServer, StartsFromARead) {
    Fixture f;
    // Entry 1 was seeded at version 3 with no history. The server fills in one create and then
    // edits up to 3, each stamped with the server's author, the entry's updatedAt and its body.
    auto versions = f.server.harnessVersions("b", 1);
    ASSERT_EQ(versions.size(), 3u);
    EXPECT_EQ(versions[0].change, "create");
    EXPECT_EQ(versions[2].change, "edit");
    EXPECT_EQ(versions[2].version, 3);
    EXPECT_EQ(versions[1].author, "Ada");
    EXPECT_EQ(versions[1].at, at("2025-01-02T03:04:05Z"));
    EXPECT_EQ(versions[1].body, "Body");
    EXPECT_EQ(f.server.harnessVersions("b", 5).back().status, "active");

    // Custom stages come back numbered in running order; retired ones only when asked for.
    EXPECT_EQ(placedKeys(f.server.harness("b").stages),
              (std::vector<std::string>{"plan", "design", "build", "review", "docs@0", "qa@1"}));
    // A retired read returns only retired entries, and its stages end with the retired one. A
    // default read has the 5 active entries; "all" has all 6.
    auto retired = f.server.harness("b", HarnessReadStatus::retired);
    EXPECT_EQ(placedKeys(retired.stages).back(), "old");
    ASSERT_EQ(retired.entries.size(), 1u);
    EXPECT_EQ(retired.entries[0].number, 5);
    EXPECT_EQ(f.server.harness("b").entries.size(), 5u);
    EXPECT_EQ(f.server.harness("b", HarnessReadStatus::all).entries.size(), 6u);

    HarnessMemoryServer empty({}, "Ada", f.clock.function());
    // On an empty server the first entry is number 1.
    EXPECT_EQ(empty.createHarnessEntry("b", {.kind = "rule", .title = "T", .body = "B", .core = true}).entry.number, 1);
}

TEST(HarnessMemoryServer, CreatesEntriesWithNumbersNeverReused) {
    Fixture f;
    auto made = f.server.createHarnessEntry("b", {.kind = "skill", .title = "S", .body = "😀", .stages = {"qa"},
                                                  .tier = "lint", .note = "why"});
    // 8 is one past the highest seeded number, 7.
    EXPECT_EQ(made.entry.number, 8);
    // The tier given for this skill comes back unset, while a rule created without one gets
    // "judgement".
    EXPECT_EQ(made.entry.tier, std::nullopt);
    // The emoji lies outside the Basic Multilingual Plane, so it counts as two UTF-16 units.
    EXPECT_EQ(made.entry.chars, 2);  // UTF-16 code units
    EXPECT_EQ(made.version->note, "why");
    EXPECT_EQ(made.version->change, "create");
    EXPECT_EQ(f.server.createHarnessEntry("b", {.kind = "rule", .title = "R", .body = "B", .stages = {"plan"}})
                  .entry.tier,
              "judgement");
}

TEST(HarnessMemoryServer, EditsAgainstTheVersionRead) {
    Fixture f;
    // Same title and the same stages in another order count as no change: no version is added.
    auto same = f.server.editHarnessEntry("b", 7, {.title = "Rule 7", .stages = std::vector<std::string>{"build", "qa"}});
    EXPECT_FALSE(same.changed);
    EXPECT_EQ(same.version, std::nullopt);
    EXPECT_EQ(f.server.harnessVersions("b", 7).size(), 1u);

    // expectedVersion matches the current 3, so the edit lands as 4. chars 3 counts "New".
    auto edited = f.server.editHarnessEntry("b", 1, {.body = "New", .note = "n", .expectedVersion = 3});
    EXPECT_TRUE(edited.changed);
    EXPECT_EQ(edited.entry.version, 4);
    EXPECT_EQ(edited.entry.chars, 3);
    EXPECT_EQ(edited.version->author, "Ada");
    EXPECT_EQ(f.server.harnessVersions("b", 1).size(), 4u);

    // Sending the old version again now conflicts and leaves the title untouched.
    EXPECT_EQ(refusal([&] { f.server.editHarnessEntry("b", 1, {.title = "X", .expectedVersion = 3}); }),
              "C This entry has changed since you read it: it is at version 4 now. Nothing was written. Read it "
              "again, then retry with that version.");
    EXPECT_EQ(f.server.harnessEntry("b", 1).title, "Rule 1");

    // Another person's change moves the version on under the editor.
    f.server.edit(4, "Grace", [](HarnessEntry& e) { e.body = "Theirs"; });
    auto theirs = f.server.harnessVersions("b", 4).back();
    EXPECT_EQ(theirs.author, "Grace");
    EXPECT_EQ(theirs.version, 2);
    // The last log line is the harnessVersions read; the outside edit leaves no log line.
    EXPECT_EQ(f.server.log().back(), "versions 4");  // the outside edit is not a call
}

TEST(HarnessMemoryServer, RetiresAndBringsBack) {
    Fixture f;
    auto retired = f.server.retireHarnessEntry("b", 4, {.note = "gone", .expectedVersion = 1});
    EXPECT_EQ(retired.entry.status, "retired");
    // Retiring stamps retiredAt with the same time as updatedAt.
    EXPECT_EQ(retired.entry.retiredAt, retired.entry.updatedAt);
    EXPECT_EQ(retired.version->change, "retire");
    // Once retired, a stale version changes nothing rather than conflicting.
    EXPECT_FALSE(f.server.retireHarnessEntry("b", 4, {.expectedVersion = 1}).changed);

    auto back = f.server.unretireHarnessEntry("b", 4, {});
    EXPECT_EQ(back.entry.status, "active");
    EXPECT_EQ(back.entry.retiredAt, std::nullopt);
    // Version 3 is the create, then the retire, then the unretire.
    EXPECT_EQ(back.entry.version, 3);

    f.server.retireHarnessEntry("b", 3, {});
    f.server.retireHarnessEntry("b", 7, {});
    // qa can be retired because both of its entries are retired by now.
    f.server.retireHarnessStage("b", "qa");
    // Bringing back entry 7 drops the retired qa from its stages, leaving build.
    EXPECT_EQ(f.server.unretireHarnessEntry("b", 7, {}).entry.stages, std::vector<std::string>{"build"});
    f.server.edit(3, "Grace", [](HarnessEntry& e) { e.core = true; });
    // Entry 3 was only on qa. Once made core by the outside edit, it comes back with no stages at
    // all.
    EXPECT_TRUE(f.server.unretireHarnessEntry("b", 3, {}).entry.stages.empty());
}

TEST(HarnessMemoryServer, EditsMovesAndRetiresCustomStages) {
    Fixture f;
    // The name is trimmed and gives the key "code-review". The unknown "triage" is dropped, and
    // plan comes before review. The new stage takes position 2, after docs@0 and qa@1.
    auto made = f.server.createHarnessStage("b", {.name = "  Code review  ", .attachesTo = {"review", "plan", "triage"}});
    EXPECT_EQ(made.key, "code-review");
    EXPECT_EQ(made.name, "Code review");
    EXPECT_EQ(made.attachesTo, (std::vector<std::string>{"plan", "review"}));
    EXPECT_EQ(made.position, 2);

    EXPECT_EQ(f.server.editHarnessStage("b", "code-review", {.position = 0}).position, 0);
    // Moving to 0 pushes the others down by one. A position past the end goes to the last place,
    // here 2.
    EXPECT_EQ(f.server.editHarnessStage("b", "docs", {.position = 99}).position, 2);
    EXPECT_EQ(placedKeys(f.server.harness("b").stages),
              (std::vector<std::string>{"plan", "design", "build", "review", "code-review@0", "qa@1", "docs@2"}));

    // Renaming keeps the key.
    auto renamed = f.server.editHarnessStage("b", "qa", {.name = "Quality", .clearsDescription = true});
    EXPECT_EQ(renamed.key, "qa");
    EXPECT_EQ(renamed.name, "Quality");

    auto retired = f.server.retireHarnessStage("b", "code-review");
    EXPECT_TRUE(retired.retiredAt);
    // Retiring clears the position. Retiring again returns the same stage unchanged.
    EXPECT_EQ(retired.position, std::nullopt);
    EXPECT_EQ(f.server.retireHarnessStage("b", "code-review"), retired);
    // "Code Review" derives the same key as the retired stage, so it is refused.
    EXPECT_EQ(refusal([&] { f.server.createHarnessStage("b", {.name = "Code Review", .attachesTo = {"plan"}}); }),
              "I This board already has a stage \"code-review\".");
}

TEST(HarnessMemoryServer, RefusesAsTheServiceDoesAndLeavesNothingBehind) {
    struct Case {
        const char* what;
        std::function<void(HarnessMemoryServer&)> call;
        std::string refusal;
    };
    // Each call must fail before writing. "stale unretire of an active entry" reports the version
    // conflict ahead of "isn't retired". A name that is not blank can still be refused as having
    // no name.
    const std::vector<Case> cases = {
        {"blank title", [](auto& s) { s.createHarnessEntry("b", {.kind = "rule", .title = " ", .body = "B", .core = true}); },
         "I An entry needs a title."},
        {"no body", [](auto& s) { s.editHarnessEntry("b", 2, {.body = "\n"}); }, "I An entry needs a body."},
        {"no stage",
         [](auto& s) { s.createHarnessEntry("b", {.kind = "rule", .title = "T", .body = "B"}); },
         "I An entry belongs to at least one stage unless it is part of the always-on core."},
        {"retired stage",
         [](auto& s) { s.createHarnessEntry("b", {.kind = "rule", .title = "T", .body = "B", .stages = {"old"}, .core = true}); },
         "I No stage \"old\" on this board."},
        {"note alone", [](auto& s) { s.editHarnessEntry("b", 2, {.note = "n"}); },
         "I Nothing to change: pass at least one of title, body, stages, tier, core."},
        {"retired entry", [](auto& s) { s.editHarnessEntry("b", 5, {.title = "T"}); },
         "I This entry is retired; retired entries can't be edited."},
        {"stale retire", [](auto& s) { s.retireHarnessEntry("b", 1, {.expectedVersion = 2}); },
         "C This entry has changed since you read it: it is at version 3 now. Nothing was written. Read it again, "
         "then retry with that version."},
        {"stale unretire of an active entry", [](auto& s) { s.unretireHarnessEntry("b", 2, {.expectedVersion = 9}); },
         "C This entry has changed since you read it: it is at version 1 now. Nothing was written. Read it again, "
         "then retry with that version."},
        {"active unretire", [](auto& s) { s.unretireHarnessEntry("b", 2, {}); },
         "I Harness entry #2 isn't retired, so there is nothing to bring back. Nothing was written."},
        {"unknown entry", [](auto& s) { s.harnessVersions("b", 6); }, "not found"},
        {"stage without name", [](auto& s) { s.createHarnessStage("b", {.name = "Этап", .attachesTo = {"plan"}}); },
         "I A stage needs a name."},
        {"taken key", [](auto& s) { s.createHarnessStage("b", {.name = "Build", .attachesTo = {"plan"}}); },
         "I This board already has a stage \"build\"."},
        {"retired key", [](auto& s) { s.createHarnessStage("b", {.name = "Old", .attachesTo = {"plan"}}); },
         "I This board already has a stage \"old\"."},
        {"no default host", [](auto& s) { s.createHarnessStage("b", {.name = "New", .attachesTo = {"qa"}}); },
         "I A custom stage attaches to at least one of: plan, build, design, review."},
        {"edit retired stage", [](auto& s) { s.editHarnessStage("b", "old", {.name = "N"}); }, "I This stage is retired."},
        {"edit default stage", [](auto& s) { s.editHarnessStage("b", "plan", {.name = "N"}); },
         "I Default stages can't be changed."},
        {"empty stage patch", [](auto& s) { s.editHarnessStage("b", "qa", {}); },
         "I Nothing to change: pass at least one of name, attachesTo, description, position."},
        {"negative position", [](auto& s) { s.editHarnessStage("b", "qa", {.name = "Q", .position = -1}); },
         "I \"position\" must be a whole number, 0 or more."},
        {"edit unknown stage", [](auto& s) { s.editHarnessStage("b", "nope", {.name = "N"}); }, "not found"},
        {"retire default stage", [](auto& s) { s.retireHarnessStage("b", "build"); },
         "I Default stages can't be retired."},
        {"stage in use", [](auto& s) { s.retireHarnessStage("b", "qa"); },
         "C Stage \"qa\" still holds active entries (#3, #7). Move them to another stage or retire them first. "
         "Nothing was changed."},
    };
    for (const auto& c : cases) {
        // A fresh fixture per case, so one refusal cannot affect the next.
        Fixture f;
        auto before = f.server.harness("b", HarnessReadStatus::all);
        EXPECT_EQ(refusal([&] { c.call(f.server); }), c.refusal) << c.what;
        EXPECT_EQ(f.server.harness("b", HarnessReadStatus::all), before) << c.what;
        // Refused calls are logged too, so exactly three entries show that each case made a single
        // call.
        EXPECT_EQ(f.server.log().size(), 3u) << c.what;  // read, the refused call, read
    }
}

TEST(HarnessMemoryServer, FailsWhenToldTo) {
    Fixture f;
    // fail makes every call throw until it is cleared with nullptr.
    f.server.fail(std::make_exception_ptr(APIError::network("offline")));
    EXPECT_THROW(f.server.harness("b"), APIError);
    f.server.fail(nullptr);
    // failNextWrite affects only the next write: reads pass, the failed edit changes nothing, and
    // the retried edit succeeds. The log records the failed edit as well.
    f.server.failNextWrite(std::make_exception_ptr(APIError::server(504, "Gateway Timeout")));
    EXPECT_NO_THROW(f.server.harness("b"));
    EXPECT_THROW(f.server.editHarnessEntry("b", 2, {.title = "T"}), APIError);
    EXPECT_EQ(f.server.harnessEntry("b", 2).title, "Rule 2");
    EXPECT_TRUE(f.server.editHarnessEntry("b", 2, {.title = "T"}).changed);
    EXPECT_EQ(f.server.log(), (std::vector<std::string>{"read", "read", "edit 2", "entry 2", "edit 2"}));
}

TEST(HarnessMemoryServer, TheLoaderAndTheEditingValuesRunAgainstIt) {
    TestSupport::TempDir dir;
    HarnessCache cache{dir.path(), "s", "u"};
    Fixture f;
    auto load = HarnessLoader::read("b", f.server, cache, f.clock.function());
    ASSERT_TRUE(load.as<HarnessLoad::Fresh>());
    // The loader's fresh read feeds the board. Its one retired item comes from the seeded data.
    BoardHarness board(load.as<HarnessLoad::Fresh>()->read);
    EXPECT_EQ(board.retired.size(), 1u);

    auto draft = HarnessEditDraft::editing(*board.entry(1));
    draft.fields.title = "Renamed";
    auto saved = f.server.editHarnessEntry("b", 1, draft.patch());
    EXPECT_EQ(saved.entry.title, "Renamed");
    // The patch carries the version the draft was built from, so a second save of the same draft
    // conflicts.
    EXPECT_THROW(f.server.editHarnessEntry("b", 1, draft.patch()), HarnessConflict);

    // Removing qa: its entries move first, then it retires.
    auto plan = HarnessStageRemoval::plan("qa", board);
    ASSERT_TRUE(plan);
    // Each move names the version it read, so the moves apply in order before the stage retire
    // succeeds.
    for (const auto& m : plan->moves)
        f.server.editHarnessEntry("b", m.number, {.stages = m.stages, .expectedVersion = m.version});
    EXPECT_TRUE(f.server.retireHarnessStage("b", "qa").retiredAt);

    f.server.fail(std::make_exception_ptr(APIError::network("offline")));
    // With the server failing, the loader reports Offline instead of throwing.
    EXPECT_TRUE(HarnessLoader::read("b", f.server, cache, f.clock.function()).as<HarnessLoad::Offline>());
}

// 16 threads × 200 rounds mix edits, creates, reads, outside edits and author switches. Refusals
// are swallowed: only the end state is checked.
TEST(HarnessMemoryServer, ManyThreadsKeepEveryVersionListWhole) {
    Fixture f;
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Numbers 1 to 4 are all seeded entries that are still active.
                auto number = std::int64_t(1 + (t + i) % 4);
                try {
                    switch (i % 5) {
                    case 0: f.server.editHarnessEntry("b", number, {.body = std::to_string(t * 1000 + i)}); break;
                    case 1: f.server.createHarnessEntry("b", {.kind = "doc", .title = "D", .body = "B", .core = true}); break;
                    case 2: f.server.harness("b", HarnessReadStatus::all); break;
                    case 3: f.server.edit(number, "Grace", [&](HarnessEntry& e) { e.title = std::to_string(i); }); break;
                    default: f.server.setAuthor(t % 2 ? "Ada" : "Lin"); f.server.harnessVersions("b", number); break;
                    }
                } catch (const APIError&) {
                }
            }
        });
    for (auto& t : threads) t.join();
    auto all = f.server.harness("b", HarnessReadStatus::all);
    // Creates run on every i % 5 == 1, 40 times per thread, so there are 6 + 16 × 40 = 646
    // entries.
    EXPECT_EQ(all.entries.size(), 6u + 16 * 40);
    for (const auto& e : all.entries) {
        auto versions = f.server.harnessVersions("b", e.number);
        // Each history must be exactly as long as its entry's version and numbered 1 to n, so no
        // version is lost or duplicated under contention.
        ASSERT_EQ(std::int64_t(versions.size()), e.version) << e.number;
        for (std::size_t v = 0; v < versions.size(); ++v) EXPECT_EQ(versions[v].version, std::int64_t(v + 1));
    }
}
