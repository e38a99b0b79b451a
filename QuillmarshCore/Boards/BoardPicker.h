#pragma once
// One project's boards in its board switcher: each row's texts, the dot that points at the other
// boards, distinct colours, which boards may be added, and the messages about boards lost, moved
// or not the person's.
#include "PennoakCore/Models/Item.h"
#include "PennoakCore/Client/PennoakClient.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace BoardPicker {

struct Board {
    std::string slug;
    std::string name;
    std::string hex;
    bool isMain = false;
    std::int64_t needsYou = 0;
    std::int64_t fresh = 0;
    std::optional<std::int64_t> open = std::nullopt;
    bool otherOrg = false;
    bool personal = false;

    const std::string& id() const { return slug; }
    bool removable() const { return !isMain; }
    bool operator==(const Board&) const = default;
};

enum class Dot { needsYou, fresh };

inline constexpr std::string_view personalName = "Personal";
inline constexpr std::string_view onlyYou = "only you";
inline constexpr std::string_view anotherOrg = "Another org";
inline constexpr std::string_view anotherOrgHelp =
    "This board belongs to another org. It keeps working, but no more can be added. Remove it to keep this "
    "project in one org.";
inline constexpr std::string_view notYoursDetail =
    "Ask someone on that board to add you, or link one of your boards here.";

// "Personal" for a personal board, else its name.
std::string name(const Pennoak::ProjectRef& board);
std::optional<std::string> projectOrg(const std::optional<std::string>& main,
                                      const std::vector<Pennoak::ProjectRef>& refs);
// Both boards found, both team boards, in different organisations.
bool isOtherOrg(std::string_view slug, const std::optional<std::string>& main,
                const std::vector<Pennoak::ProjectRef>& refs);
// Unlinked boards of the main board's organisation, then unlinked personal boards.
std::vector<Pennoak::ProjectRef> addable(const std::vector<Pennoak::ProjectRef>& boards,
                                         const std::vector<std::string>& linked,
                                         const std::optional<std::string>& main);

// "● 3 needs you", "2 new", "4 open" or nothing.
std::string meta(const Board& board);
std::string spoken(const Board& board, bool selected);
std::optional<Dot> dot(const std::vector<Board>& boards, std::string_view shown);
std::optional<std::string> spokenDot(const std::vector<Board>& boards, std::string_view shown);
std::string help(const std::vector<Board>& boards, std::string_view shown);
std::vector<std::string> colours(const std::vector<std::string>& slugs, const std::optional<std::string>& main,
                                 const std::optional<std::string>& projectHex,
                                 const std::vector<Pennoak::ProjectRef>& refs);
// A 403 or not found: the person can no longer see the board. A lapsed sign-in is not that.
bool isLostAccess(const APIError& error);

std::string removeQuestion(std::string_view board, std::string_view project);
std::string lostAccess(const std::optional<std::string>& board);
std::string movesFrom(std::string_view name);
std::string moved(const std::optional<std::string>& board, std::string_view from);
std::string loading(std::string_view name);
std::string couldNotLoad(std::string_view name);
std::string notYours(const std::optional<std::string>& name);

// "a", "a and b", "a, b and c".
std::string list(const std::vector<std::string>& names);

}
