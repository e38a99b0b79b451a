/*
 * Decides what the filter keeps and how it is fitted to a board. Free helpers flatten the board
 * (all, openLogs, places, people, epic) and word the run and age narrowings by indexing tables
 * with the enum's value. on() copies the filter and drops each narrowing the board or the person
 * cannot satisfy. matches then applies the text, epic and isNarrowedTo checks in turn, and pending
 * placeholders always pass. fromStored and stored carry the persisted fields across; the run
 * narrowing is not among them.
 */
#include "QuillmarshCore/Boards/LogListing+Filter.h"

#include "Platform/Text.h"

#include <algorithm>
#include <chrono>
#include <climits>

namespace LogListing {

namespace {

// In the order of `RunNarrow`; the words are its `EnumWords` table.
struct RunNarrowWords {
    std::string_view title, help;
};
// Indexed by the value of RunNarrow, so the rows must follow the enumerators' order or titles pair
// with the wrong narrowing.
constexpr std::array<RunNarrowWords, 4> runNarrowWords = {{
    {"All", "Every log, whatever Tollgrave is doing with it"},
    {"Ready", "Ready for your review in Tollgrave, or waiting on your answer"},
    {"In Tollgrave", "Queued, building, in review, waiting on you or approved: already sent"},
    {"Not started", "Not in Tollgrave: what can still be sent"},
}};

struct AgeWords {
    std::string_view title, chip, phrase;
};
// Indexed by the value of Age, so the rows must follow the Age enumerators' order.
constexpr std::array<AgeWords, 3> ageWords = {{
    {"Older than 1 week", "Older than 1w", "older than a week"},
    {"Older than 1 month", "Older than 1m", "older than a month"},
    {"Newer than 1 week", "Newer than 1w", "newer than a week"},
}};

// A week is 7 × 86,400 seconds; a month is a fixed 30 days, 30 × 86,400.
constexpr std::chrono::seconds week{604'800};
constexpr std::chrono::seconds month{2'592'000};

bool ended(LogRun::Stage stage) { return !LogRun::isLive(stage); }

}

std::string_view title(RunNarrow narrow) { return runNarrowWords[static_cast<std::size_t>(narrow)].title; }
std::string_view help(RunNarrow narrow) { return runNarrowWords[static_cast<std::size_t>(narrow)].help; }

RunNarrow next(RunNarrow narrow) {
    // Wraps around, so the last narrowing is followed by the first.
    return allRunNarrows[(static_cast<std::size_t>(narrow) + 1) % allRunNarrows.size()];
}

bool matches(RunNarrow narrow, const std::optional<LogRun::Status>& status) {
    switch (narrow) {
    case RunNarrow::any: return true;
    // A live run waiting on the person matches both ready and inTollgrave, while notStarted is the
    // exact complement of inTollgrave.
    case RunNarrow::ready: return status && LogRun::needsYou(status->stage);
    case RunNarrow::inTollgrave: return status && !ended(status->stage);
    case RunNarrow::notStarted: return !status || ended(status->stage);
    }
    return true;
}

std::string_view title(Age age) { return ageWords[static_cast<std::size_t>(age)].title; }
std::string_view chip(Age age) { return ageWords[static_cast<std::size_t>(age)].chip; }
std::string_view phrase(Age age) { return ageWords[static_cast<std::size_t>(age)].phrase; }

bool matches(Age age, Date date, Date now) {
    switch (age) {
    // Older is strict and newer is inclusive, so a log filed exactly a week ago counts as newer
    // than a week.
    case Age::olderThanWeek: return date < now - week;
    case Age::olderThanMonth: return date < now - month;
    case Age::newerThanWeek: return date >= now - week;
    }
    return true;
}

std::vector<Pennoak::Item> all(const Pennoak::Board& board) {
    std::vector<Pennoak::Item> items;
    // Column order, then item order; an id on the board twice appears twice.
    for (const auto& column : board.columns) items.insert(items.end(), column.items.begin(), column.items.end());
    return items;
}

std::vector<Pennoak::Item> openLogs(const Pennoak::Board& board) {
    std::vector<Pennoak::Item> open;
    for (const auto& item : all(board))
        if (!item.isEpic() && item.status != Pennoak::Status::done && !isPending(item)) open.push_back(item);
    return open;
}

std::map<std::string, std::int64_t> places(const Pennoak::Board& board) {
    std::map<std::string, std::int64_t> placed;
    std::int64_t at = 0;
    for (const auto& column : board.columns)
        for (const auto& item : column.items) placed.emplace(item.id, at++);
    return placed;
}

std::vector<Pennoak::Person> people(const Pennoak::Board& board) {
    std::vector<Pennoak::Person> found;
    std::set<std::string> seen;
    auto add = [&](const Pennoak::Person& person) {
        if (seen.insert(person.id).second) found.push_back(person);
    };
    // Members come first, so when an id is both a member and an assignee the member record wins.
    for (const auto& member : board.members) add(member);
    for (const auto& column : board.columns)
        for (const auto& item : column.items)
            for (const auto& assignee : item.assignees) add(assignee);
    return found;
}

std::optional<Pennoak::Item> epic(std::int64_t number, const Pennoak::Board& board) {
    for (const auto& column : board.columns)
        for (const auto& item : column.items)
            if (item.isEpic() && item.number == number) return item;
    return std::nullopt;
}

bool isPending(const Pennoak::Item& item) { return item.id.starts_with(Pennoak::Item::pendingPrefix); }
bool canStart(const Pennoak::Item& item) { return item.status != Pennoak::Status::done && !isPending(item); }

bool isAssignedTo(const Pennoak::Item& item, const std::optional<std::string>& person) {
    // False whenever person is absent, whatever the assignees.
    return person && std::any_of(item.assignees.begin(), item.assignees.end(),
                                 [&](const Pennoak::Person& assignee) { return assignee.id == *person; });
}

int priorityRank(Pennoak::Priority priority) {
    switch (priority) {
    case Pennoak::Priority::low: return 0;
    case Pennoak::Priority::high: return 2;
    case Pennoak::Priority::urgent: return 3;
    // Any other value ranks 1 with medium, so an unknown priority passes a medium floor but not a
    // high one.
    default: return 1;  // medium, and unknown counts as medium
    }
}

Filter Filter::fromStored(const Stored& stored, std::optional<std::string> me, std::optional<std::string> myName,
                          std::string query) {
    Filter filter;
    filter.who = stored.who;
    filter.me = std::move(me);
    filter.query = std::move(query);
    filter.epic = stored.epic;
    filter.sort = stored.sort;
    filter.creator = stored.creator;
    // The stored list becomes a set, which drops duplicates and sorts the labels.
    filter.labels = {stored.labels.begin(), stored.labels.end()};
    filter.priority = stored.priority;
    filter.age = stored.age;
    filter.myName = std::move(myName);
    return filter;
}

Stored Filter::stored() const {
    std::optional<int> storedEpic;
    // An epic number beyond what the settings hold cannot name an epic the person chose; it is not kept.
    if (epic && *epic >= INT_MIN && *epic <= INT_MAX) storedEpic = static_cast<int>(*epic);
    // run is not stored, and neither are me, myName or the query.
    return Stored{who, storedEpic, sort, creator, {labels.begin(), labels.end()}, priority, age};
}

Filter Filter::on(const Pennoak::Board& board) const {
    Filter fitted = *this;
    using Kind = Who::Kind;
    // A member who is the person becomes mine; a member no longer among the board's people is
    // reset to the default who.
    if (fitted.who.kind == Kind::member) {
        auto everyone = people(board);
        if (me && *me == fitted.who.member) {
            fitted.who = {Kind::mine, {}};
        } else if (std::none_of(everyone.begin(), everyone.end(),
                                [&](const Pennoak::Person& person) { return person.id == fitted.who.member; })) {
            fitted.who = {};
        }
    }
    // assignedRecently needs both the person and an offered assignments list; without either it is
    // dropped.
    if (fitted.who.kind == Kind::assignedRecently && (!me || !assignments.offered)) fitted.who = {};
    if (fitted.who.kind == Kind::mine && !me) fitted.who = {};
    // An epic number the board lacks is dropped, so it cannot empty the list.
    if (fitted.epic && !LogListing::epic(*fitted.epic, board)) fitted.epic.reset();
    if (!runs.offered) fitted.run = RunNarrow::any;
    if (!fitted.labels.empty()) {
        std::set<std::string> known;
        // The known labels are the board's label list plus any label an item carries; a chosen
        // label outside both is dropped.
        for (const auto& label : board.labels) known.insert(label.name);
        for (const auto& column : board.columns)
            for (const auto& item : column.items) known.insert(item.labels.begin(), item.labels.end());
        std::set<std::string> kept;
        for (const auto& label : fitted.labels)
            if (known.contains(label)) kept.insert(label);
        fitted.labels = std::move(kept);
    }
    if (fitted.creator) {
        bool filed = false;
        for (const auto& column : board.columns)
            for (const auto& item : column.items) filed = filed || item.createdBy == fitted.creator;
        if (!filed) fitted.creator.reset();
    }
    // low is the lowest rank, so as a floor it keeps everything and is dropped as no narrowing.
    if (fitted.priority == Pennoak::Priority::low) fitted.priority.reset();
    return fitted;
}

std::string Filter::normalisedQuery() const { return Text::lowercased(Text::trimmedSpaces(query)); }

bool Filter::matches(const Pennoak::Item& item) const {
    // Pending placeholders pass every narrowing, so they show under any filter; the counts leave
    // them out through openLogs.
    if (isPending(item)) return true;
    if (!matchesText(item)) return false;
    if (epic && item.epic != epic) return false;
    return isNarrowedTo(item, true);
}

bool Filter::matchesText(const Pennoak::Item& item) const {
    // The query is trimmed and lowercased once, and each field is lowercased before the canonical
    // containment check.
    auto wanted = normalisedQuery();
    if (wanted.empty()) return true;
    auto holds = [&](const std::string& text) { return Text::containsCanonically(Text::lowercased(text), wanted); };
    return holds(item.title) || holds(item.ref) || std::any_of(item.labels.begin(), item.labels.end(), holds);
}

bool Filter::isNarrowedTo(const Pennoak::Item& item, bool withRun) const {
    using Kind = Who::Kind;
    switch (who.kind) {
    case Kind::anyone: break;
    case Kind::mine:
        // mine and assignedRecently narrow only when me is set; without it they keep everything.
        if (me && !isAssignedTo(item, me)) return false;
        break;
    case Kind::unclaimed:
        if (!item.assignees.empty()) return false;
        break;
    case Kind::member:
        if (!isAssignedTo(item, who.member)) return false;
        break;
    case Kind::assignedRecently:
        if (me && (!isAssignedTo(item, me) || !assignments.recent.contains(item.number))) return false;
        break;
    }
    if (creator && item.createdBy != creator) return false;
    // A log passes if it carries any one chosen label.
    if (!labels.empty() &&
        std::none_of(item.labels.begin(), item.labels.end(), [&](const auto& label) { return labels.contains(label); }))
        return false;
    if (priority && priorityRank(item.priority) < priorityRank(*priority)) return false;
    // Uses the filter's clock, so the same filter can match differently as time passes.
    if (age && !LogListing::matches(*age, item.createdAt, clock.now())) return false;
    // withRun lets callers skip the run narrowing while keeping the rest.
    if (withRun && run != RunNarrow::any && !LogListing::matches(run, runs.status(item))) return false;
    return true;
}

bool Filter::narrowsPeople() const {
    using Kind = Who::Kind;
    if (who.kind == Kind::anyone) return false;
    // unclaimed and member always narrow; mine and assignedRecently narrow only with me.
    return !((who.kind == Kind::mine || who.kind == Kind::assignedRecently) && !me);
}

// chipCount runs here on the unfitted filter.
bool Filter::isActive() const { return narrowsPeople() || !normalisedQuery().empty() || epic || chipCount() > 0; }

}
