/*
 * Exercises HarnessHistory. `rows` sorts an entry's versions newest first and phrases each one
 * against the next older version. `change` phrases a single version given its optional
 * predecessor. The harness passed in supplies stage names, including those of retired stages, so
 * phrases can name stages and note one retired since.
 */
#include "QuillmarshCore/Harness/HarnessHistory.h"

#include "HarnessSamples.h"

#include <gtest/gtest.h>

using namespace HarnessSamples;
using Pennoak::HarnessVersion;

namespace {

// Each version defaults to the title "T", the stage "build" and no tier, so a case only states the
// fields it changes.
HarnessVersion version(std::int64_t n, std::string change, std::vector<std::string> stages = {"build"},
                       std::optional<std::string> tier = std::nullopt) {
    return {.version = n, .change = change, .title = "T", .stages = stages, .tier = tier};
}

// Names the live stages and adds a retired "QA" stage, so phrases can show display names and spot
// stages retired since.
BoardHarness withRetiredStage() {
    auto retiredQa = custom("qa", {"build"});
    retiredQa.name = "QA";
    retiredQa.retiredAt = *Iso8601::parse("2025-01-01T00:00:00Z");
    return BoardHarness({stage("build", "Build"), stage("review", "Review"), retiredQa}, {});
}

}

TEST(HarnessHistory, RowsRunNewestFirstEachAgainstTheOneBefore) {
    // The versions are given out of order (3, 1, 2) to show that `rows` sorts them.
    auto rows = HarnessHistory::rows(
        {version(3, "edit", {"build", "review"}), version(1, "create"), version(2, "edit", {"build"}, "lint")},
        withRetiredStage());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].version.version, 3);
    // Version 3 is compared with version 2 and gains "review", phrased with the display name
    // "Review".
    EXPECT_EQ(rows[0].change, "added to Review");
    EXPECT_EQ(rows[1].change, "tier none → Enforced");
    // The oldest version has no predecessor, so it reads as its own change, "created".
    EXPECT_EQ(rows[2].change, "created");
}

TEST(HarnessHistory, PhrasesSayWhatEachVersionChanged) {
    auto h = withRetiredStage();
    auto restoredNote = version(4, "edit");
    restoredNote.note = "restored from v2";
    auto laterNote = version(4, "edit", {"build"}, "lint");
    laterNote.note = "note: restored from v2";
    auto retitledCore = version(4, "edit");
    retitledCore.title = "New";
    retitledCore.core = true;
    auto uncored = version(3, "edit");
    uncored.core = true;
    auto body = version(4, "edit");
    body.body = "new";
    auto bodied = version(3, "edit");
    bodied.body = "old";
    auto bodyAgain = version(4, "edit");
    bodyAgain.body = "new";
    struct Case {
        std::string name;
        HarnessVersion version;
        std::optional<HarnessVersion> before;
        std::string phrase;
    };
    // A note beginning "restored from v" is used as the phrase and outweighs a stage change; a
    // note that only contains it does not. A create reads "created" even after another version.
    // Tiers read as Enforced (lint), Guidance (judgement) and Checked (check); losing a tier or
    // moving to an unknown one reads as "edited". Several changes join with ", ". A body change
    // reads "edited". Unretiring drops stages retired since and names them.
    const Case cases[] = {
        {"restore note", restoredNote, version(3, "edit", {"review"}), "restored from v2"},
        {"note that only mentions it", laterNote, version(3, "edit"), "tier none → Enforced"},
        {"oldest edit", version(1, "edit"), std::nullopt, "edited"},
        {"create with a predecessor", version(4, "create", {"review"}), version(3, "edit"), "created"},
        {"retire", version(4, "retire"), version(3, "edit"), "retired"},
        {"judgement to lint", version(4, "edit", {"build"}, "lint"), version(3, "edit", {"build"}, "judgement"),
         "tier Guidance → Enforced"},
        {"none to check", version(4, "edit", {"build"}, "check"), version(3, "edit"), "tier none → Checked"},
        {"lint to none", version(4, "edit"), version(3, "edit", {"build"}, "lint"), "edited"},
        {"to an unknown tier", version(4, "edit", {"build"}, "strict"), version(3, "edit", {"build"}, "lint"),
         "edited"},
        {"moved", version(4, "edit", {"review"}), version(3, "edit"), "moved to Review"},
        {"taken out", version(4, "edit", {"build"}), version(3, "edit", {"build", "review"}), "taken out of Review"},
        {"unknown key", version(4, "edit", {"build", "gone"}), version(3, "edit"), "added to gone"},
        {"core and title", retitledCore, version(3, "edit"), "made core, renamed"},
        {"out of core", version(4, "edit"), uncored, "taken out of core"},
        {"body against none", body, version(3, "edit"), "edited"},
        {"body against another", bodyAgain, bodied, "edited"},
        {"unretire without a retired stage", version(5, "unretire"), version(4, "retire", {"build", "qa"}),
         "restored, without QA (retired since)"},
        {"unretire", version(5, "unretire"), version(4, "retire"), "restored"},
        {"first unretire", version(1, "unretire"), std::nullopt, "restored"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HarnessHistory::change(c.version, c.before ? &*c.before : nullptr, h), c.phrase) << c.name;
}
