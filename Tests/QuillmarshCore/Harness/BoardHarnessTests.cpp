/*
 * Exercises BoardHarness, which is built from a list of stages and a list of entries and derives
 * the stop layout, entry groupings, retired lists, the core character budget and blank prompts.
 * The first test covers the layout: the ring of pipeline stages, the custom satellites hung from
 * ring stages, and the flat stop order ending in "@core". The later tests cover grouping at a stop
 * by kind and tier, retirement and `replacing`, the core budget, and blank markers. The `keys` and
 * `numbers` helpers reduce results to plain vectors, so each ordering can be checked with one
 * EXPECT_EQ.
 */
#include "QuillmarshCore/Harness/BoardHarness.h"

#include "HarnessSamples.h"

#include <gtest/gtest.h>

using namespace HarnessSamples;
using Stage = Pennoak::HarnessStage;
using Entry = Pennoak::HarnessEntry;

namespace {

// Keeps the stages' keys in their given order, so an ordering is compared rather than just a set.
std::vector<std::string> keys(const std::vector<Stage>& stages) {
    std::vector<std::string> out;
    for (const auto& s : stages) out.push_back(s.key);
    return out;
}

std::vector<std::int64_t> numbers(const std::vector<Entry>& entries) {
    std::vector<std::int64_t> out;
    for (const auto& e : entries) out.push_back(e.number);
    return out;
}

}

// The input deliberately lists ring stages out of pipeline order and mixes in customs, so each
// expectation below shows a reordering rather than the input order.
TEST(BoardHarness, TheRingFollowsThePipelineAndSatellitesHangFromTheFirstRingStageTheyName) {
    BoardHarness h({stage("review"), stage("extra"), custom("late", {}), custom("docs", {"review", "design"}, 1),
                    stage("plan"), custom("none", {"nowhere"}, 0), custom("unplaced", {"plan"})},
                   {});
    // "plan" leads although "review" came first in the input, and the unknown "extra" follows the
    // known stages.
    EXPECT_EQ(keys(h.ring()), (std::vector<std::string>{"plan", "review", "extra"}));
    // Customs given a third argument sort by it (0 for "none", then 1 for "docs") ahead of those
    // given none, which keep their input order ("late" before "unplaced").
    EXPECT_EQ(keys(h.custom()), (std::vector<std::string>{"none", "docs", "late", "unplaced"}));
    std::vector<std::pair<std::string, std::string>> hung;
    for (const auto& s : h.satellites()) hung.emplace_back(s.stage.key, s.host);
    // "design" is no ring stage here, so "docs" hangs from review; the rest from the first ring stage.
    EXPECT_EQ(hung, (decltype(hung){{"none", "plan"}, {"docs", "review"}, {"late", "plan"}, {"unplaced", "plan"}}));
    // Each ring stage is followed directly by the satellites it hosts, and "@core" closes the
    // order.
    EXPECT_EQ(h.order(),
              (std::vector<std::string>{"plan", "none", "late", "unplaced", "review", "docs", "extra", "@core"}));
    // "@retired" is a stop even though no stage carries that key, while an unknown key such as
    // "nowhere" is not.
    EXPECT_TRUE(h.hasStop("@retired"));
    EXPECT_FALSE(h.hasStop("nowhere"));

    BoardHarness withDesign({stage("design"), stage("review"), custom("docs", {"review", "design"})}, {});
    // "docs" names "review" before "design", yet hangs from "design" because that stage comes
    // first in the ring, not first in the entry's own list.
    EXPECT_EQ(withDesign.satellites().at(0).host, "design");
    BoardHarness customOnly({custom("a", {"plan"})}, {});
    // With no ring stage there is nothing to host a satellite, so even a custom naming "plan" is
    // left off and "@core" is the only stop.
    EXPECT_TRUE(customOnly.satellites().empty());
    EXPECT_EQ(customOnly.order(), std::vector<std::string>{"@core"});
}

