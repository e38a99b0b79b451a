#pragma once
// Board activity weighed against tracked time: the interval arithmetic every time measure here
// shares, one mention per log touched in a set of sessions, and suggested time entries for the
// activity nobody has tracked yet, per project and calendar day.
//
// Intervals are closed: two that only touch meet (clipping gives a piece of length zero), but
// touching never counts as overlapping. Everything is a pure function of its arguments, the
// calendar and the current time included; nothing fails.
#include "PennoakCore/Models/Schedule.h"
#include "PennoakCore/Time/Attribution.h"
#include "PennoakCore/Time/Project.h"
#include "PennoakCore/Time/TimeEntry.h"
#include "Platform/Calendar.h"
#include "Platform/DateInterval.h"
#include "Platform/Decimal.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace LogSuggestions {

// The intervals joined into disjoint ones: those of length zero dropped, the rest sorted by start
// and every two that overlap or touch made one. The result is ascending and any two of its
// intervals are separated by a gap, so their lengths add up without counting a moment twice.
// (The rule's name is `union`, which C++ keeps for itself.)
std::vector<DateInterval> unionOf(const std::vector<DateInterval>& intervals);

// What the cuts leave of the pieces: each piece in input order, cut by every cut that overlaps it,
// its fragments from left to right. A cut that only touches a piece leaves it whole; a cut of
// length zero inside a piece splits it into two fragments that touch. Pieces are neither joined nor
// sorted, and one that no cut overlaps passes unchanged, one of length zero included.
std::vector<DateInterval> subtract(const std::vector<DateInterval>& pieces, const std::vector<DateInterval>& cuts);

// The part of `interval` inside `range`, both ends included: one that only touches the range gives
// a piece of length zero, one outside it gives nothing.
std::optional<DateInterval> clipped(const DateInterval& interval, const DateInterval& range);

// The summed lengths, in seconds.
double seconds(const std::vector<DateInterval>& intervals);

// From an entry's start to its end, or to `now` while it runs; an end before the start counts as
// the start.
DateInterval span(const TimeEntry& entry, Date now);

// One log touched in a set of sessions.
struct Mention {
    std::string board;  // the slug
    std::int64_t number = 0;
    std::string ref;    // as the earliest session naming the log gave it
    std::string title;  // likewise
    Schedule::Action action = Schedule::Action::updated;  // the strongest seen
    bool agent = false;  // every session touching the log was an agent's

    // "closed KEP-12", with " (agent)" when only agents touched it.
    std::string phrase() const;
    LogLink link() const;
    bool operator==(const Mention&) const = default;
};

// One mention per log (board slug and number), read by session start: strongest actions first,
// logs of equal action in the order first seen. A session given twice counts once.
std::vector<Mention> mentions(const std::vector<Schedule::Session>& sessions);
std::vector<Mention> mentions(const std::vector<const Schedule::Session*>& sessions);

// The phrases of the first four mentions and, for more, "+<n> more", joined by ", ".
std::string summary(const std::vector<Mention>& mentions);

inline constexpr std::string_view notePrefix = "From logs \u00B7 ";
inline constexpr std::string_view tollgravePrefix = "Tollgrave \u00B7 ";
// The least untracked seconds a project's day must hold to be suggested.
inline constexpr double minimum = 300;

// Time that may be suggested, with the sessions that tell what happened in it (possibly none).
struct Evidence {
    DateInterval interval;
    std::vector<Schedule::Session> sessions;
    bool operator==(const Evidence&) const = default;
};

// One suggested booking for one project on one calendar day.
struct Suggestion {
    std::string projectId;
    Date day;                           // the start of the day in the calendar that built it
    std::vector<DateInterval> pieces;   // untracked, ascending, apart, each a minute or more
    std::vector<Mention> mentions;      // the logs touched in the sessions behind the pieces
    double agentSeconds = 0;            // of the pieces, worked by agents alone
    double trackedSeconds = 0;          // the person's own time already tracked for the project that day
    double daysBefore = 0, daysAfter = 0;  // billable days without and with the pieces
    Decimal amountBefore, amountAfter;

    double seconds() const;
    // "<project id upper case>|<whole seconds from 1970 to the day>".
    std::string id() const;
    // "<id>|<whole minutes>": a suggestion dismissed stays dismissed until its minutes change.
    std::string dismissKey() const;
    std::string summary() const { return LogSuggestions::summary(mentions); }
    bool agentOnly() const;

    // "Garden app · Tue · 1:31 from logs: closed KEP-12, noted KEP-7", the weekday in the calendar's
    // zone.
    std::string headline(std::string_view projectName, const Calendar& calendar) const;
    // One new entry per piece, noted with the prefix of `kind` and the summary, linked to the first
    // log of the strongest action.
    std::vector<TimeEntry> entries(EntryKind kind) const;
    bool operator==(const Suggestion&) const = default;
};

// Every suggestion of every project not archived, by day and then by the project's place in
// `projects`. The evidence: each session counted from logs, and each billable block that got
// sessions (its whole planned time) together with each of those sessions. `entries` are the
// person's (of either kind), `tollgrave` the unattended runs' kept apart.
std::vector<Suggestion> suggest(const Attribution::Result& attribution, const std::vector<Attribution::PlannedBlock>& planned,
                                const std::vector<Project>& projects, const std::vector<TimeEntry>& entries,
                                const std::vector<TimeEntry>& tollgrave, const Calendar& calendar, Date now);

// The suggestion for one session of the project, if it makes one (of a session across midnight,
// one of its days).
std::optional<Suggestion> suggestion(const Schedule::Session& session, const Project& project,
                                     const std::vector<TimeEntry>& entries, const std::vector<TimeEntry>& tollgrave,
                                     const Calendar& calendar, Date now);

// The project's suggestions from its evidence, at most one per calendar day, in no fixed order:
// the evidence up to `now`, split at the calendar's day starts, less every entry of the project (a
// running one up to `now`), pieces under a minute dropped, days under `minimum` left out.
std::vector<Suggestion> build(const Project& project, const std::vector<Evidence>& evidence,
                              const std::vector<TimeEntry>& entries, const std::vector<TimeEntry>& tollgrave,
                              const Calendar& calendar, Date now);

// One new entry per piece, in their order: a fresh id, the piece's start and end, no activity and
// no change stamp.
std::vector<TimeEntry> newEntries(const std::vector<DateInterval>& pieces, const std::string& projectId,
                                  const std::string& note, const std::optional<LogLink>& log, EntryKind kind);

// Whether the entry's note begins with `notePrefix`.
bool isFromLogs(const TimeEntry& entry);
// The entry as the person's own time: a note that begins with `tollgravePrefix` begins with
// `notePrefix` instead; every other field kept.
TimeEntry countedAsMine(const TimeEntry& entry);

}
