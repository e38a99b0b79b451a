/*
 * Builds the board view's lists and counts from one filter. Each entry point first fits the filter
 * to the board with on(). Tallies and run counts then vary a single narrowing (who, or run) and
 * count matches among openLogs, so every count still reflects the filter's other narrowings.
 */
#include "QuillmarshCore/Boards/LogListing+Board.h"

#include "Platform/Text.h"

#include <algorithm>

namespace LogListing {

namespace {

using Pennoak::Status;

// openLogs holds no pending items, so this count skips them even though Filter::matches accepts
// them.
int counted(const std::vector<Pennoak::Item>& logs, const Filter& filter) {
    return static_cast<int>(
        std::count_if(logs.begin(), logs.end(), [&](const Pennoak::Item& log) { return filter.matches(log); }));
}

Filter withWho(Filter filter, Who who) {
    filter.who = std::move(who);
    return filter;
}

}

std::string EpicChoice::label(std::size_t max) const {
    std::string shown = title;
    auto characters = Text::characters(title);
    if (characters.size() > max) {
        std::string cut;
        // Keeps max - 1 characters to leave room for the ellipsis: "Refactor sync" with max 8
        // becomes "Refacto…", eight characters. With max 0 nothing is kept and the label is just
        // "…".
        for (std::size_t at = 0; at + 1 < max; ++at) cut += characters[at];
        // Trimming keeps a space from sitting right before the "…".
        shown = Text::trimmedSpaces(cut) + "…";
    }
    // Tests the shown text, so only an empty title falls back to the ref alone.
    if (shown.empty()) return ref;
    return ref + " · " + shown;
}

std::vector<Group> logs(std::int64_t inEpic, const Pennoak::Board& board, const Filter& filter) {
    auto fitted = filter.on(board);
    // Set after fitting, so inEpic replaces the filter's own epic and is not checked against the
    // board.
    fitted.epic = inEpic;
    std::vector<Pennoak::Item> kept;
    for (const auto& item : all(board))
        if (!item.isEpic() && !isPending(item) && fitted.matches(item)) kept.push_back(item);
    return groupsByStatus(ordered(std::move(kept), fitted, places(board)), epicOrder, false);
}

int openCount(const Pennoak::Board& board) { return static_cast<int>(openLogs(board).size()); }

int openCount(const Pennoak::Board& board, const Filter& filter) { return counted(openLogs(board), filter.on(board)); }

Columns columns(const Pennoak::Board& board, const Filter& filter) {
    auto fitted = filter.on(board);
    Columns columns;
    std::vector<Pennoak::Item> shown;
    for (const auto& item : all(board)) {
        // Epics count toward neither total nor shown; only their presence is recorded.
        if (item.isEpic()) {
            columns.hasEpics = true;
            continue;
        }
        ++columns.total;
        // Pending items pass matches, so they count toward shown as well as total.
        if (fitted.matches(item)) shown.push_back(item);
    }
    columns.shown = static_cast<int>(shown.size());
    columns.statuses = groupsByStatus(ordered(std::move(shown), fitted, places(board)), Pennoak::statusColumns, true);
    columns.epics = epics(board, fitted, true);
    return columns;
}

std::vector<Tally> tallies(const Pennoak::Board& board, const Filter& filter) {
    using Kind = Who::Kind;
    auto fitted = filter.on(board);
    auto open = openLogs(board);
    // Only who changes, and the new who is not refitted, so each case is taken as given.
    auto count = [&](Who who) { return counted(open, withWho(fitted, std::move(who))); };

    std::vector<Tally> entries{{Who{Kind::anyone, {}}, "Everyone", count({Kind::anyone, {}})}};
    std::vector<Tally> members;
    for (const auto& person : people(board)) {
        if (fitted.me && person.id == *fitted.me) {
            // The person's own entry goes straight after "Everyone", wherever they sit in
            // people().
            entries.push_back({Who{Kind::mine, {}}, person.name, count({Kind::mine, {}})});
            continue;
        }
        Who who{Kind::member, person.id};
        members.push_back({who, person.name, count(who)});
    }
    // Plain byte order of names, not the collator of other menus: "Zed" comes before "ann".
    std::stable_sort(members.begin(), members.end(), [](const Tally& a, const Tally& b) {
        // Larger counts come first; equal counts fall back to the name. stable_sort keeps people()
        // order for entries equal on both.
        if (a.open != b.open) return a.open > b.open;
        return a.name < b.name;
    });
    entries.insert(entries.end(), members.begin(), members.end());
    entries.push_back({Who{Kind::unclaimed, {}}, "Unclaimed", count({Kind::unclaimed, {}})});
    return entries;
}

std::map<RunNarrow, int> runCounts(const Pennoak::Board& board, const Filter& filter) {
    auto fitted = filter.on(board);
    auto open = openLogs(board);
    std::map<RunNarrow, int> counts;
    for (auto narrow : allRunNarrows) {
        auto narrowed = fitted;
        // Set on the fitted copy directly, so every narrowing is counted even when on() has reset
        // the filter's own run to any.
        narrowed.run = narrow;
        counts[narrow] = counted(open, narrowed);
    }
    return counts;
}

std::vector<EpicChoice> epicChoices(const Pennoak::Board& board, std::optional<std::int64_t> keeping) {
    Filter plain;
    // A fresh filter, so no who, label or query narrows the epic list; only board order is asked
    // for.
    plain.sort = Sort::boardOrder;
    auto open = epics(board, plain, false);
    if (keeping && std::none_of(open.begin(), open.end(),
                                [&](const Pennoak::Item& epic) { return epic.number == *keeping; }))
        if (auto kept = epic(*keeping, board)) open.push_back(*kept);
    std::vector<EpicChoice> choices;
    for (const auto& epic : open) choices.push_back({epic.number, epic.ref, epic.title});
    return choices;
}

}
