/*
 * Builds the chooser's board groups from the person's Me record, narrows them by a query and
 * supplies the chooser's texts. linkGroups and addGroups each pass grouping a list of team
 * organisations. grouping makes one group per team, keeping empty ones, and appends a Personal
 * group only when personal boards exist. addGroups first narrows the boards with
 * BoardPicker::addable and allows only the main board's team; filtered then drops non-matching
 * boards and emptied groups, and boardCount totals what is left.
 */
#include "QuillmarshCore/Boards/BoardChooser.h"

#include "Platform/Text.h"
#include "QuillmarshCore/Boards/BoardPicker.h"
#include "QuillmarshCore/Boards/GroupedList.h"

#include <algorithm>

namespace BoardChooser {

namespace {

// Titles follow namesOrgs over all the person's orgs, not just `teams`, so addGroups' single team
// is still titled when the person is in several team orgs. Within a group, boards keep their order
// in `boards`.
std::vector<Group> grouping(const std::vector<Pennoak::ProjectRef>& boards, const std::vector<Pennoak::Me::Org>& orgs,
                            const std::vector<Pennoak::Me::Org>& teams) {
    const bool titled = namesOrgs(orgs);
    std::vector<Group> groups;
    for (const auto& team : teams) {
        Group group{titled ? std::optional(team.name) : std::nullopt, NewBoard::Org{team.id, team.name}, {}};
        for (const auto& board : boards)
            if (!board.personal && board.orgId == team.id) group.boards.push_back(board);
        groups.push_back(std::move(group));
    }
    Group personal{std::string(BoardPicker::personalName), std::nullopt, {}};
    for (const auto& board : boards)
        if (board.personal) personal.boards.push_back(board);
    if (!personal.boards.empty()) groups.push_back(std::move(personal));
    return groups;
}

}

// Personal orgs are not counted: two team orgs plus a personal one give true, one team org gives
// false.
bool namesOrgs(const std::vector<Pennoak::Me::Org>& orgs) {
    return std::ranges::count_if(orgs, [](const auto& org) { return !org.personal; }) > 1;
}

std::vector<Group> linkGroups(const Pennoak::Me& me) {
    std::vector<Pennoak::Me::Org> teams;
    std::ranges::copy_if(me.orgs, std::back_inserter(teams), [](const auto& org) { return !org.personal; });
    return grouping(me.projects, me.orgs, teams);
}

// Empty when main is absent, not among the person's boards, or its org is personal or not listed.
std::vector<Group> addGroups(const Pennoak::Me& me, const std::vector<std::string>& linked,
                             const std::optional<std::string>& main) {
    if (!main) return {};
    const auto board = std::ranges::find(me.projects, *main, &Pennoak::ProjectRef::slug);
    if (board == me.projects.end()) return {};
    const auto org = std::ranges::find_if(me.orgs, [&](const auto& o) { return o.id == board->orgId && !o.personal; });
    if (org == me.orgs.end()) return {};
    return grouping(BoardPicker::addable(me.projects, linked, main), me.orgs, {*org});
}

// A blank query returns the groups unchanged, empty ones included; any other query also removes
// groups it empties.
std::vector<Group> filtered(const std::vector<Group>& groups, std::string_view query) {
    if (Text::trimmedSpaces(query).empty()) return groups;
    std::vector<Group> kept;
    for (const auto& group : groups) {
        Group narrowed = group;
        std::erase_if(narrowed.boards,
                      [&](const auto& board) { return !GroupedList::matches(BoardPicker::name(board), query); });
        if (!narrowed.boards.empty()) kept.push_back(std::move(narrowed));
    }
    return kept;
}

std::size_t boardCount(const std::vector<Group>& groups) {
    std::size_t count = 0;
    for (const auto& group : groups) count += group.boards.size();
    return count;
}

std::string linkHeading(std::string_view project) { return "Link a board to " + std::string(project); }

// The org's name appears only with both an org and `named`; otherwise the plain label.
std::string newBoardIn(const std::optional<NewBoard::Org>& org, bool named) {
    if (!org || !named) return "New board\u2026";
    return "New board in " + org->name + "\u2026";
}

std::string addNote(std::string_view org) {
    const std::string name(org);
    return "This project is in " + name + ". Only " + name + "'s boards and Personal can be added.";
}

std::string linked(std::string_view board, const std::optional<std::string>& org) {
    if (org) return "Linked " + std::string(board) + ". This project is in " + *org + " now.";
    return "Linked " + std::string(board) + ".";
}

std::string noMatch(std::string_view query) { return GroupedList::noMatch("boards", query); }

}