TEST(BoardHarness, StopsGroupTheirEntriesByKindAndTier) {
    // Builds a "build" entry with a given number, tier and kind, defaulting to the lowercase
    // "rule" kind.
    auto rule = [](std::int64_t n, std::optional<std::string> tier, std::string kind = "rule") {
        Entry e = entry(n, {"build"}, kind);
        e.tier = tier;
        return e;
    };
    BoardHarness h({stage("build")}, {rule(9, "judgement"), rule(2, "lint"), rule(7, "odd"), rule(3, std::nullopt),
                                      rule(4, "check"), rule(5, std::nullopt, "Rule"), rule(6, std::nullopt, "doc"),
                                      rule(1, "review"), rule(8, std::nullopt, "skill")});
    std::vector<std::pair<HarnessGroup, std::vector<std::int64_t>>> groups;
    for (const auto& g : h.groups("build")) groups.emplace_back(g.group, numbers(g.entries));
    // Tiers map lint to enforced, check to checked and review to reviewed. No tier, "judgement"
    // and the unknown "odd" all land in guidance, sorted by number (3, 7, 9). Doc and skill kinds
    // get their own groups, and the capitalised "Rule" kind counts as other.
    EXPECT_EQ(groups, (decltype(groups){{HarnessGroup::enforced, {2}},
                                        {HarnessGroup::checked, {4}},
                                        {HarnessGroup::reviewed, {1}},
                                        {HarnessGroup::guidance, {3, 7, 9}},
                                        {HarnessGroup::docs, {6}},
                                        {HarnessGroup::skills, {8}},
                                        {HarnessGroup::other, {5}}}));
    // The column is the groups above concatenated in that same group order.
    EXPECT_EQ(numbers(h.column("build")), (std::vector<std::int64_t>{2, 4, 1, 3, 7, 9, 6, 8, 5}));
    EXPECT_EQ(h.counts("build"), (HarnessCounts{6, 1, 1, 1, 0}));
    EXPECT_EQ(HarnessEntryKind::of("Rule").word(), "Rule");
    // Only the exact lowercase "rule" is the default kind; "Rule" keeps its spelling as a separate
    // kind.
    EXPECT_EQ(HarnessEntryKind::of("rule"), HarnessEntryKind{});
    // Capitalising the word also handles a non-ASCII first letter.
    EXPECT_EQ(HarnessEntryKind::of("ébauche").word(), "Ébauche");
}

TEST(BoardHarness, RetiredEntriesComeLatestFirstAndReplacingMovesBetweenHalves) {
    Entry early = entry(4, {"plan"}), late = entry(2, {"plan"}), never = entry(3, {"plan"}), twin = entry(1, {"plan"});
    early.status = late.status = never.status = twin.status = "retired";
    early.retiredAt = twin.retiredAt = at("2025-01-01T00:00:00Z");
    late.retiredAt = at("2025-02-01T00:00:00Z");
    BoardHarness h({stage("plan"), custom("old", {"plan"})}, {never, early, entry(5, {"plan"}), late, twin});
    // Latest retirement comes first (2), and a tie keeps number order (1 before 4). The entry with
    // no retirement time (3) comes last, and the active 5 is left out.
    EXPECT_EQ(numbers(h.retired), (std::vector<std::int64_t>{2, 1, 4, 3}));
    EXPECT_EQ(h.groups("@retired").size(), 1u);
    // With no retired entries, "@retired" has no group at all rather than an empty one.
    EXPECT_TRUE(BoardHarness({}, {entry(1, {})}).groups("@retired").empty());

    Entry gone = entry(5, {"plan"});
    gone.status = "retired";
    gone.retiredAt = at("2025-01-15T00:00:00Z");
    // Retiring active entry 5 removes it from `entries` and places it in `retired` by its time:
    // after 2, before the tied 1 and 4.
    auto moved = h.replacing(gone);
    EXPECT_TRUE(moved.entries.empty());
    EXPECT_EQ(numbers(moved.retired), (std::vector<std::int64_t>{2, 5, 1, 4, 3}));
    // Replacing it with an active version moves it back out of `retired`.
    EXPECT_EQ(numbers(moved.replacing(entry(5, {"plan"})).entries), std::vector<std::int64_t>{5});

    Stage retiredStage = custom("old", {"plan"});
    retiredStage.retiredAt = at("2025-01-15T00:00:00Z");
    auto withoutStage = h.replacing(retiredStage);
    EXPECT_EQ(keys(withoutStage.stages), std::vector<std::string>{"plan"});
    EXPECT_EQ(keys(withoutStage.retiredStages), std::vector<std::string>{"old"});
    // A retired stage still resolves to its name, so views can label entries that point at it.
    EXPECT_EQ(withoutStage.name("old"), "old");
    // Unretiring the stage restores a harness equal to the original, with the stage back in its
    // former place.
    EXPECT_EQ(withoutStage.replacing(custom("old", {"plan"})), h);
    // Stages alone do not make a harness non-empty; only entries count.
    EXPECT_TRUE(BoardHarness({stage("plan")}, {}).isEmpty());
}

