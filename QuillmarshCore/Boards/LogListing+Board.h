#pragma once
// What the board view shows beside the grouped list: the list of one epic, the open counts, the
// board as its four columns, the tally per person and per Tollgrave narrowing, and the entries of
// the epic picker. Every function fits the filter to the board first and never fails. Pending
// placeholders are shown wherever a filter lists logs but are counted nowhere.
#include "QuillmarshCore/Boards/LogListing+Order.h"

#include <map>

namespace LogListing {

// The board as columns, one group per column status.
struct Columns {
    std::vector<Pennoak::Item> epics;  // the epics that go with the columns, done ones included
    std::vector<Group> statuses;       // Backlog, In progress, Done, Stuck; empty ones kept
    bool hasEpics = false;             // the board has any epic at all, whatever its status
    int shown = 0;                     // logs the filter keeps (a log of unknown status is in no column)
    int total = 0;                     // every log of the board
    bool operator==(const Columns&) const = default;
};

// One entry of the per-person tally: how many open logs the narrowing would show.
struct Tally {
    Who who;
    std::string name;
    int open = 0;
    std::string id() const { return who.word(); }
    bool operator==(const Tally&) const = default;
};

// One entry of an epic picker.
struct EpicChoice {
    std::int64_t number = 0;
    std::string ref;
    std::string title;
    std::int64_t id() const { return number; }
    // "REF · title", the title cut to `max` (at least 1) characters with "…"; the ref alone for an empty title.
    std::string label(std::size_t max) const;
    bool operator==(const EpicChoice&) const = default;
};

// The logs of one epic the filter keeps (whatever epic it names), pending ones left out, grouped
// by status with done last.
std::vector<Group> logs(std::int64_t inEpic, const Pennoak::Board& board, const Filter& filter);

int openCount(const Pennoak::Board& board);
int openCount(const Pennoak::Board& board, const Filter& filter);

Columns columns(const Pennoak::Board& board, const Filter& filter);

// "Everyone", the person's own entry when they are on the board, every other person by count
// (then name, plain string order), "Unclaimed"; the filter's other narrowings stay in force.
std::vector<Tally> tallies(const Pennoak::Board& board, const Filter& filter);

// The open logs each run narrowing would keep, all four always present; counted even where the
// board's runs are not offered.
std::map<RunNarrow, int> runCounts(const Pennoak::Board& board, const Filter& filter);

// The board's open epics in board order, then the epic `keeping` names when it is not among them
// (a finished one, say) and the board has it.
std::vector<EpicChoice> epicChoices(const Pennoak::Board& board, std::optional<std::int64_t> keeping);

}
