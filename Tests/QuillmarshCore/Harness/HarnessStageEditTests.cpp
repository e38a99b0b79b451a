/*
 * Checks the editing of custom stages. HarnessStageDraft holds a stage's name, key, purpose and
 * attachments, and turns them into a problem message, a patch or a new stage. HarnessStageRemoval
 * plans where entries go when a custom stage is removed. BoardHarness::placing, moving and
 * reordered reorder custom stages, but only among those attached to the same default stage.
 */
#include "QuillmarshCore/Harness/HarnessStageEdit.h"

#include "HarnessSamples.h"

#include <gtest/gtest.h>

using namespace HarnessSamples;
using Keys = std::vector<std::string>;

namespace {

// The four default stages come first, followed by the given custom stages in their order.
BoardHarness withStages(std::vector<Pennoak::HarnessStage> custom, std::vector<Pennoak::HarnessEntry> entries = {}) {
    std::vector<Pennoak::HarnessStage> all{stage("plan", "Plan"), stage("design", "Design"), stage("build", "Build"),
                                           stage("review", "Review")};
    all.insert(all.end(), custom.begin(), custom.end());
    return BoardHarness(all, entries);
}

}

TEST(HarnessStageDraft, StartsFromTheStopAndTogglesDefaultStagesOnly) {
    // A new stage attaches to its starting stop only when that stop is a default stage; @core, a
    // custom stage or no stop falls back to build.
    EXPECT_EQ(HarnessStageDraft::newIn("design").attachesTo, Keys{"design"});
    EXPECT_EQ(HarnessStageDraft::newIn("@core").attachesTo, Keys{"build"});
    EXPECT_EQ(HarnessStageDraft::newIn("qa").attachesTo, Keys{"build"});
    EXPECT_EQ(HarnessStageDraft::newIn(std::nullopt).attachesTo, Keys{"build"});

    // The non-default qa in the edited stage's attachments does not survive the first toggle, and
    // toggling review a second time removes it again.
    auto draft = HarnessStageDraft::editing(custom("qa", {"build", "qa"}));
    EXPECT_FALSE(draft.isDirty());
    draft.toggle("review");
    EXPECT_EQ(draft.attachesTo, (Keys{"build", "review"}));
    EXPECT_TRUE(draft.isDirty());
    draft.toggle("review");
    EXPECT_EQ(draft.attachesTo, Keys{"build"});
}

TEST(HarnessStageDraft, KeyRule) {
    // Keys are trimmed, lowercased and folded to ASCII, with ß becoming ss and a combining cedilla
    // dropped. Each run of other characters becomes one hyphen, and text with no Latin letters or
    // digits gives an empty key. The cut to 40 comes before trailing hyphens go: 39 a's and ' b'
    // become 39 a's and '-b', are cut to 39 a's and '-', and end as 39 a's.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  Code review  ", "code-review"},
        {"Security Review!", "security-review"},
        {"\u00c7a va, 2", "ca-va-2"},
        {"Ca\u0327 va", "ca-va"},
        {"A/B testing", "a-b-testing"},
        {"Stra\u00dfe", "strasse"},
        {"\u042d\u0442\u0430\u043f", ""},
        {std::string(50, 'a'), std::string(40, 'a')},
        {std::string(39, 'a') + " b", std::string(39, 'a')},
    };
    for (const auto& [name, key] : cases) EXPECT_EQ(HarnessStageDraft::keyFor(name), key) << name;
}

TEST(HarnessStageDraft, ProblemsInOrder) {
    auto board = withStages({custom("qa", {"build"})});
    board.stages.back().name = "Quality";
    // Each case is a new stage started in build; an empty string means no problem was found.
    auto problem = [&](std::string name, std::optional<std::string> key = std::nullopt, Keys attachesTo = {"build"}) {
        auto d = HarnessStageDraft::newIn("build");
        d.key = key;
        d.name = name;
        d.attachesTo = attachesTo;
        return d.problem(board).value_or("");
    };
    std::string emoji;
    for (int i = 0; i < 60; ++i) emoji += "\U0001F600";
    // Problems are checked in this order: a blank name, then more than 60 characters counted as
    // code points rather than bytes, then no letter or digit (Cyrillic alone counts as none, as in
    // keyFor), then a name clash after trimming and ignoring case, then no attachment. The clash
    // message quotes the draft's trimmed name, and a draft carrying qa's own key may rename qa to
    // another case of its name.
    EXPECT_EQ(problem("   "), "Name the stage.");
    EXPECT_EQ(problem("x" + emoji), "A stage name is at most 60 characters.");
    EXPECT_EQ(problem(emoji), "A stage name needs a letter or a digit.");
    EXPECT_EQ(problem("\u042d\u0442\u0430\u043f"), "A stage name needs a letter or a digit.");
    EXPECT_EQ(problem(" Build "), "This board already has a stage called Build.");
    EXPECT_EQ(problem("quality"), "This board already has a stage called quality.");
    EXPECT_EQ(problem("QUALITY", "qa"), "");
    EXPECT_EQ(problem("Security", std::nullopt, {}), "Tick at least one stage it runs with.");
    EXPECT_EQ(problem(std::string(60, 'a')), "");
}

