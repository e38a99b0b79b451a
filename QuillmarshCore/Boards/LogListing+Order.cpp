/*
 * Orders and groups a board's logs and epics for the list under each sort. `logs` and `epics` fit
 * the filter to the board and keep the matching items. They pass them to `ordered` or
 * `orderedEpics`, which build one key per item and stable-sort by it, and then cut the result into
 * groups by section or status. The What's next sections rest on `needsYouPlace` and `section`,
 * which read the filter's waiting map, new assignments, run states and the signed-in person. A
 * log's section is worked out once per log per call, while an epic's section scans the whole board
 * for its children.
 */
#include "QuillmarshCore/Boards/LogListing+Order.h"

#include <algorithm>
#include <functional>
#include <span>
#include <tuple>

namespace LogListing {

namespace {

using Pennoak::Status;

// The fixed words and grouping of one sort, looked up by `wordsOf`.
struct SortWords {
    std::string_view title, shortTitle;
    std::optional<std::string_view> explanation;
    Grouping grouping;
};
const SortWords& wordsOf(Sort sort) {
    // Indexed by the sort's underlying value, so these rows must stay in the same order as the
    // cases of `Sort`.
    static const std::array<SortWords, 5> words = {{
        {"What's next", "What's next", "Needs you, yours, others', then by priority", Grouping::sections},
        {"Priority", "Priority", "Urgent first, oldest first within each", Grouping::status},
        {"Recently updated", "Updated", std::nullopt, Grouping::flat},
        {"Newest", "Newest", std::nullopt, Grouping::flat},
        {"Board order", "Board order", "As arranged on the board", Grouping::status},
    }};
    return words[static_cast<std::size_t>(sort)];
}

// Indexed by `Section`'s value, one title per case in declaration order.
constexpr std::array<std::string_view, 5> sectionTitles = {"Needs you", "Yours in progress", "In progress", "Next up",
                                                           "Open"};
// One past `Section::open`, so a log with no section ranks after every sectioned one.
constexpr int noSection = 5;

int rankOf(const std::optional<Section>& section) { return section ? static_cast<int>(*section) : noSection; }

// Stands for a missing date; `ordered` maps it to `INT64_MAX` instead of negating its count, which
// puts it after every real date.
constexpr Date distantPast = Date::min();

Date dateIn(const std::map<std::string, Date>& map, const std::string& key) {
    auto found = map.find(key);
    return found == map.end() ? distantPast : found->second;
}

// Orders `items` stably by a key worked out once per item; smaller keys go first.
template <class Key>
std::vector<Pennoak::Item> sortedByKey(std::vector<Pennoak::Item> items,
                                       const std::function<Key(const Pennoak::Item&)>& keyOf) {
    // Each key is paired with its item's index so keys are computed and items moved once. Because
    // the sort is stable and compares keys only, items with equal keys keep their input order.
    std::vector<std::pair<Key, std::size_t>> keys;
    keys.reserve(items.size());
    for (std::size_t at = 0; at < items.size(); ++at) keys.emplace_back(keyOf(items[at]), at);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Pennoak::Item> out;
    out.reserve(items.size());
    for (const auto& [key, at] : keys) out.push_back(std::move(items[at]));
    return out;
}

// Position in `epicOrder`: in progress 0 up to done 4. A status not in it ranks 5, after done.
int statusRank(Status status) {
    auto found = std::find(epicOrder.begin(), epicOrder.end(), status);
    return static_cast<int>(found - epicOrder.begin());
}

// A default filter carrying only run states and sort, so counts built on it ignore every narrowing
// of the live filter.
Filter plainFilter(const LogRuns& runs, Sort sort) {
    Filter filter;
    filter.runs = runs;
    filter.sort = sort;
    return filter;
}

}

std::string_view title(Sort sort) { return wordsOf(sort).title; }
std::string_view shortTitle(Sort sort) { return wordsOf(sort).shortTitle; }
std::optional<std::string_view> explanation(Sort sort) { return wordsOf(sort).explanation; }
Grouping grouping(Sort sort) { return wordsOf(sort).grouping; }

std::string_view title(Section section) { return sectionTitles[static_cast<std::size_t>(section)]; }

// Gives the `status` of a section's group; `Group::id` and `title` still use the section.
Pennoak::Status drawingStatus(Section section) {
    switch (section) {
    case Section::needsYou: return Status::stuck;
    case Section::yours:
    case Section::inProgress: return Status::inProgress;
    default: return Status::backlog;
    }
}

std::vector<Group> groupsByStatus(const std::vector<Pennoak::Item>& logs, std::span<const Pennoak::Status> order,
                                  bool keepEmpty) {
    std::vector<Group> groups;
    // Scans every log once per status, so each group keeps the logs' given order.
    for (auto status : order) {
        Group group{status, {}, std::nullopt};
        for (const auto& log : logs)
            if (log.status == status) group.items.push_back(log);
        if (keepEmpty || !group.items.empty()) groups.push_back(std::move(group));
    }
    return groups;
}

std::string Group::id() const {
    // A section, when set, takes precedence over the status for both id and title.
    if (section) return std::string(::rawValue(*section));
    return std::string(::rawValue(status));
}

std::string Group::title() const {
    if (section) return std::string(LogListing::title(*section));
    return Pennoak::label(status);
}

// Reasons are tried most pressing first, so a stuck log that also waits on the person reports
// `waitingEntry`. Waiting entries are keyed by ref, new assignments by number.
std::optional<NeedsYou> needsYouPlace(const Pennoak::Item& item, const Filter& filter) {
    if (item.status == Status::done) return std::nullopt;
    if (filter.waiting.contains(item.ref)) return NeedsYou::waitingEntry;
    if (filter.assignments.newlyAssigned.contains(item.number)) return NeedsYou::newAssignment;
    if (auto run = filter.runs.status(item); run && LogRun::needsYou(run->stage)) return NeedsYou::runStage;
    if (item.status == Status::stuck) return NeedsYou::stuckStatus;
    return std::nullopt;
}

// Done logs have no section. Needs you is checked before status, so an in-progress log waiting on
// the person lands in needs you, not yours. Any open status other than in progress is next up, and
// `open` is never returned.
std::optional<Section> section(const Pennoak::Item& log, const Filter& filter) {
    if (log.status == Status::done) return std::nullopt;
    if (needsYouPlace(log, filter)) return Section::needsYou;
    if (log.status == Status::inProgress) return isAssignedTo(log, filter.me) ? Section::yours : Section::inProgress;
    return Section::nextUp;
}

int needsYouCount(const Pennoak::Board& board, const std::map<std::string, Date>& waiting, const LogRuns& runs) {
    // The plain filter has no assignments, so new assignments never count here; only waiting
    // entries, run stages and stuck status do.
    auto filter = plainFilter(runs, Sort::whatsNext);
    filter.waiting = waiting;
    int count = 0;
    for (const auto& item : all(board))
        if (!item.isEpic() && !isPending(item) && item.status != Status::done && needsYouPlace(item, filter)) ++count;
    return count;
}

std::vector<Group> whatsNext(const std::vector<Pennoak::Item>& logs, const Filter& filter) {
    // Sections are worked out once per log. Each wanted section then takes the logs in their given
    // order; done logs have no section and drop out.
    std::vector<std::optional<Section>> sections;
    for (const auto& log : logs) sections.push_back(section(log, filter));
    std::vector<Group> groups;
    for (auto wanted : {Section::needsYou, Section::yours, Section::inProgress, Section::nextUp}) {
        Group group{drawingStatus(wanted), {}, wanted};
        for (std::size_t at = 0; at < logs.size(); ++at)
            if (sections[at] == wanted) group.items.push_back(logs[at]);
        if (!group.items.empty()) groups.push_back(std::move(group));
    }
    return groups;
}

std::vector<Pennoak::Item> ordered(std::vector<Pennoak::Item> logs, const Filter& filter,
                                   const std::map<std::string, std::int64_t>& place) {
    // One key per log, compared lexicographically: a strict weak order by construction.
    using Key = std::tuple<bool, int, int, std::int64_t, std::int64_t, std::int64_t>;
    // Logs missing from `place` sort after all placed ones.
    auto placeOf = [&](const Pennoak::Item& log) {
        auto found = place.find(log.id);
        return found == place.end() ? INT64_MAX : found->second;
    };
    // The raw count of the date's duration; only its order matters here.
    auto ms = [](Date date) { return static_cast<std::int64_t>(date.time_since_epoch().count()); };
    std::function<Key(const Pennoak::Item&)> keyOf = [&](const Pennoak::Item& log) -> Key {
        // `false` sorts first, so pending logs lead every sort but board order, where all logs
        // share `true`.
        bool notPending = filter.sort == Sort::boardOrder || !isPending(log);
        // Higher priority first through the negated rank, then oldest created, then board place.
        // For example, urgent gives -3 and low gives 0, so urgent precedes low.
        auto byPriority = [&](int rank) {
            return Key{notPending, rank, -priorityRank(log.priority), ms(log.createdAt), 0, placeOf(log)};
        };
        switch (filter.sort) {
        case Sort::whatsNext: {
            auto found = section(log, filter);
            int rank = rankOf(found);
            if (found != Section::needsYou) return byPriority(rank);
            // `section` returns needs you only when `needsYouPlace` finds a reason, so the
            // optional holds a value here.
            auto reason = *needsYouPlace(log, filter);
            // A new assignment is dated by when it was assigned, every other reason by the waiting
            // map. A run-stage or stuck log with no waiting entry gets `distantPast`.
            Date since = reason == NeedsYou::newAssignment
                             ? [&] {
                                   auto entry = filter.assignments.newlyAssigned.find(log.number);
                                   return entry == filter.assignments.newlyAssigned.end() ? distantPast : entry->second;
                               }()
                             : dateIn(filter.waiting, log.ref);
            // Later dates first; the distant past after every real date.
            auto later = since == distantPast ? INT64_MAX : -ms(since);
            // Within needs you the order is reason in enum order, then latest date, then board
            // place.
            return Key{notPending, rank, static_cast<int>(reason), later, 0, placeOf(log)};
        }
        case Sort::priority: return byPriority(0);
        case Sort::recentlyUpdated: return Key{notPending, 0, 0, -ms(log.updatedAt), 0, placeOf(log)};
        case Sort::newest: return Key{notPending, 0, 0, -ms(log.createdAt), 0, placeOf(log)};
        // Board order ignores pending and uses place alone; unplaced logs tie and keep their input
        // order.
        case Sort::boardOrder: return Key{true, 0, 0, 0, 0, placeOf(log)};
        }
        // Reached only for a value outside the listed sorts.
        return Key{};
    };
    return sortedByKey<Key>(std::move(logs), keyOf);
}

// Stuck or newly assigned epics need the person, as does one with any open child that does. An
// epic that is in progress, or has any open child in progress, is in progress; otherwise it is
// next up. Never `yours` or `open`.
std::optional<Section> section(const Pennoak::Item& epic, const Pennoak::Board& board, const Filter& filter) {
    if (epic.status == Status::done) return std::nullopt;
    if (epic.status == Status::stuck) return Section::needsYou;
    if (filter.assignments.newlyAssigned.contains(epic.number)) return Section::needsYou;
    std::vector<Pennoak::Item> children;
    // Scans the whole board for each epic, which is why `orderedEpics` computes ranks once per
    // epic.
    for (const auto& item : all(board))
        if (!item.isEpic() && item.epic == epic.number && item.status != Status::done) children.push_back(item);
    for (const auto& child : children)
        if (needsYouPlace(child, filter)) return Section::needsYou;
    if (epic.status == Status::inProgress) return Section::inProgress;
    for (const auto& child : children)
        if (child.status == Status::inProgress) return Section::inProgress;
    return Section::nextUp;
}

std::vector<Pennoak::Item> orderedEpics(std::vector<Pennoak::Item> epics, const Pennoak::Board& board,
                                        const Filter& filter) {
    using Key = std::tuple<int, int, std::int64_t, std::int64_t>;
    auto ms = [](Date date) { return static_cast<std::int64_t>(date.time_since_epoch().count()); };
    // Filled only for What's next; other sorts never read it.
    std::map<std::int64_t, int> ranks;
    if (filter.sort == Sort::whatsNext)
        for (const auto& epic : epics) ranks[epic.number] = rankOf(section(epic, board, filter));
    std::function<Key(const Pennoak::Item&)> keyOf = [&](const Pennoak::Item& epic) -> Key {
        switch (filter.sort) {
        case Sort::whatsNext: {
            auto found = ranks.find(epic.number);
            int rank = found == ranks.end() ? noSection : found->second;
            // Equal section, priority and creation fall back to ascending epic number.
            return Key{rank, -priorityRank(epic.priority), ms(epic.createdAt), epic.number};
        }
        case Sort::priority: return Key{0, -priorityRank(epic.priority), ms(epic.createdAt), epic.number};
        case Sort::recentlyUpdated: return Key{0, 0, -ms(epic.updatedAt), epic.number};
        case Sort::newest: return Key{0, 0, -ms(epic.createdAt), epic.number};
        // Board order for epics is status order from `epicOrder`, then number, not board place.
        case Sort::boardOrder: return Key{statusRank(epic.status), 0, 0, epic.number};
        }
        return Key{};
    };
    return sortedByKey<Key>(std::move(epics), keyOf);
}

std::vector<Pennoak::Item> epics(const Pennoak::Board& board, const Filter& filter, bool includingDone) {
    auto fitted = filter.on(board);
    auto items = all(board);
    std::set<std::int64_t> narrowed;
    // Collects the epics of logs that pass every narrowing, run included, so an epic shows when
    // any child passes even if the epic itself would not.
    for (const auto& item : items)
        if (!item.isEpic() && item.epic && fitted.isNarrowedTo(item, true)) narrowed.insert(*item.epic);
    std::vector<Pennoak::Item> shown;
    for (const auto& item : items) {
        // Epics are tested on text and the pinned epic themselves; done ones stay only with
        // `includingDone`.
        if (!item.isEpic() || (!includingDone && item.status == Status::done) || !fitted.matchesText(item)) continue;
        if (fitted.epic && item.number != *fitted.epic) continue;
        // Without a passing child an epic can still show on its own narrowings. It is tested
        // without the run narrowing, so this path applies only when no run narrowing is set.
        if (narrowed.contains(item.number) || (fitted.run == RunNarrow::any && fitted.isNarrowedTo(item, false)))
            shown.push_back(item);
    }
    return orderedEpics(std::move(shown), board, fitted);
}

std::vector<Group> epicGroups(const Pennoak::Board& board, const Filter& filter) {
    auto shown = epics(board, filter, false);
    // Sorts other than What's next give one open group holding every shown epic, or none when
    // empty.
    if (filter.sort != Sort::whatsNext) {
        if (shown.empty()) return {};
        return {Group{Status::backlog, std::move(shown), Section::open}};
    }
    // `epics` fitted its own copy; fitting again gives the same filter, which is used here to
    // place each epic in a section.
    auto fitted = filter.on(board);
    std::vector<Group> groups;
    // No yours section for epics, since the epic `section` never returns it.
    for (auto wanted : {Section::needsYou, Section::inProgress, Section::nextUp}) {
        Group group{drawingStatus(wanted), {}, wanted};
        for (const auto& epic : shown)
            if (section(epic, board, fitted) == wanted) group.items.push_back(epic);
        if (!group.items.empty()) groups.push_back(std::move(group));
    }
    return groups;
}

std::vector<Group> logs(const Pennoak::Board& board, const Filter& filter) {
    auto fitted = filter.on(board);
    std::vector<Pennoak::Item> matching;
    for (const auto& item : all(board))
        if (!item.isEpic() && fitted.matches(item)) matching.push_back(item);
    // Ordered before splitting, so open and done each keep the sort's order.
    auto shown = ordered(std::move(matching), fitted, places(board));
    // Searching is judged on the trimmed, lower-cased text, so a query of only spaces or tabs does
    // not count.
    bool searching = !fitted.normalisedQuery().empty();
    std::vector<Pennoak::Item> open, done;
    for (const auto& log : shown) (log.status == Status::done ? done : open).push_back(log);
    std::vector<Group> groups;
    auto addDone = [&] {
        // Done logs show only while searching, as one last group.
        if (searching && !done.empty()) groups.push_back(Group{Status::done, done, std::nullopt});
    };
    switch (fitted.sort) {
    case Sort::whatsNext:
        groups = whatsNext(open, fitted);
        addDone();
        break;
    case Sort::recentlyUpdated:
    case Sort::newest:
        if (!open.empty()) groups.push_back(Group{Status::backlog, open, Section::open});
        addDone();
        break;
    case Sort::priority:
    case Sort::boardOrder:
        // While searching, the status order includes done, so done logs get their own group.
        // Otherwise `openOrder` leaves them in no group.
        groups = searching ? groupsByStatus(shown, epicOrder, false) : groupsByStatus(shown, openOrder, false);
        break;
    }
    return groups;
}

}
