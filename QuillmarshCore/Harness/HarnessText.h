#pragma once
// Every sentence and label of the harness view that the model layer builds: the fixed texts of
// the empty, loading, failure and offline states, and the formatters of counts, blanks, the core
// budget, read times, a stop's summary line, an entry's one-line preview and the spoken description
// of the loop. Numbers are grouped as en_US writes them and dates are en_GB's "d MMM, HH:mm",
// whatever the person's locale; the time and the calendar (for its zone) are arguments.
#include "Platform/Iso8601.h"
#include "QuillmarshCore/Harness/BoardHarness.h"

#include <unicode/calendar.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace HarnessText {

inline constexpr std::string_view title = "Build a custom harness";
inline constexpr std::string_view emptyBody =
    "A harness is the rules, skills and guiding docs every agent session on this board starts with: what the "
    "product is, how the code is built, how it should look, what review checks. An agent reads this repo and "
    "drafts a starter for each stage. It fills what it can and marks the rest as blanks for you.";
inline constexpr std::string_view emptyAside = "Have a CLAUDE.md? The agent offers to sort it in.";
inline constexpr std::string_view noRepo = "Link a repository first. The agent drafts your harness from its code.";
inline constexpr std::string_view noBoard =
    "This project isn't linked to a board. A harness belongs to a board, so every repo on it shares one.";
inline constexpr std::string_view loading = "Reading the harness…";
inline constexpr std::string_view nothingYet = "Nothing yet";
inline constexpr std::string_view coreName = "Core: every session";
inline constexpr std::string_view failedNoCopy = "Couldn't read the harness. Pennoak returned an error.";
inline constexpr std::string_view unreachableNoCopy = "Couldn't reach Pennoak to read the harness.";
inline constexpr std::string_view notFound = "Pennoak doesn't know this board, or you're no longer a member of it.";
inline constexpr std::string_view changesNeedPennoak = "Changes need Pennoak";
inline constexpr std::string_view personalUnreachable = "Couldn't reach Pennoak to find your Personal board.";
inline constexpr std::string_view noPersonalBoard =
    "Pennoak has no Personal board for you, so there is no harness to show here.";

// What to show when the project uses the person's Personal board but no board is known yet.
struct PersonalWithoutBoard {
    struct Failed {
        std::string sentence;
        bool operator==(const Failed&) const = default;
    };
    struct SignedOut {
        bool operator==(const SignedOut&) const = default;
    };
    struct Loading {
        bool operator==(const Loading&) const = default;
    };
    std::variant<Failed, SignedOut, Loading> value;
    bool operator==(const PersonalWithoutBoard&) const = default;
};

// "1 rule", "2 rules"; with `many`, that form for every count but 1.
std::string plural(std::int64_t count, std::string_view word, std::optional<std::string_view> many = std::nullopt);
// "2 rules · 1 doc"; "Nothing yet" when there are none (blanks are never shown here).
std::string counts(const HarnessCounts& counts);
std::string toFill(std::int64_t count);
std::string blanks(std::int64_t count);
// "6,200/8,000".
std::string budget(std::int64_t used, std::int64_t of);
std::string overBudget(std::int64_t excess);
std::string building(std::string_view name);
// "4 Mar, 05:06" in the calendar's zone.
std::string date(Date date, const icu::Calendar& calendar);
std::string readAgo(Date read, Date now, const icu::Calendar& calendar);
std::string offline(Date copy, const icu::Calendar& calendar);
std::string refused(Date copy, const icu::Calendar& calendar);
// The summary line under a stop.
std::string runsWith(std::string_view stop, const BoardHarness& harness);
// The first line of a body worth showing, without Markdown marks or blanks, at most 140 characters.
std::string firstLine(const std::optional<std::string>& body);
std::string accessibility(const BoardHarness& harness, const std::optional<std::string>& stop);
PersonalWithoutBoard personalWithoutBoard(bool signedIn, bool meRead, bool unreachable);

}
