#pragma once
// Whether a planned block's time was tracked: the time of it still missing, as suggestions and as
// the person's entries noted "Planned · " with the block's title, and the entries made that way
// found again. The missing time is what the suggestion rules give for the block's own interval:
// cut at now, split at the calendar's midnights, less every entry of the project, gaps under a
// minute and days under five minutes left alone.
//
// Pure functions of their arguments; nothing fails.
#include "PennoakCore/Models/Schedule.h"
#include "PennoakCore/Time/LogSuggestions.h"
#include "PennoakCore/Time/Project.h"
#include "PennoakCore/Time/TimeEntry.h"
#include "Platform/Calendar.h"
#include "Platform/DateInterval.h"

#include <string>
#include <string_view>
#include <vector>

namespace BlockCompletion {

inline constexpr std::string_view notePrefix = "Planned \u00B7 ";

struct State {
    enum class Kind { untracked, upcoming, done, notBilled };
    Kind kind = Kind::upcoming;
    double seconds = 0;  // untracked only: the seconds up to now still to track, above 0

    static State untracked(double seconds) { return {Kind::untracked, seconds}; }
    static State upcoming() { return {Kind::upcoming}; }
    static State done() { return {Kind::done}; }
    static State notBilled() { return {Kind::notBilled}; }
    bool operator==(const State&) const = default;
};

// `notBilled` for a block not billable, `upcoming` until it starts, then `untracked` while `plan`
// holds any piece and `done` when it holds none.
State state(const DateInterval& interval, const Project& project, bool billable, const std::vector<TimeEntry>& entries,
            const Calendar& calendar, Date now);

// The block's untracked time by day, earliest first; none for a block not billable or not begun.
std::vector<LogSuggestions::Suggestion> plan(const DateInterval& interval, const Project& project, bool billable,
                                             const std::vector<TimeEntry>& entries, const Calendar& calendar, Date now);

// One new person entry per piece, of the first suggestion's project, noted "Planned · <title>"
// and " (<refs>)" of the block's logs, linked to its first log.
std::vector<TimeEntry> entries(const std::vector<LogSuggestions::Suggestion>& suggestions, std::string_view title,
                               const std::vector<Schedule::BlockItem>& items);

// The ended entries of the project, noted as made here, that lie within the block, in input order.
std::vector<TimeEntry> made(const DateInterval& interval, const std::string& projectId,
                            const std::vector<TimeEntry>& entries);

// Whether the entry's note begins with `notePrefix` as written.
bool isCompletion(const TimeEntry& entry);

}
