/*
 * Sorts, groups and filters run summaries for the review list. A run is first checked against the
 * query's search, label and owner, then given a group from its status and end time. It is then
 * ordered within its group, either by a numeric key or, for label and people choices, by collation
 * keys from one ICU collator. Everything is recomputed from the arguments on each call, with no
 * shared state beyond the constant title tables and empty fallback vectors. Day grouping and day
 * titles take the caller's calendar and never change it.
 */
#include "PennoakCore/Runs/AgentRunList.h"

#include "PennoakCore/Models/DueDate.h"
#include "Platform/Text.h"

#include <unicode/calendar.h>
#include <unicode/coll.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>

namespace AgentRunReview {

using Pennoak::RunStatus;
using Pennoak::RunSummary;

namespace {

// The titles the list shows; the words are the enums' `EnumWords` tables.
template <class E>
struct Titled {
    E value;
    std::string_view title;
};

constexpr Titled<Group> groupTitles[] = {
    {Group::awaitingYou, "Awaiting you"},
    {Group::inFlight, "With the agent"},
    {Group::approved, "Approved"},
    {Group::done, "Done"},
    {Group::failed, "Failed"},
    {Group::archive, "Archive"},
};
constexpr Titled<ListQuery::Sort> sortTitles[] = {
    {ListQuery::Sort::recent, "Newest"},
    {ListQuery::Sort::oldest, "Oldest"},
    {ListQuery::Sort::cost, "Cost"},
};
constexpr Titled<ListQuery::ArchiveKind> archiveTitles[] = {
    {ListQuery::ArchiveKind::all, "All"},
    {ListQuery::ArchiveKind::merged, "Merged"},
    {ListQuery::ArchiveKind::failed, "Failed"},
    {ListQuery::ArchiveKind::cancelled, "Cancelled"},
};

template <class E, std::size_t N>
std::string_view titleOf(const Titled<E> (&table)[N], E value) {
    // Looks the value up by a linear search over its table; each enum value has one entry in its
    // table.
    return std::find_if(std::begin(table), std::end(table), [&](const auto& t) { return t.value == value; })->title;
}

// When a run ended, or last changed while it is still active.
Date sortTime(const RunSummary& run) { return run.endedAt().value_or(run.updatedAt); }

// When the list is absent, returns a reference to a function-local static empty vector. Callers
// can then loop or search without checking, and the reference outlives the call.
const std::vector<std::string>& orEmpty(const std::optional<std::vector<std::string>>& list) {
    static const std::vector<std::string> none;
    return list ? *list : none;
}

const std::vector<Pennoak::Person>& orEmpty(const std::optional<std::vector<Pennoak::Person>>& list) {
    static const std::vector<Pennoak::Person> none;
    return list ? *list : none;
}

// Collation keys of the one collator labels and people are ordered by; comparing keys is a
// strict weak order, so the stable sort below is well defined.
class Collation {
public:
    // If creation fails, collator_ stays empty and key() falls back to lower-casing, so callers
    // still get an order without the collator.
    Collation() {
        UErrorCode status = U_ZERO_ERROR;
        collator_.reset(icu::Collator::createInstance(icu::Locale("en_GB"), status));
        if (U_FAILURE(status)) collator_.reset();
        if (collator_) collator_->setStrength(icu::Collator::SECONDARY);
    }