TEST(HarnessStageDraft, Bodies) {
    auto draft = HarnessStageDraft::editing({.key = "qa", .name = "QA", .kind = "custom", .attachesTo = {"build"},
                                             .description = "Checks"});
    // A draft straight from editing gives an empty patch. A blank purpose clears the description,
    // while a name or attachment list that matches the stored one after trimming adds nothing.
    EXPECT_TRUE(draft.patch().isEmpty());
    draft.purpose = "  ";
    draft.name = " QA ";
    draft.attachesTo = {"build"};
    EXPECT_EQ(draft.patch(), (Pennoak::HarnessStagePatch{.clearsDescription = true}));
    draft.purpose = " More ";
    draft.name = "Quality";
    draft.attachesTo = {"plan"};
    EXPECT_EQ(draft.patch(), (Pennoak::HarnessStagePatch{.name = "Quality", .attachesTo = Keys{"plan"}, .description = "More"}));

    // A new stage takes the trimmed name, and a blank purpose is left out.
    auto fresh = HarnessStageDraft::newIn("plan");
    fresh.name = " Triage ";
    fresh.purpose = " ";
    EXPECT_EQ(fresh.newStage(), (Pennoak::HarnessNewStage{.name = "Triage", .attachesTo = {"plan"}}));
}

TEST(HarnessStageRemoval, MovesEntriesOnlyThereToItsHosts) {
    auto qa = custom("qa", {"build", "review"});
    qa.name = "QA";
    auto e9 = entry(9, {"qa", "plan"});
    e9.version = 3;
    auto retired = entry(11, {"qa"});
    retired.status = "retired";
    auto board = withStages({qa}, {entry(2, {"build"}), entry(4, {"qa"}), e9, retired});

    // Entry 4 is filed only under qa, so it moves to qa's hosts, while entry 9 keeps its other
    // stage, plan. Each move carries the entry's version, 3 for e9. The retired 11 is neither
    // moved nor counted, so two entries stay and one was filed only here.
    auto plan = HarnessStageRemoval::plan("qa", board);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->moves, (std::vector<HarnessStageRemoval::Move>{{4, 1, {"build", "review"}}, {9, 3, {"plan"}}}));
    EXPECT_EQ(plan->onlyHere, 1);
    EXPECT_EQ(plan->question(), "Remove \u2018QA\u2019? Its 2 entries stay. Entries only in QA move to the stages it "
                                "ran with (Build, Review).");

    // The wording follows the counts: no entries, a singular entry, and the hosts' names only when
    // some entry was filed only under the stage.
    EXPECT_EQ(HarnessStageRemoval::plan("qa", withStages({qa}))->question(),
              "Remove \u2018QA\u2019? Nothing is filed under it.");
    EXPECT_EQ(HarnessStageRemoval::plan("qa", withStages({qa}, {e9}))->question(), "Remove \u2018QA\u2019? Its 1 entry stays.");
    // Default stages and unknown keys give no plan.
    EXPECT_FALSE(HarnessStageRemoval::plan("build", board));
    EXPECT_FALSE(HarnessStageRemoval::plan("nope", board));
}

TEST(HarnessStageMove, AmongSiblingsOnly) {
    // a, b and c share build, while x hangs from plan. b moving forward passes over x and lands
    // after c, and a can neither move before the first sibling nor be placed against x or against
    // itself. Each result lists the whole custom order after the move.
    auto board = withStages({custom("a", {"build"}, 0), custom("b", {"build"}, 1), custom("x", {"plan"}, 2),
                             custom("c", {"build"}, 3)});
    EXPECT_EQ(board.placing("c", "a"), (HarnessStageMove{"c", 0, {"c", "a", "b", "x"}}));
    EXPECT_EQ(board.placing("a", "c"), (HarnessStageMove{"a", 3, {"b", "x", "c", "a"}}));
    EXPECT_EQ(board.moving("b", 1), (HarnessStageMove{"b", 3, {"a", "x", "c", "b"}}));
    EXPECT_EQ(board.moving("a", -1), std::nullopt);
    EXPECT_EQ(board.placing("a", "x"), std::nullopt);
    EXPECT_EQ(board.placing("a", "a"), std::nullopt);
    EXPECT_TRUE(board.canMove("a", 1));
    // With b's move passed in as pending, canMove refuses a step it allows without one.
    EXPECT_FALSE(board.canMove("a", 1, board.moving("b", 1)));

    // reordered puts the listed keys first and keeps the rest in their order.
    auto shown = board.reordered({"c"});
    EXPECT_EQ(shown.customOrder(), (Keys{"c", "a", "b", "x"}));
}