TEST(BoardHarness, TheCoreBudgetCountsOnlyActiveCoreEntries) {
    Entry retiredCore = core(9, 500);
    retiredCore.status = "retired";
    struct Case {
        std::vector<Entry> entries;
        std::int64_t chars, over;
    };
    // Together these cases put the budget at 8000 characters: 8000 is not over, and 8001 is over
    // by 1. The third case adds a retired core entry and a non-core rule, and the total stays
    // 8000.
    const Case cases[] = {
        {{core(1, 5000), core(2, 3000)}, 8000, 0},
        {{core(1, 5000), core(2, 3001)}, 8001, 1},
        {{core(1, 5000), core(2, 3000), retiredCore, entry(3, {}, "rule")}, 8000, 0},
    };
    for (const auto& c : cases) {
        BoardHarness h({}, c.entries);
        EXPECT_EQ(h.coreChars(), c.chars);
        EXPECT_EQ(h.overBudget(), c.over);
    }
}

TEST(BoardHarness, BlanksAreFoundWhateverTheirCaseAndListedOnceInStopOrder) {
    struct Case {
        std::optional<std::string> body;
        std::vector<std::string> prompts;
    };
    // Matching ignores case and surrounding whitespace, including around the colon. An unclosed
    // "<!-- blank" still yields one empty prompt. Text following "blank" without a colon, as in
    // "blanks", becomes the prompt "s".
    const Case cases[] = {
        {std::nullopt, {}},
        {"a <!-- BLANK: Who owns it? --> b <!-- blank", {"Who owns it?", ""}},
        {"<!-- blank-->", {""}},
        {"<!-- blank \n : \tPort?\t \n-->x<!-- blanks-->", {"Port?", "s"}},
        {"x <!-- blank: first --> y <!-- Blank: second -->", {"first", "second"}},
    };
    for (const auto& c : cases) EXPECT_EQ(HarnessBlanks::prompts(c.body), c.prompts) << c.body.value_or("none");

    // Entry 1 sits on both stops, entry 2 only on "build", and entry 3 on no stop but with two
    // markers.
    BoardHarness h({stage("plan"), stage("build")},
                   {entry(1, {"build", "plan"}, "rule", "<!-- blank -->"), entry(2, {"build"}, "doc", "<!-- blank -->"),
                    entry(3, {}, "rule", "<!-- blank --><!-- blank -->")});
    // Stops come in stop order ("plan" before "build") and each appears once: "build" shows 2 for
    // entries 1 and 2, "plan" shows 1.
    EXPECT_EQ(h.blanks(), (std::vector<BoardHarness::Blank>{{"plan", 1}, {"build", 2}}));
    // 4 is one marker each from entries 1 and 2 plus two from entry 3. Entry 1 counts once
    // although it is on two stops, and entry 3 counts although it is on none.
    EXPECT_EQ(h.blankCount(), 4);
}
