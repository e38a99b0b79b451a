/*
 * Checks the logic behind the board chooser and the board picker. That covers grouping a user's
 * boards by org with personal boards last, the boards offered for adding, text filtering, row and
 * dot texts, per-board colours and which API errors mean access was lost. Small helpers build
 * ProjectRef, Me and picker rows so each test can state its inputs inline. slugs flattens a group
 * to a list of slugs so its order can be compared. Every function checked here is pure, so each
 * result depends only on the arguments passed.
 */
#include "QuillmarshCore/Boards/BoardChooser.h"
#include "QuillmarshCore/Boards/BoardColours.h"
#include "QuillmarshCore/Boards/BoardPicker.h"
#include "QuillmarshCore/Boards/GroupedList.h"

#include <gtest/gtest.h>

namespace {

using Pennoak::ProjectRef;

ProjectRef ref(std::string slug, std::string name, std::string org, bool personal = false,
               std::optional<std::string> accent = std::nullopt) {
    // The id and slug are both the slug, and the org id also serves as the org name.
    return {slug, slug, name, org, org, personal, accent};
}

// Only the orgs and projects of the person are filled; every other field stays at its default.
Pennoak::Me me(std::vector<Pennoak::Me::Org> orgs, std::vector<ProjectRef> boards) {
    Pennoak::Me person;
    person.orgs = std::move(orgs);
    person.projects = std::move(boards);
    return person;
}

std::vector<std::string> slugs(const BoardChooser::Group& group) {
    std::vector<std::string> out;
    for (const auto& board : group.boards) out.push_back(board.slug);
    return out;
}

TEST(BoardChooser, GroupsByTeamOrgThenPersonal) {
    const Pennoak::Me::Org acme{"o1", "Acme"}, beta{"o2", "Beta"}, mine{"p", "Me", true};
    const std::vector<ProjectRef> boards{ref("web", "Web", "o1"), ref("me", "Mine", "p", true), ref("api", "API", "o2"),
                                         ref("ops", "Ops", "o1")};
    // Groups follow the order of the user's orgs, with team orgs first and the personal org's
    // boards last under the title Personal, even though that org is listed second. Inside a group,
    // boards keep the order of the input list.
    auto groups = BoardChooser::linkGroups(me({acme, mine, beta}, boards));
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].title, "Acme");
    EXPECT_EQ(slugs(groups[0]), (std::vector<std::string>{"web", "ops"}));
    EXPECT_EQ(groups[2].title, "Personal");
    EXPECT_TRUE(groups[2].personal());
    // boardCount adds up the boards of all groups: two, one and one here.
    EXPECT_EQ(BoardChooser::boardCount(groups), 4u);

    // A board whose org is not among the user's orgs is dropped. When only one team org is left,
    // its group carries no title.
    groups = BoardChooser::linkGroups(me({acme, mine}, {ref("api", "API", "o2")}));
    ASSERT_EQ(groups.size(), 1u);  // an empty team group stays, no personal group
    EXPECT_EQ(groups[0].title, std::nullopt);
    EXPECT_TRUE(groups[0].boards.empty());

    const auto person = me({acme, mine, beta}, boards);
    // addGroups offers nothing when the main board is personal, unknown or absent.
    EXPECT_TRUE(BoardChooser::addGroups(person, {}, "me").empty());  // main board personal
    EXPECT_TRUE(BoardChooser::addGroups(person, {}, "nope").empty());
    EXPECT_TRUE(BoardChooser::addGroups(person, {}, std::nullopt).empty());
    // Otherwise it lists the boards of the main board's org that aren't linked yet, followed by
    // the personal boards.
    groups = BoardChooser::addGroups(person, {"web"}, "web");
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(slugs(groups[0]), (std::vector<std::string>{"ops"}));  // not linked, not another org's
    EXPECT_EQ(slugs(groups[1]), (std::vector<std::string>{"me"}));
}

TEST(BoardChooser, FilteringIgnoresCaseAndDiacritics) {
    // A hand-built list: two untitled org groups, one of them empty, and the personal group.
    const std::vector<BoardChooser::Group> groups{
        {std::nullopt, NewBoard::Org{"o1", "Acme"}, {ref("a", "API Web gateway", "o1"), ref("w", "Web", "o1")}},
        {std::nullopt, NewBoard::Org{"o2", "Beta"}, {}},
        {"Personal", std::nullopt, {ref("p", "Mine", "p", true)}}};
    // A query of spaces and tabs leaves the groups untouched, including the empty one.
    EXPECT_EQ(BoardChooser::filtered(groups, "  \t"), groups);
    // The query is split into words. All of them must appear in the board name, in any order, and
    // groups left with no boards are dropped.
    auto found = BoardChooser::filtered(groups, "web api");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(slugs(found[0]), (std::vector<std::string>{"a"}));
    EXPECT_EQ(BoardChooser::boardCount(BoardChooser::filtered(groups, "\n\n")), 3u);  // no pieces: all match
    // Newlines are not treated like spaces here. The query filters with no pieces, so every board
    // matches but the empty org group is still removed, leaving two groups.
    EXPECT_EQ(BoardChooser::filtered(groups, "\n\n").size(), 2u);
    // A personal board is matched by its shown name, Personal, not by its stored name, so "perso"
    // finds it and "mine" does not.
    EXPECT_EQ(slugs(BoardChooser::filtered(groups, "perso")[0]), (std::vector<std::string>{"p"}));
    EXPECT_TRUE(BoardChooser::filtered(groups, "mine").empty());
    EXPECT_TRUE(GroupedList::matches("Café Crème", "cafe CREME"));
    // The query is trimmed and set in curly quotes.
    EXPECT_EQ(BoardChooser::noMatch(" web\t"), "No boards match \u201Cweb\u201D");
    // The org is named only when the flag is set.
    EXPECT_EQ(BoardChooser::newBoardIn(NewBoard::Org{"o1", "Acme"}, true), "New board in Acme\u2026");
    EXPECT_EQ(BoardChooser::newBoardIn(NewBoard::Org{"o1", "Acme"}, false), "New board\u2026");
}

