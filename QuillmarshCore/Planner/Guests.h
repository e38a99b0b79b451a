#pragma once
// Guests of planner blocks as a person types them: the typed text read into guests and rejected
// entries (`GuestEmail::parse`), one address checked (`GuestEmail::isValid`), the people who were
// guests on earlier blocks (`GuestBook::people`) and the best of them offered while typing
// (`GuestBook::suggestions`). A guest is its address lower-cased. Every guest made or returned
// here has not answered and is not optional. All pure; nothing here fails.
#include "PennoakCore/Models/Schedule.h"

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace GuestEmail {

// Whether `text`, as it is (neither trimmed nor lower-cased), is one address: something, "@",
// something, ".", and a last label of at least two characters, none of them white space, "@", "<",
// ">", "," or ";".
bool isValid(std::string_view text);

struct Parsed {
    std::vector<Schedule::Guest> guests;  // in the order first typed, addresses lower-cased
    std::vector<std::string> rejected;    // as typed, in order, repeats kept
    bool operator==(const Parsed&) const = default;
};

// Entries are cut at ",", ";" and line feeds. An entry holding "<...>" is a name and an address
// (what follows the ">" is read as bare words); any other entry is bare addresses between white
// space. The first guest of an address wins; what is not an address is rejected.
Parsed parse(std::string_view text);

}

namespace GuestBook {

// The distinct guests of `blocks`, the most recently updated block's first (a block without an
// update time counts from its start): each address once, as stored on its first occurrence.
std::vector<Schedule::Guest> people(const std::vector<Schedule::Block>& blocks);

// The guests of `known` (first of each address, none in `excluding`, which holds lower-cased
// addresses) whose name or address starts with the typed query, or whose name has a word that does,
// before those that merely contain it; each group in the order of `known`, at most `limit`.
std::vector<Schedule::Guest> suggestions(std::string_view typed, const std::vector<Schedule::Guest>& known,
                                         const std::set<std::string>& excluding, std::size_t limit);

}
