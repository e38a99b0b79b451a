/*
 * Builds the texts and choices for one project's board switcher from two inputs: Pennoak's board
 * references and the switcher's own Board rows. Every lookup by slug goes through the local linear
 * search, so a main board or slug that is not among the references quietly gives none, false or an
 * empty list. Row texts share one count rule, so the visible meta and the spoken row name the same
 * count, and the dot and its spoken form look only at boards other than the shown one. Colours
 * turn slugs into marks and leave the spreading to BoardColours::distinct; the rest are fixed
 * sentences with names put in.
 */
#include "QuillmarshCore/Boards/BoardPicker.h"

#include "QuillmarshCore/Boards/BoardColours.h"

#include <algorithm>

namespace BoardPicker {

namespace {

const Pennoak::ProjectRef* find(const std::vector<Pennoak::ProjectRef>& refs, std::string_view slug) {
    // Linear search by slug; with duplicate slugs the first wins. The pointer aims into `refs`, so
    // it is only good while that vector is unchanged.
    const auto found = std::ranges::find(refs, slug, &Pennoak::ProjectRef::slug);
    return found == refs.end() ? nullptr : &*found;
}

// The count part of a row: "3 needs you", "2 new", "4 open" or nothing.
std::optional<std::string> counts(const Board& board) {
    // The order sets priority: a board with 3 needing and 5 new reads "3 needs you". Zero or
    // negative counts fall through, while an open count of 0 still reads "0 open"; only an absent
    // one gives nothing.
    if (board.needsYou >= 1) return std::to_string(board.needsYou) + " needs you";
    if (board.fresh >= 1) return std::to_string(board.fresh) + " new";
    if (!board.open) return std::nullopt;
    return std::to_string(*board.open) + " open";
}

}

std::string name(const Pennoak::ProjectRef& board) { return board.personal ? std::string(personalName) : board.name; }

std::optional<std::string> projectOrg(const std::optional<std::string>& main,
                                      const std::vector<Pennoak::ProjectRef>& refs) {
    // No main slug, or one not among the references, gives none; otherwise the main board's
    // organisation, personal or not.
    if (!main) return std::nullopt;
    const auto* board = find(refs, *main);
    if (!board) return std::nullopt;
    return board->orgId;
}

bool isOtherOrg(std::string_view slug, const std::optional<std::string>& main,
                const std::vector<Pennoak::ProjectRef>& refs) {
    // False whenever either board is missing or personal, so personal boards are never "another
    // org".
    if (!main) return false;
    const auto* mainBoard = find(refs, *main);
    const auto* board = find(refs, slug);
    return mainBoard && board && !mainBoard->personal && !board->personal && mainBoard->orgId != board->orgId;
}

std::vector<Pennoak::ProjectRef> addable(const std::vector<Pennoak::ProjectRef>& boards,
                                         const std::vector<std::string>& linked,
                                         const std::optional<std::string>& main) {
    // Nothing is addable without a main board that can be found among `boards`.
    if (!main || boards.empty()) return {};
    const auto* mainBoard = find(boards, *main);
    if (!mainBoard) return {};
    std::vector<Pennoak::ProjectRef> team, personal;
    for (const auto& board : boards) {
        // Linked boards are skipped, and team boards of other organisations are dropped rather
        // than listed last.
        if (std::ranges::find(linked, board.slug) != linked.end()) continue;
        if (board.personal)
            personal.push_back(board);
        else if (board.orgId == mainBoard->orgId)
            team.push_back(board);
    }
    // Team boards first, then personal ones, each group keeping the input order.
    team.insert(team.end(), personal.begin(), personal.end());
    return team;
}

std::string meta(const Board& board) {
    auto text = counts(board).value_or("");
    // Only a needs-you text gets the bullet; a board with no counts gives an empty string.
    return board.needsYou >= 1 ? "\u25CF " + text : text;
}

std::string spoken(const Board& board, bool selected) {
    // Parts in fixed order, e.g. a main board "Web" with 2 new, selected, reads "Web, main board,
    // 2 new, selected".
    std::vector<std::string> parts{board.name};
    if (board.isMain) parts.emplace_back("main board");
    if (board.personal) parts.emplace_back(onlyYou);
    if (board.otherOrg) parts.emplace_back("another org");
    if (auto count = counts(board)) parts.push_back(*count);
    if (selected) parts.emplace_back("selected");
    std::string text;
    for (const auto& part : parts) text += (text.empty() ? "" : ", ") + part;
    return text;
}

std::optional<Dot> dot(const std::vector<Board>& boards, std::string_view shown) {
    // Runs `test` on every board except the shown one; a shown slug matching no row means all
    // boards are checked.
    const auto others = [&](auto test) {
        return std::ranges::any_of(boards, [&](const Board& b) { return b.slug != shown && test(b); });
    };
    // Needs-you on any other board outranks new items elsewhere.
    if (others([](const Board& b) { return b.needsYou > 0; })) return Dot::needsYou;
    if (others([](const Board& b) { return b.fresh > 0; })) return Dot::fresh;
    return std::nullopt;
}

std::string list(const std::vector<std::string>& names) {
    if (names.empty()) return "";
    std::string text = names.front();
    // Commas between names, " and " before the last: {a, b, c} gives "a, b and c"; two names give
    // "a and b".
    for (std::size_t i = 1; i < names.size(); ++i) text += (i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

std::optional<std::string> spokenDot(const std::vector<Board>& boards, std::string_view shown) {
    std::vector<std::string> needing, freshNames;
    std::int64_t freshCount = 0;
    for (const auto& board : boards) {
        if (board.slug == shown) continue;
        if (board.needsYou > 0) needing.push_back(board.name);
        // The new count sums items across boards, not boards: Web with 2 and API with 1 give "3
        // new on Web and API".
        if (board.fresh > 0) freshNames.push_back(board.name), freshCount += board.fresh;
    }
    // Needs-you names only, without counts, and hides new items: "Web needs you", "Web and API
    // need you".
    if (!needing.empty()) return list(needing) + (needing.size() == 1 ? " needs" : " need") + " you";
    if (!freshNames.empty()) return std::to_string(freshCount) + " new on " + list(freshNames);
    return std::nullopt;
}

std::string help(const std::vector<Board>& boards, std::string_view shown) {
    // A shown slug with no row reads "This board".
    const auto board = std::ranges::find(boards, shown, &Board::slug);
    std::string text = (board == boards.end() ? std::string("This board") : board->name) +
                       ": switch to another of this project's boards";
    // E.g. "Web: switch to another of this project's boards. API needs you".
    if (auto dotText = spokenDot(boards, shown)) text += ". " + *dotText;
    return text;
}

std::vector<std::string> colours(const std::vector<std::string>& slugs, const std::optional<std::string>& main,
                                 const std::optional<std::string>& projectHex,
                                 const std::vector<Pennoak::ProjectRef>& refs) {
    std::vector<BoardColours::Mark> marks;
    for (const auto& slug : slugs) {
        const auto* board = find(refs, slug);
        // An unknown slug gets no accent and counts as a team board, so it falls to the palette by
        // slug.
        std::optional<std::string> accent = board ? board->accent : std::nullopt;
        // Comparing a string with an empty optional is false, so without a main board no accent is
        // replaced.
        if (slug == main && projectHex) accent = projectHex;
        // The key is per slug, so a slug listed twice gets one colour.
        marks.push_back({"board:" + slug, slug, board && board->personal, accent});
    }
    return BoardColours::distinct(marks);
}

bool isLostAccess(const APIError& error) {
    // A server error counts only with status 403; any other status, and every error kind other
    // than NotFound, is not lost access.
    if (const auto* server = error.as<APIError::Server>()) return server->status == 403;
    return error.as<APIError::NotFound>() != nullptr;
}

std::string removeQuestion(std::string_view board, std::string_view project) {
    return "Remove \u2018" + std::string(board) + "\u2019 from " + std::string(project) +
           "? Nothing is deleted on Pennoak.";
}

std::string lostAccess(const std::optional<std::string>& board) {
    if (board) return "You no longer have access to " + *board + ", so it was removed from this project.";
    return "You no longer have access to one of this project's boards, so it was removed from this project.";
}

std::string movesFrom(std::string_view name) { return "moves from " + std::string(name); }

std::string moved(const std::optional<std::string>& board, std::string_view from) {
    return board.value_or("The board") + " moved here from " + std::string(from) + ", which no longer shows it.";
}

std::string loading(std::string_view name) { return "Loading " + std::string(name) + "\u2026"; }

std::string couldNotLoad(std::string_view name) { return "Couldn't load " + std::string(name); }

std::string notYours(const std::optional<std::string>& name) {
    return name.value_or("This project's board") + " isn't one of your boards in Pennoak";
}

}
