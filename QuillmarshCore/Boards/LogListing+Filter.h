#pragma once
// The live filter of a board's log list: whose logs, a search text, one epic, the logs' state in
// Tollgrave, who filed them, labels, a priority floor and an age band. Before any list, count or
// word is built the filter is fitted to the board (`on`), which drops what the board cannot
// satisfy; each log is then tested with `matches`. A pending log (a placeholder for a log being
// filed) matches every filter.
#include "Platform/Async/WallClock.h"
#include "PennoakCore/Models/Boards.h"
#include "PennoakCore/Models/Item.h"
#include "QuillmarshCore/Boards/LogListing.h"
#include "QuillmarshCore/Boards/LogRuns.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace LogListing {

// Narrowing by a log's Tollgrave run.
enum class RunNarrow { any, ready, inTollgrave, notStarted };
inline constexpr std::array<RunNarrow, 4> allRunNarrows = {RunNarrow::any, RunNarrow::ready, RunNarrow::inTollgrave,
                                                           RunNarrow::notStarted};

}

template <>
struct EnumWords<LogListing::RunNarrow> {
    using RunNarrow = LogListing::RunNarrow;
    static constexpr std::pair<RunNarrow, std::string_view> cases[] = {{RunNarrow::any, "any"},
                                                                       {RunNarrow::ready, "ready"},
                                                                       {RunNarrow::inTollgrave, "inTollgrave"},
                                                                       {RunNarrow::notStarted, "notStarted"}};
};

namespace LogListing {

std::string_view title(RunNarrow);
std::string_view help(RunNarrow);
RunNarrow next(RunNarrow);  // the following case, wrapping to `any`
// `inTollgrave` and `notStarted` split every log in two; `ready` is part of `inTollgrave`.
bool matches(RunNarrow, const std::optional<LogRun::Status>& status);

std::string_view title(Age);   // "Older than 1 week"
std::string_view chip(Age);    // "Older than 1w"
std::string_view phrase(Age);  // "older than a week"
// Whether `date` falls in the band measured back from `now` (a week is 604,800 s, a month 30 days);
// newer and older than a week split every date in two.
bool matches(Age, Date date, Date now);

// The logs assigned to the person, when that tracking is offered.
struct Assignments {
    bool offered = false;
    std::map<std::int64_t, Date> newlyAssigned;  // log number → when it was assigned
    std::set<std::int64_t> recent;               // numbers of logs assigned recently
    bool operator==(const Assignments&) const = default;
};

// One removable narrowing of the filter.
struct Chip {
    struct Kind {
        enum class Case { who, priority, label, age, creator, run };
        Case which = Case::who;
        std::string label;  // for `label` only: the label's name
        bool operator==(const Kind&) const = default;
    };
    Kind kind;
    std::string title;
    std::string help;
    std::string id() const;  // "who", "priority", "label:" + name, "age", "creator", "run"
    bool operator==(const Chip&) const = default;
};

// The wall clock a filter measures ages by: the system's unless set. It takes no part in a
// filter's equality: two filters that narrow alike are equal whatever clock they read.
struct Clock {
    Async::WallClock now = Async::systemWallClock();
    bool operator==(const Clock&) const { return true; }
};

struct Filter {
    Who who;
    std::optional<std::string> me = std::nullopt;  // the signed-in person's id
    std::string query;                             // the search text as typed
    std::optional<std::int64_t> epic = std::nullopt;
    RunNarrow run = RunNarrow::any;
    LogRuns runs{false};
    Sort sort = Sort::whatsNext;
    std::optional<std::string> creator = std::nullopt;
    std::set<std::string> labels;
    std::optional<Pennoak::Priority> priority = std::nullopt;  // the floor
    std::optional<Age> age = std::nullopt;
    std::optional<std::string> myName = std::nullopt;  // the signed-in person's name
    Clock clock;                                       // ages are measured from its time
    std::map<std::string, Date> waiting;               // log ref → since when it waits on the person
    Assignments assignments;

    bool operator==(const Filter&) const = default;

    // The live filter from kept settings: no run narrowing, no run states, the system's clock, nothing waiting
    // and no assignments; the caller sets what it knows of those. Not fitted to any board.
    static Filter fromStored(const Stored& stored, std::optional<std::string> me, std::optional<std::string> myName,
                             std::string query);
    // What of the filter is kept: labels in ascending order; the search text and the run narrowing are not kept.
    Stored stored() const;

    // The filter fitted to `board`; fitting a fitted filter to the same board changes nothing.
    Filter on(const Pennoak::Board& board) const;

    bool matches(const Pennoak::Item& item) const;
    // The search text, trimmed of spaces and tabs and lower-cased, within the title, ref or a label.
    bool matchesText(const Pennoak::Item& item) const;
    // The person, filer, label, priority, age and (when `run`) run narrowings.
    bool isNarrowedTo(const Pennoak::Item& item, bool run) const;

    // The search text trimmed of spaces and tabs (line breaks stay) and lower-cased.
    std::string normalisedQuery() const;
    bool narrowsPeople() const;
    bool isActive() const;

    // Chips, phrases and counts; `chips` and `phrases` fit the filter first, `chipCount` does not.
    std::vector<Chip> chips(const Pennoak::Board& board) const;
    int chipCount() const;
    Filter removing(const Chip::Kind& kind) const;
    Filter withoutChips() const;
    Filter cleared() const;  // also the search text and the epic
    std::vector<std::string> phrases(const Pennoak::Board& board) const;
    // "a, b or c" with `orJoin`; else "a and b", "a, b, and c".
    static std::string list(const std::vector<std::string>& items, bool orJoin);
};

// The board's items, column after column, each column's items in order.
std::vector<Pennoak::Item> all(const Pennoak::Board& board);
// The board's open logs: neither epics, done nor pending, in board order.
std::vector<Pennoak::Item> openLogs(const Pennoak::Board& board);
// Log id → the index of its first appearance in `all`.
std::map<std::string, std::int64_t> places(const Pennoak::Board& board);
// The board's members, then the assignees of its items, each id once at its first place.
std::vector<Pennoak::Person> people(const Pennoak::Board& board);
std::optional<Pennoak::Item> epic(std::int64_t number, const Pennoak::Board& board);
bool isPending(const Pennoak::Item& item);
bool canStart(const Pennoak::Item& item);
bool isAssignedTo(const Pennoak::Item& item, const std::optional<std::string>& person);
int priorityRank(Pennoak::Priority);  // low 0, medium and unknown 1, high 2, urgent 3

}
