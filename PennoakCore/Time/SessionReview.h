#pragma once
// The review of one tracked entry: how far its start and end may move before they run into the
// neighbouring entries, where a proposed start and end land on the five-minute grid inside those
// bounds, and which logs the schedule's sessions show worked on inside its time.
//
// Pure functions; the current time and every list are arguments, and nothing fails. Intervals are
// closed: a session that only touches the entry's time takes part.
#include "PennoakCore/Models/Schedule.h"
#include "PennoakCore/Time/TimeEntry.h"
#include "Platform/DateInterval.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace SessionReview {

inline constexpr std::chrono::seconds step{300};       // the grid of `snap` and `adjusted`
inline constexpr std::chrono::seconds minimum{60};     // the shortest interval `adjusted` gives
inline constexpr std::chrono::seconds reach{43'200};   // how far back bounds go without an earlier neighbour

// One log worked on inside the reviewed interval.
struct LogWork {
    Schedule::BoardLite board;
    std::int64_t number = 0;
    std::string ref;    // as the first session naming the log gave it
    std::string title;  // likewise
    std::vector<std::string> actions;  // the words reported, in first-seen order
    bool agent = false;                // every session naming the log was an agent's
    Date first;                        // when work on it first shows inside the interval

    // "<board slug>#<number>".
    std::string id() const;
    // The strongest of its actions; `updated` without any.
    Schedule::Action headline() const;
    bool operator==(const LogWork&) const = default;
};

// The earliest start and latest end the entry may be given: from the latest end of a neighbour
// that ends by its start (a second's overlap forgiven), else `reach` before it, to the earliest
// start of a neighbour that starts at its end (likewise) but not past now, else now. Neighbours
// are every entry of `among` with another id; a running one ends now. The entry's own time always
// lies inside.
DateInterval bounds(const TimeEntry& entry, const std::vector<TimeEntry>& among, Date now);

// The proposal snapped to the grid, then clamped into the bounds, then stretched to `minimum` (back
// from the end when the bounds allow, else on from the start, even past the bounds).
DateInterval adjusted(Date start, Date end, const DateInterval& bounds);

// The instant on the grid nearest to `date`, halves away from the 2001 reference instant.
Date snap(Date date);

// One row per log the sessions meeting `interval` name: by when work on it first shows, then by
// its reference in string order.
std::vector<LogWork> work(const DateInterval& interval, const std::vector<Schedule::Session>& sessions);

}
