#pragma once
// Which boards a project covers, and the board list it keeps when one board is switched on or off.
// A project either lists its boards (an empty list covers none) or, without a list, covers every
// board of its organisation that the person's board list names. Slugs are equal when canonically
// equivalent. Pure functions; nothing fails.
#include "PennoakCore/Models/Item.h"
#include "PennoakCore/Time/Project.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ProjectBoards {

// The slugs the project covers.
std::set<std::string> effective(const Project& project, const std::vector<Pennoak::ProjectRef>& boards);

// The project's new explicit board list with `board` switched on or off: the covered boards in the
// order of `boards`, then slugs no board names in string order. Always a list, even for a project
// that followed its organisation.
std::vector<std::string> setting(std::string_view board, bool on, const Project& project,
                                 const std::vector<Pennoak::ProjectRef>& boards);

}
