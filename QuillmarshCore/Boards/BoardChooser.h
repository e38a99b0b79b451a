#pragma once
// The person's boards grouped by organisation, for linking a board to a project or adding one
// more, narrowed by a typed query; and the chooser's texts.
#include "PennoakCore/Models/Item.h"
#include "PennoakCore/Models/Person.h"
#include "QuillmarshCore/Boards/NewBoard.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace BoardChooser {

struct Group {
    std::optional<std::string> title;         // shown only when the person is in several team orgs
    std::optional<NewBoard::Org> org;         // none for the personal group
    std::vector<Pennoak::ProjectRef> boards;  // in the order of the person's board list
    bool personal() const { return !org.has_value(); }
    bool operator==(const Group&) const = default;
};

// One group per team organisation (also without boards), then "Personal" when there are personal boards.
std::vector<Group> linkGroups(const Pennoak::Me& me);
// Boards that may join a project whose main board is `main`: its organisation's and personal
// ones not yet linked. None when the main board is unknown or personal.
std::vector<Group> addGroups(const Pennoak::Me& me, const std::vector<std::string>& linked,
                             const std::optional<std::string>& main);
// Each group keeps the boards whose shown name matches the query; emptied groups go.
std::vector<Group> filtered(const std::vector<Group>& groups, std::string_view query);
std::size_t boardCount(const std::vector<Group>& groups);
// More than one team organisation.
bool namesOrgs(const std::vector<Pennoak::Me::Org>& orgs);

std::string linkHeading(std::string_view project);
inline constexpr std::string_view linkNote = "Your choice puts this project in that org.";
std::string newBoardIn(const std::optional<NewBoard::Org>& org, bool named);
std::string addNote(std::string_view org);
std::string linked(std::string_view board, const std::optional<std::string>& org);
inline constexpr std::string_view searchBoards = "Search boards";
std::string noMatch(std::string_view query);
inline constexpr std::string_view loading = "Loading your boards\u2026";
inline constexpr std::string_view unreachable = "Couldn't reach Pennoak. Try again in a moment.";
inline constexpr std::string_view stale = "Showing what was last read.";
inline constexpr std::string_view tryAgain = "Try again";
inline constexpr std::string_view signedOut = "Sign in to Pennoak to link a board.";
inline constexpr std::string_view none = "You have no boards yet.";

}