BoardPicker::Board row(std::string slug, std::string name, std::int64_t needsYou, std::int64_t fresh,
                       std::optional<std::int64_t> open = std::nullopt) {
    // Builds a picker row from the counts under test and fixes every other field, with no personal
    // or main flag set.
    return {slug, name, "#000000", false, needsYou, fresh, open, false, false};
}

TEST(BoardPicker, RowTextsAndTheDot) {
    // A needs-you count takes priority over new logs and is marked with a dot. With neither count
    // the meta text is empty, unless an open count is known, which is shown even when it is zero.
    EXPECT_EQ(BoardPicker::meta(row("a", "A", 3, 2)), "\u25CF 3 needs you");
    EXPECT_EQ(BoardPicker::meta(row("a", "A", 0, 2)), "2 new");
    EXPECT_EQ(BoardPicker::meta(row("a", "A", 0, 0)), "");
    EXPECT_EQ(BoardPicker::meta(row("a", "A", 0, 0, 0)), "0 open");
    auto main = row("m", "Mine", 0, 2);
    main.isMain = main.personal = true;
    // The spoken label gives the name, main board, only you, the new count and the selection, in
    // that order.
    EXPECT_EQ(BoardPicker::spoken(main, true), "Mine, main board, only you, 2 new, selected");

    const std::vector<BoardPicker::Board> boards{row("s", "Shown", 4, 0), row("a", "Alpha", 0, 2),
                                                 row("b", "Beta", 0, 3)};
    EXPECT_EQ(BoardPicker::dot(boards, "s"), BoardPicker::Dot::fresh);  // the shown board is left out
    // The new counts of the other two boards, 2 and 3, are summed to 5 and both boards are named.
    EXPECT_EQ(BoardPicker::spokenDot(boards, "s"), "5 new on Alpha and Beta");
    // With a shown as the current board, s is no longer left out, and its needs-you is read
    // instead of the new counts.
    EXPECT_EQ(BoardPicker::spokenDot(boards, "a"), "Shown needs you");
    // An unknown current slug leaves no board out, and the help text ends with the spoken dot.
    EXPECT_EQ(BoardPicker::help(boards, "zz"),
              "This board: switch to another of this project's boards. Shown needs you");
    auto two = boards;
    two[1].needsYou = 1;
    // Two boards needing you switch the sentence to the plural verb.
    EXPECT_EQ(BoardPicker::spokenDot(two, "b"), "Shown and Alpha need you");
    // The only board is the shown one, so there is no dot at all.
    EXPECT_EQ(BoardPicker::dot({row("s", "S", 1, 1)}, "s"), std::nullopt);
}

TEST(BoardPicker, OrgsColoursAndLostAccess) {
    const std::vector<ProjectRef> refs{ref("web", "Web", "o1", false, "#112233"), ref("api", "API", "o2"),
                                       ref("me", "Mine", "p", true)};
    // Another org is reported only when both boards are known, neither is personal, and their orgs
    // differ.
    EXPECT_TRUE(BoardPicker::isOtherOrg("api", "web", refs));
    EXPECT_FALSE(BoardPicker::isOtherOrg("me", "web", refs));
    EXPECT_FALSE(BoardPicker::isOtherOrg("web", "me", refs));
    EXPECT_FALSE(BoardPicker::isOtherOrg("gone", "web", refs));
    EXPECT_EQ(BoardPicker::projectOrg("api", refs), "o2");
    // The current board takes the given accent in lower case, a personal board gets the fixed
    // personal colour, and the rest fall back to the slug-hash colour.
    EXPECT_EQ(BoardPicker::colours({"web", "me", "api"}, "web", "#AABBCC", refs),
              (std::vector<std::string>{"#aabbcc", "#60a5fa", BoardColours::hex("api", false, std::nullopt)}));
    // With no accent given, the current board uses the accent stored on its ref.
    EXPECT_EQ(BoardPicker::colours({"web"}, "web", std::nullopt, refs), (std::vector<std::string>{"#112233"}));

    // Forbidden and not found mean access was lost. Being signed out or a network failure does
    // not.
    EXPECT_TRUE(BoardPicker::isLostAccess(APIError::server(403, "no")));
    EXPECT_TRUE(BoardPicker::isLostAccess(APIError::notFound()));
    EXPECT_FALSE(BoardPicker::isLostAccess(APIError::unauthorized()));
    EXPECT_FALSE(BoardPicker::isLostAccess(APIError::network("down")));
    EXPECT_EQ(BoardPicker::name(refs[2]), "Personal");
    // With no current board, only the board it moved from is named.
    EXPECT_EQ(BoardPicker::moved(std::nullopt, "Web"), "The board moved here from Web, which no longer shows it.");
}

}
