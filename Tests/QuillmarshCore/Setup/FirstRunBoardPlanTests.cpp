/*
 * Checks `FirstRun::boardPlan`, which decides from an optional Me and an optional linked slug
 * whether first run keeps a linked board, adopts, chooses or creates a team board, or stays
 * personal. Each table row gives the inputs and the expected BoardPlan.
 */
#include "QuillmarshCore/Setup/FirstRunBoardPlan.h"

#include <gtest/gtest.h>

namespace {

using FirstRun::BoardPlan;

// The title and org name repeat the slug and the org id, so only the slug, org and personal flag
// tell boards apart.
Pennoak::ProjectRef board(std::string slug, std::string org, bool personal = false) {
    return {slug + "-id", slug, slug, org, org, personal};
}

Pennoak::Me person(std::vector<Pennoak::Me::Org> orgs, std::vector<Pennoak::ProjectRef> projects) {
    Pennoak::Me me;
    me.orgs = std::move(orgs);
    me.projects = std::move(projects);
    return me;
}

TEST(FirstRunBoardPlan, TeamBoardsDecide) {
    Pennoak::Me::Org team1{"t1", "Team One"}, team2{"t2", "Team Two"}, home{"p", "Me", true};
    auto mine = board("mine", "p", true);
    struct Case {
        std::optional<Pennoak::Me> me;
        std::optional<std::string> linked;
        BoardPlan plan;
    };
    // A linked slug wins even without a Me, and no Me gives Unknown. No orgs, or only a personal
    // org, gives PersonalOnly, carrying the personal board if one exists. A team with no team
    // board gives Create. One team board is adopted, and two are offered in Me's order.
    std::vector<Case> cases = {
        {std::nullopt, "linked", {BoardPlan::Linked{"linked"}}},
        {std::nullopt, std::nullopt, {BoardPlan::Unknown{}}},
        {person({}, {}), std::nullopt, {BoardPlan::PersonalOnly{}}},
        {person({home}, {mine}), std::nullopt, {BoardPlan::PersonalOnly{mine}}},
        {person({home, team1}, {mine}), std::nullopt, {BoardPlan::Create{"t1", "Team One"}}},
        // Not candidates: a team-flagged board of a personal or unknown org, a personal board in a team.
        {person({home, team1}, {board("x", "p"), board("y", "zz"), board("z", "t1", true)}),
         std::nullopt,
         {BoardPlan::Create{"t1", "Team One"}}},
        {person({team1, team2}, {board("b", "t2")}), std::nullopt, {BoardPlan::Adopt{board("b", "t2")}}},
        {person({team1, team2}, {board("b", "t2"), board("a", "t1")}),
         std::nullopt,
         {BoardPlan::Choose{{board("b", "t2"), board("a", "t1")}}}},
    };
    // Streaming the index names the failing row.
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(FirstRun::boardPlan(cases[i].me, cases[i].linked), cases[i].plan) << i;
}

}
