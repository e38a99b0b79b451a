#pragma once
// What shows the log list's filter to the person: the entries of the label and filer menus with
// their counts, and why an empty list is empty. The chips and phrases are members of the filter.
#include "QuillmarshCore/Boards/LogListing+Order.h"

namespace LogListing {

// One entry of the label or filer menu: how many open logs the filter keeps with it.
struct Choice {
    std::string name;
    int open = 0;
    const std::string& id() const { return name; }
    bool operator==(const Choice&) const = default;
};

std::vector<Choice> labelChoices(const Pennoak::Board& board, const Filter& filter);
std::vector<Choice> creatorChoices(const Pennoak::Board& board, const Filter& filter);

// Why the list is empty.
struct Emptiness {
    struct NoMatch {
        std::string text;  // the search text trimmed of spaces and tabs, its case kept
        bool operator==(const NoMatch&) const = default;
    };
    struct Hidden {
        std::string title;   // "Nothing open is yours and urgent"
        std::string detail;  // "2 filters are hiding 4 open logs."
        bool operator==(const Hidden&) const = default;
    };
    struct NothingOpen {
        bool operator==(const NothingOpen&) const = default;
    };
    std::variant<NoMatch, Hidden, NothingOpen> why;
    bool operator==(const Emptiness&) const = default;
};

// None while the list shows something.
std::optional<Emptiness> emptiness(const Pennoak::Board& board, const Filter& filter);

}