    // Asks for the sort key in a 64-byte buffer first. getSortKey reports the full length it
    // needs, so a longer key leads to one resize and a second call. The bytes are then cut to the
    // reported length, and a negative length gives an empty key.
    std::string key(const std::string& text) const {
        if (!collator_) return Text::lowercased(text);
        const auto unicode = icu::UnicodeString::fromUTF8(text);
        std::string bytes(64, '\0');
        auto length = collator_->getSortKey(unicode, reinterpret_cast<uint8_t*>(bytes.data()), int32_t(bytes.size()));
        if (length > int32_t(bytes.size())) {
            bytes.resize(std::size_t(length));
            length = collator_->getSortKey(unicode, reinterpret_cast<uint8_t*>(bytes.data()), length);
        }
        bytes.resize(std::size_t(std::max(length, 0)));
        return bytes;
    }

private:
    std::unique_ptr<icu::Collator> collator_;
};

// `items` stably sorted by the collation key of each one's text.
template <class T, class TextOf>
std::vector<T> collated(std::vector<T> items, TextOf textOf) {
    // A collator is built on each call, and keys are computed once per item rather than once per
    // comparison.
    const Collation collation;
    std::vector<std::pair<std::string, T>> keyed;
    keyed.reserve(items.size());
    for (auto& item : items) keyed.emplace_back(collation.key(textOf(item)), std::move(item));
    // Equal keys keep their input order. At secondary strength "Bug" and "bug" give equal keys, so
    // whichever came first stays first.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<T> sorted;
    sorted.reserve(keyed.size());
    for (auto& [key, item] : keyed) sorted.push_back(std::move(item));
    return sorted;
}

// The kind all lets every archived run through; each other kind passes only its one status.
bool isArchiveKind(RunStatus status, ListQuery::ArchiveKind kind) {
    switch (kind) {
    case ListQuery::ArchiveKind::all: return true;
    case ListQuery::ArchiveKind::merged: return status == RunStatus::merged;
    case ListQuery::ArchiveKind::failed: return status == RunStatus::failed;
    case ListQuery::ArchiveKind::cancelled: return status == RunStatus::cancelled;
    }
    return false;
}

// `runs` in the query's order for `group`, stable.
void order(std::vector<RunSummary>& runs, Group group, ListQuery::Sort sort) {
    // Runs awaiting you under the recent sort keep the order they were given in.
    if (sort == ListQuery::Sort::recent && group == Group::awaitingYou) return;
    std::vector<std::pair<double, RunSummary>> keyed;
    keyed.reserve(runs.size());
    for (auto& run : runs) {
        double key = 0;
        switch (sort) {
        // Negating the time puts the latest first. Runs at 2000 and 1000 get keys -2000 and -1000,
        // so the 2000 one leads.
        case ListQuery::Sort::recent: key = -double(sortTime(run).time_since_epoch().count()); break;
        case ListQuery::Sort::oldest: key = double(sortTime(run).time_since_epoch().count()); break;
        // Cost is negated so the highest comes first; a run without stats counts as 0.
        case ListQuery::Sort::cost: key = -(run.stats ? run.stats->costUsd : 0.0); break;
        }
        keyed.emplace_back(key, std::move(run));
    }
    // A cost that is not a number sorts as no cost, so the order stays strict and weak.
    for (auto& [key, run] : keyed)
        if (std::isnan(key)) key = 0;
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    runs.clear();
    for (auto& [key, run] : keyed) runs.push_back(std::move(run));
}

std::unique_ptr<icu::Calendar> lenientCopy(const icu::Calendar& calendar) {
    std::unique_ptr<icu::Calendar> copy(calendar.clone());
    copy->setLenient(true);
    return copy;
}

// Passes the Date's tick count straight through as ICU's milliseconds, the same reading dayTitle
// uses when it turns a UDate back into a Date.
UDate toUDate(Date date) { return UDate(date.time_since_epoch().count()); }

}

std::string_view title(Group group) { return titleOf(groupTitles, group); }
std::string_view title(ListQuery::Sort sort) { return titleOf(sortTitles, sort); }
std::string_view title(ListQuery::ArchiveKind kind) { return titleOf(archiveTitles, kind); }

// Queued, building and reviewing runs are in flight whatever their age, and awaiting-review and
// approved runs keep their own groups. Any other status counts as ended. Once endedAt is at least
// archiveAfter before now, the run goes to the archive. For example, a run that ended 25 hours ago
// is archived. One that ended 23 hours ago, or has no end time, stays in failed for a failed
// status or done otherwise.
Group group(const RunSummary& run, Date now) {
    switch (run.status) {
    case RunStatus::queued:
    case RunStatus::building:
    case RunStatus::reviewing: return Group::inFlight;
    case RunStatus::awaitingReview: return Group::awaitingYou;
    case RunStatus::approved: return Group::approved;
    default: break;
    }
    if (auto ended = run.endedAt(); ended && now - *ended >= archiveAfter) return Group::archive;
    return run.status == RunStatus::failed ? Group::failed : Group::done;
}

bool ListQuery::isFiltering() const {
    return !Text::trimmedSpaces(search).empty() || label || owner.kind != Owner::Kind::anyone;
}

// An absent escalatedById equals no id, and absent assignees count as none.
bool involves(const RunSummary& run, std::string_view personId) {
    if (run.escalatedById == personId) return true;
    auto has = [&](const std::vector<Pennoak::Person>& people) {
        return std::any_of(people.begin(), people.end(), [&](const auto& person) { return person.id == personId; });
    };
    return has(orEmpty(run.assignees)) || has(run.reviewers);
}

bool matches(const RunSummary& run, std::string_view search) {
    // Tokens come from the lower-cased search and are found as substrings of the lower-cased run
    // text, so "log" matches "Login". A blank search has no tokens and passes every run.
    const auto tokens = Text::words(Text::lowercased(search));
    if (tokens.empty()) return true;

    // U+0001 between the pieces keeps a word from matching across two of them.
    std::vector<std::string> pieces{run.item.ref, run.item.title, run.board.name, run.board.slug};
    for (const auto& label : orEmpty(run.labels)) pieces.push_back(label);
    if (run.group) {
        for (const auto& member : run.group->items) {
            pieces.push_back(member.ref);
            pieces.push_back(member.title);
        }
        if (run.group->epic) {
            pieces.push_back(run.group->epic->ref);
            pieces.push_back(run.group->epic->title);
        }
    }
    const std::string searched = Text::lowercased(Text::joined(pieces, "\x01"));
    return std::all_of(tokens.begin(), tokens.end(),
                       [&](const std::string& word) { return searched.find(word) != std::string::npos; });
}

bool matches(const RunSummary& run, const ListQuery& query, const std::optional<std::string>& me) {
    if (!matches(run, query.search)) return false;
    // The label must equal one of the run's labels exactly, with no case folding.
    if (query.label && std::ranges::find(orEmpty(run.labels), *query.label) == orEmpty(run.labels).end()) return false;
    switch (query.owner.kind) {
    case ListQuery::Owner::Kind::anyone: return true;
    // With no signed-in id, the owner me rejects every run.
    case ListQuery::Owner::Kind::me: return me && involves(run, *me);
    case ListQuery::Owner::Kind::person: return involves(run, query.owner.id);
    }
    return false;
}

std::vector<GroupRuns> groups(const std::vector<RunSummary>& runs, const ListQuery& query,
                              const std::optional<std::string>& me, Date now) {
    // Each matching run is grouped once against the same now. It is held by a pointer into runs,
    // which stays alive for the whole call.
    std::vector<std::pair<Group, const RunSummary*>> kept;
    for (const auto& run : runs)
        if (matches(run, query, me)) kept.emplace_back(group(run, now), &run);
    std::vector<GroupRuns> out;
    // Walking allGroups fixes the on-screen order. The archive kind filters only the archive
    // group, so a failed run less than a day old still shows under any archive kind.
    for (auto each : allGroups) {
        GroupRuns entry{each, {}};
        for (const auto& [g, run] : kept)
            if (g == each && (each != Group::archive || isArchiveKind(run->status, query.archiveKind)))
                entry.runs.push_back(*run);
        if (entry.runs.empty()) continue;
        order(entry.runs, each, query.sort);
        out.push_back(std::move(entry));
    }
    return out;
}

std::vector<DayRuns> byDay(const std::vector<RunSummary>& runs, const icu::Calendar& calendar) {
    std::vector<DayRuns> days;
    for (const auto& run : runs) {
        // Days are found by linear search and appended on first sight, so they follow the order of
        // their first run, not the calendar.
        const Date day = DueDate::startOfDay(sortTime(run), calendar);
        auto found = std::find_if(days.begin(), days.end(), [&](const DayRuns& entry) { return entry.day == day; });
        if (found == days.end())
            days.push_back({day, {run}});
        else
            found->runs.push_back(run);
    }
    return days;
}

std::string dayTitle(Date day, Date now, const icu::Calendar& calendar) {
    // Compares the starts of days rather than raw times, so any moment of today reads "Today".
    const Date start = DueDate::startOfDay(day, calendar);
    if (start == DueDate::startOfDay(now, calendar)) return "Today";
    // Yesterday is found by stepping a lenient clone back one calendar day from now, which leaves
    // the caller's calendar untouched. Stepping in the calendar rather than subtracting 24 hours
    // keeps the step right across a daylight-saving change.
    auto cal = lenientCopy(calendar);
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(toUDate(now), status);
    cal->add(UCAL_DATE, -1, status);
    const UDate before = cal->getTime(status);
    // Any ICU error along the way skips "Yesterday" and falls through to the formatted date.
    if (U_SUCCESS(status) &&
        start == DueDate::startOfDay(Date{std::chrono::milliseconds{std::int64_t(before)}}, calendar))
        return "Yesterday";

    auto text = DueDate::formatted(day, "EEE d MMM", calendar);
    // An empty formatting result falls back to DueDate::string.
    return text.empty() ? DueDate::string(day, calendar) : text;
}

// Duplicates are dropped by exact comparison, in first-seen order, before collating. Labels that
// differ only in case both stay, the first-seen one first.
std::vector<std::string> labels(const std::vector<RunSummary>& runs) {
    std::vector<std::string> unique;
    for (const auto& run : runs)
        for (const auto& label : orEmpty(run.labels))
            if (std::ranges::find(unique, label) == unique.end()) unique.push_back(label);
    return collated(std::move(unique), [](const std::string& label) -> const std::string& { return label; });
}

std::vector<Pennoak::Person> people(const std::vector<RunSummary>& runs) {
    std::vector<Pennoak::Person> table;
    std::map<std::string, std::size_t> at;
    // The map at sends an id to its slot in table, so each id keeps its first position. With
    // replace set, an assignee or reviewer overwrites the stored person; an escalation only fills
    // an id not yet seen. For example, if run 1 is escalated by id p as "A." and run 2 assigns p
    // as "Ann", the list shows "Ann".
    auto put = [&](const Pennoak::Person& person, bool replace) {
        auto [found, added] = at.try_emplace(person.id, table.size());
        if (added)
            table.push_back(person);
        else if (replace)
            table[found->second] = person;
    };
    for (const auto& run : runs) {
        if (run.escalatedById) put(Pennoak::Person::make(*run.escalatedById, run.escalatedBy), false);
        for (const auto& person : orEmpty(run.assignees)) put(person, true);
        for (const auto& person : run.reviewers) put(person, true);
    }
    // People with equal names keep their first-seen order.
    return collated(std::move(table), [](const Pennoak::Person& person) -> const std::string& { return person.name; });
}

std::int64_t awaitingCount(const std::vector<RunSummary>& runs) {
    return std::ranges::count_if(runs, [](const RunSummary& run) { return run.status == RunStatus::awaitingReview; });
}

// Returns the first match in the given order. The board is matched by exact slug, and inactive
// runs are skipped before log numbers are checked.
std::optional<RunSummary> activeRun(const std::vector<RunSummary>& runs, std::string_view board, std::int64_t number) {
    for (const auto& run : runs) {
        if (run.board.slug != board || !Pennoak::isActive(run.status)) continue;
        const bool builds =
            run.item.number == number ||
            (run.group && (std::ranges::any_of(run.group->items, [&](const auto& m) { return m.number == number; }) ||
                           (run.group->epic && run.group->epic->number == number)));
        if (builds) return run;
    }
    return std::nullopt;
}

}
