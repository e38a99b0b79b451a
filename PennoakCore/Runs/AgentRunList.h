#pragma once
// The review screen's run list: the group each run falls into (ended runs move to the archive a
// day after they end), the query the person edits (search, label, owner, sort, archive kind),
// the list in groups and by day, the filter's label and people choices, and the active run that
// builds a log. Pure: the current time and the calendar are arguments; nothing fails. Orders are
// stable, so runs that compare equal keep the order they were given in.
//
// Labels and people are ordered by one ICU collator in the fixed locale "en_GB" at secondary
// strength (letter case ignored, accents not); day titles are worded in "en_GB" too.
#include "PennoakCore/Models/Item.h"
#include "PennoakCore/Runs/RunSummary.h"
#include "Platform/EnumWords.h"
#include "Platform/Iso8601.h"

#include <unicode/uversion.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

namespace AgentRunReview {

// The list groups in their order on screen.
enum class Group { awaitingYou, inFlight, approved, done, failed, archive };
inline constexpr std::array<Group, 6> allGroups{Group::awaitingYou, Group::inFlight, Group::approved,
                                                Group::done,        Group::failed,   Group::archive};
// How long an ended run stays in `done` or `failed`.
inline constexpr std::chrono::seconds archiveAfter{86'400};

}

template <>
struct EnumWords<AgentRunReview::Group> {
    using Group = AgentRunReview::Group;
    static constexpr std::pair<Group, std::string_view> cases[] = {
        {Group::awaitingYou, "awaitingYou"}, {Group::inFlight, "inFlight"},
        {Group::approved, "approved"},       {Group::done, "done"},
        {Group::failed, "failed"},           {Group::archive, "archive"},
    };
};

namespace AgentRunReview {

std::string_view title(Group);  // "Awaiting you", "With the agent", ...
// The group of `run` at `now`.
Group group(const Pennoak::RunSummary& run, Date now);

struct ListQuery {
    // Whose runs: a given person's (the name only shown), anyone's, or the signed-in person's.
    struct Owner {
        enum class Kind { person, anyone, me };
        Kind kind = Kind::anyone;
        std::string id;    // a person's only
        std::string name;  // a person's only

        static Owner person(std::string id, std::string name) { return {Kind::person, std::move(id), std::move(name)}; }
        static Owner anyone() { return {}; }
        static Owner me() { return {Kind::me, {}, {}}; }
        bool operator==(const Owner&) const = default;
    };
    enum class Sort { recent, oldest, cost };
    enum class ArchiveKind { all, merged, failed, cancelled };

    ListQuery(std::string search = {}, std::optional<std::string> label = std::nullopt, Owner owner = Owner::anyone(),
              Sort sort = Sort::recent, ArchiveKind archiveKind = ArchiveKind::all)
        : search(std::move(search)), label(std::move(label)), owner(std::move(owner)), sort(sort),
          archiveKind(archiveKind) {}

    std::string search;
    std::optional<std::string> label;
    Owner owner;
    Sort sort;
    ArchiveKind archiveKind;

    // The search (spaces and tabs trimmed) is not empty, a label is set, or the owner is not anyone.
    bool isFiltering() const;
    bool operator==(const ListQuery&) const = default;
};
inline constexpr std::array<ListQuery::Sort, 3> allSorts{ListQuery::Sort::recent, ListQuery::Sort::oldest,
                                                         ListQuery::Sort::cost};
inline constexpr std::array<ListQuery::ArchiveKind, 4> allArchiveKinds{
    ListQuery::ArchiveKind::all, ListQuery::ArchiveKind::merged, ListQuery::ArchiveKind::failed,
    ListQuery::ArchiveKind::cancelled};

}

template <>
struct EnumWords<AgentRunReview::ListQuery::Sort> {
    using Sort = AgentRunReview::ListQuery::Sort;
    static constexpr std::pair<Sort, std::string_view> cases[] = {
        {Sort::recent, "recent"}, {Sort::oldest, "oldest"}, {Sort::cost, "cost"}};
};

template <>
struct EnumWords<AgentRunReview::ListQuery::ArchiveKind> {
    using ArchiveKind = AgentRunReview::ListQuery::ArchiveKind;
    static constexpr std::pair<ArchiveKind, std::string_view> cases[] = {{ArchiveKind::all, "all"},
                                                                         {ArchiveKind::merged, "merged"},
                                                                         {ArchiveKind::failed, "failed"},
                                                                         {ArchiveKind::cancelled, "cancelled"}};
};

namespace AgentRunReview {

std::string_view title(ListQuery::Sort);         // "Newest", "Oldest", "Cost"
std::string_view title(ListQuery::ArchiveKind);  // "All", "Merged", "Failed", "Cancelled"

// The person escalated the run, is among its assignees or reviews it (ids compared exactly).
bool involves(const Pennoak::RunSummary& run, std::string_view personId);
// Every white-space separated word of `search` occurs, ignoring case, within one of the run's
// texts: its log's key and title, its board's name and slug, its labels, its group's members' keys
// and titles and its epic's key and title.
bool matches(const Pennoak::RunSummary& run, std::string_view search);
// The search, the label and the owner all hold; `me` is the signed-in person's id, without which
// the owner `me` lets no run through.
bool matches(const Pennoak::RunSummary& run, const ListQuery& query, const std::optional<std::string>& me);

struct GroupRuns {
    Group group = Group::awaitingYou;
    std::vector<Pennoak::RunSummary> runs;
    bool operator==(const GroupRuns&) const = default;
};
// The runs that match, in their groups' order, each group sorted by the query and left out when
// empty. Under `recent` the runs awaiting the person keep the service's order.
std::vector<GroupRuns> groups(const std::vector<Pennoak::RunSummary>& runs, const ListQuery& query,
                              const std::optional<std::string>& me, Date now);

struct DayRuns {
    Date day;  // the first moment of the day, in the calendar
    std::vector<Pennoak::RunSummary> runs;
    bool operator==(const DayRuns&) const = default;
};
// The runs by the day they ended (or last changed, while active), days in the order of their first
// run and runs in the given order.
std::vector<DayRuns> byDay(const std::vector<Pennoak::RunSummary>& runs, const icu::Calendar& calendar);
// "Today", "Yesterday", else the day as "Thu 3 Sept" in the calendar's time zone.
std::string dayTitle(Date day, Date now, const icu::Calendar& calendar);

// Every label once, in collation order.
std::vector<std::string> labels(const std::vector<Pennoak::RunSummary>& runs);
// Everyone who escalated, is assigned to or reviews a run, once per id, in collation order of their
// names; an assignee's or reviewer's name wins over the escalation's, the last one seen over earlier.
std::vector<Pennoak::Person> people(const std::vector<Pennoak::RunSummary>& runs);
// The runs awaiting review.
std::int64_t awaitingCount(const std::vector<Pennoak::RunSummary>& runs);
// The first active run on board `board` that builds log `number`: as its own log, a group member
// or the group's epic.
std::optional<Pennoak::RunSummary> activeRun(const std::vector<Pennoak::RunSummary>& runs, std::string_view board,
                                             std::int64_t number);

}
