/*
 * Suggests untracked, billable time from logged activity. `suggest` and `build` gather each
 * project's evidence as views of intervals with their sessions. `buildShown` splits the evidence
 * into calendar days and removes all of the project's tracked time, counting both the person's
 * entries and the unattended runs. It then drops pieces under a minute and days whose untracked
 * time falls below `minimum`, and prices each remaining day before and after the untracked time is
 * added. `Suggestion` methods name and key a suggestion and turn it into entries. One `Days` cache
 * is shared across all projects in a `suggest` call.
 */
#include "PennoakCore/Time/LogSuggestions.h"

#include "PennoakCore/Models/DueDate.h"
#include "PennoakCore/Time/Billing.h"
#include "Platform/Text.h"
#include "Platform/Uuid.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <span>
#include <unordered_map>

namespace LogSuggestions {

namespace {

// Untracked stretches shorter than this are noise between two entries, not work.
constexpr double shortestPiece = 60;

std::int64_t wholeSeconds(Date date) {
    // `duration_cast` truncates toward zero, so milliseconds are dropped.
    return std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
}

// Pads single digits: 7 becomes "07".
std::string twoDigits(std::int64_t value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// Evidence as views of sessions held elsewhere, so that a month of activity is not copied per item.
struct Shown {
    DateInterval interval;
    std::span<const Schedule::Session> sessions;
};

// The calendar days met so far, each from its start to the next day's, so that the evidence of a
// month asks the calendar once per day rather than once per item.
class Days {
public:
    // Holds the calendar by reference, so a `Days` must not outlive it.
    explicit Days(const Calendar& calendar) : calendar_(calendar) {}

    // The day holding `date`; nothing when the calendar names no day after it, or one that does not
    // move on.
    std::optional<DateInterval> holding(Date date) {
        // `upper_bound` finds the first known day starting after `date`; the day before it holds
        // `date` only when `date` is before that day's end.
        auto after = known_.upper_bound(date);
        if (after != known_.begin() && date < std::prev(after)->second)
            return DateInterval::between(std::prev(after)->first, std::prev(after)->second);
        auto day = calendar_.startOfDay(date);
        auto next = day ? calendar_.adding(Calendar::Unit::day, 1, *day) : std::nullopt;
        // A day is rejected, and not cached, when its next day doesn't lie after `date` or its
        // start lies after `date`.
        if (!next || *next <= date || *day > date) return std::nullopt;
        known_[*day] = *next;
        return DateInterval::between(*day, *next);
    }

private:
    const Calendar& calendar_;
    std::map<Date, Date> known_;  // day start to the next day's
};

// Only entries of the project count: the person's (of either kind) and the unattended runs'.
std::vector<Suggestion> buildShown(const Project& project, const std::vector<Shown>& evidence,
                                   const std::vector<const TimeEntry*>& entries,
                                   const std::vector<const TimeEntry*>& tollgrave, Days& days, Date now) {
    std::vector<DateInterval> tracked, own;
    for (const auto* entry : entries) {
        tracked.push_back(span(*entry, now));
        if (entry->kind != EntryKind::tollgrave) own.push_back(span(*entry, now));
    }
    for (const auto* entry : tollgrave) tracked.push_back(span(*entry, now));
    auto cuts = unionOf(tracked);

    struct DayItem {
        DateInterval interval;
        const Shown* item;
    };
    // Keyed by day start, so the days are visited in time order. Each entry keeps the whole day
    // and the slices of evidence that fall in it.
    std::map<Date, std::pair<DateInterval, std::vector<DayItem>>> byDay;
    for (const auto& item : evidence) {
        Date cursor = item.interval.start;
        // Activity after `now` is never counted.
        Date limit = std::min(item.interval.end(), now);
        while (cursor < limit) {
            auto day = days.holding(cursor);
            if (!day) break;  // the rest of the item is dropped
            Date cut = std::min(day->end(), limit);
            // `try_emplace` keeps the day stored first; later slices of the same day only add
            // items.
            auto& [whole, items] = byDay.try_emplace(day->start, *day, std::vector<DayItem>{}).first->second;
            items.push_back({DateInterval::between(cursor, cut), &item});
            cursor = cut;
        }
    }

    std::vector<Suggestion> out;
    for (const auto& [start, dayItems] : byDay) {
        const auto& [day, items] = dayItems;
        std::vector<DateInterval> active;
        for (const auto& item : items) active.push_back(item.interval);
        std::vector<DateInterval> pieces;
        // The day's active union minus tracked time, keeping pieces of at least 60 seconds. For
        // example, evidence from 9:00 to 10:00 and an entry from 9:30 to 9:59:30 leave 30 minutes,
        // and the last 30 seconds are dropped.
        for (const auto& piece : subtract(unionOf(active), cuts))
            if (piece.seconds() >= shortestPiece) pieces.push_back(piece);
        double untracked = LogSuggestions::seconds(pieces);
        // Days whose untracked total is below `minimum` get no suggestion.
        if (untracked < minimum) continue;

        std::vector<const Schedule::Session*> behind;
        std::vector<DateInterval> personal;
        bool anyAgent = false;
        for (const auto& item : items)
            for (const auto& session : item.item->sessions) {
                auto interval = session.interval();
                // Only sessions overlapping a kept piece are counted as behind the suggestion.
                if (!std::ranges::any_of(pieces, [&](const auto& piece) { return Attribution::overlap(interval, piece) > 0; }))
                    continue;
                behind.push_back(&session);
                if (session.agent)
                    anyAgent = true;
                else
                    personal.push_back(interval);
            }
        personal = unionOf(personal);
        double agentTime = 0;
        // Agent time is piece time not covered by personal sessions. Because `personal` was
        // unioned, no stretch is subtracted twice: a 1800 s piece with 600 s of personal sessions
        // gives 1200.
        for (const auto& piece : pieces) {
            agentTime += piece.seconds();
            for (const auto& interval : personal) agentTime -= Attribution::overlap(piece, interval);
        }
        // The person's own time tracked that day: their entries' share of the day, as billing
        // counts it.
        double trackedToday = 0;
        // Uses `own`, which leaves out the unattended runs, clipped to this day.
        for (const auto& interval : own)
            if (auto share = clipped(interval, day)) trackedToday += share->seconds();

        Suggestion suggestion;
        suggestion.projectId = project.id;
        suggestion.day = day.start;
        suggestion.pieces = std::move(pieces);
        suggestion.mentions = mentions(behind);
        // Agent time is kept only when an agent session lay behind the pieces, and never goes
        // negative.
        suggestion.agentSeconds = anyAgent && agentTime >= 0 ? agentTime : 0;
        suggestion.trackedSeconds = trackedToday;
        suggestion.daysBefore = Billing::billableDays(trackedToday, project);
        // "After" adds the untracked seconds to the same day's tracked time before billing.
        suggestion.daysAfter = Billing::billableDays(trackedToday + untracked, project);
        suggestion.amountBefore = Billing::amount(suggestion.daysBefore, project);
        suggestion.amountAfter = Billing::amount(suggestion.daysAfter, project);
        out.push_back(std::move(suggestion));
    }
    return out;
}

}

double Suggestion::seconds() const { return LogSuggestions::seconds(pieces); }

// The project id is upper-cased and the day start is given in whole seconds, so the id doesn't
// depend on how the project id is cased.
std::string Suggestion::id() const { return Text::uppercased(projectId) + "|" + std::to_string(wholeSeconds(day)); }

std::string Suggestion::dismissKey() const {
    // The key adds the untracked minutes, truncated: 1830 s gives 30. The key changes only when
    // the total crosses a whole minute.
    return id() + "|" + std::to_string(static_cast<std::int64_t>(seconds() / 60));
}

// True only when agent time is positive and covers at least all of the suggestion's seconds.
bool Suggestion::agentOnly() const { return agentSeconds > 0 && !(agentSeconds < seconds()); }

std::string Suggestion::headline(std::string_view projectName, const Calendar& calendar) const {
    // Rounded to whole minutes: 5430 s is 90.5 minutes, rounded to 91 and shown as "1:31".
    auto minutes = std::llround(seconds() / 60);
    std::string out(projectName);
    out += " \u00B7 " + DueDate::formatted(day, "EEE", calendar.icu()) + " \u00B7 ";
    out += std::to_string(minutes / 60) + ":" + twoDigits(minutes % 60) + " from logs";
    if (!mentions.empty()) out += ": " + summary();
    return out;
}

std::vector<TimeEntry> Suggestion::entries(EntryKind kind) const {
    // The note prefix depends on the kind, and the note ends with the mention summary or "log
    // activity".
    std::string note(kind == EntryKind::tollgrave ? tollgravePrefix : notePrefix);
    note += mentions.empty() ? "log activity" : summary();
    std::optional<LogLink> log;
    // Links the first mention with the smallest action, if there are any mentions.
    if (!mentions.empty()) log = std::ranges::min_element(mentions, {}, &Mention::action)->link();
    return newEntries(pieces, projectId, note, log, kind);
}

std::vector<TimeEntry> newEntries(const std::vector<DateInterval>& pieces, const std::string& projectId,
                                  const std::string& note, const std::optional<LogLink>& log, EntryKind kind) {
    std::vector<TimeEntry> out;
    for (const auto& piece : pieces) {
        TimeEntry entry;
        // Each piece becomes its own entry with a fresh id. All of them share the note, the log
        // link and the kind.
        entry.id = Uuid::make();
        entry.projectId = projectId;
        entry.start = piece.start;
        entry.end = piece.end();
        entry.note = note;
        entry.log = log;
        entry.kind = kind;
        out.push_back(std::move(entry));
    }
    return out;
}

std::vector<Suggestion> build(const Project& project, const std::vector<Evidence>& evidence,
                              const std::vector<TimeEntry>& entries, const std::vector<TimeEntry>& tollgrave,
                              const Calendar& calendar, Date now) {
    // `Shown` only views the sessions of `evidence`, so `evidence` must outlive this call.
    std::vector<Shown> shown;
    for (const auto& item : evidence) shown.push_back({item.interval, item.sessions});
    std::vector<const TimeEntry*> own, robots;
    for (const auto& entry : entries)
        if (entry.projectId == project.id) own.push_back(&entry);
    for (const auto& entry : tollgrave)
        if (entry.projectId == project.id) robots.push_back(&entry);
    Days days(calendar);
    return buildShown(project, shown, own, robots, days, now);
}

std::vector<Suggestion> suggest(const Attribution::Result& attribution, const std::vector<Attribution::PlannedBlock>& planned,
                                const std::vector<Project>& projects, const std::vector<TimeEntry>& entries,
                                const std::vector<TimeEntry>& tollgrave, const Calendar& calendar, Date now) {
    std::unordered_map<std::string, std::vector<Shown>> evidence;
    // Each session attributed from logs is shown as its own interval with just that session.
    for (const auto& item : attribution.fromLogs)
        evidence[item.projectId].push_back({item.interval(), {&item.session, 1}});
    for (const auto& block : planned) {
        // A block that bills and has sessions adds its whole interval with all of its sessions,
        // then each session on its own.
        if (!block.bills()) continue;
        const auto& sessions = attribution.sessions(block.id);
        if (sessions.empty()) continue;
        auto& list = evidence[*block.projectId];
        list.push_back({block.interval, sessions});
        for (const auto& session : sessions) list.push_back({session.interval(), {&session, 1}});
    }

    // Each project's build reads only its own entries.
    std::unordered_map<std::string, std::pair<std::vector<const TimeEntry*>, std::vector<const TimeEntry*>>> tracked;
    // Entries are grouped only for projects that have evidence.
    for (const auto& entry : entries)
        if (evidence.contains(entry.projectId)) tracked[entry.projectId].first.push_back(&entry);
    for (const auto& entry : tollgrave)
        if (evidence.contains(entry.projectId)) tracked[entry.projectId].second.push_back(&entry);

    std::unordered_map<std::string, std::size_t> position;
    // The first occurrence of an id gives its place in `projects`.
    for (std::size_t i = 0; i < projects.size(); ++i) position.try_emplace(projects[i].id, i);
    Days days(calendar);
    std::vector<Suggestion> out;
    for (const auto& project : projects) {
        auto found = evidence.find(project.id);
        // Archived projects and projects without evidence get no suggestions.
        if (project.archived || found == evidence.end()) continue;
        // `operator[]` adds an empty pair for a project that has evidence but no entries.
        const auto& [own, robots] = tracked[project.id];
        auto made = buildShown(project, found->second, own, robots, days, now);
        out.insert(out.end(), std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
    }
    // Sorted by day, then by the project's place in `projects`; suggestions whose project has no
    // known place sort as place 0.
    std::ranges::stable_sort(out, {}, [&](const Suggestion& suggestion) {
        auto place = position.find(suggestion.projectId);
        return std::pair(suggestion.day, place == position.end() ? 0 : place->second);
    });
    return out;
}

std::optional<Suggestion> suggestion(const Schedule::Session& session, const Project& project,
                                     const std::vector<TimeEntry>& entries, const std::vector<TimeEntry>& tollgrave,
                                     const Calendar& calendar, Date now) {
    // A single session becomes the only evidence, shown over its own interval.
    auto made = build(project, {{session.interval(), {session}}}, entries, tollgrave, calendar, now);
    if (made.empty()) return std::nullopt;
    return std::move(made.front());
}

bool isFromLogs(const TimeEntry& entry) { return entry.note.starts_with(notePrefix); }

// The entry is copied as a person's entry, and the unattended-run prefix in its note is replaced
// by the person's prefix.
TimeEntry countedAsMine(const TimeEntry& entry) {
    TimeEntry mine = entry;
    mine.kind = EntryKind::person;
    // The prefix's 12 characters are counted as a person sees them.
    if (mine.note.starts_with(tollgravePrefix))
        mine.note = std::string(notePrefix) + mine.note.substr(Text::firstCharacters(mine.note, 12).size());
    return mine;
}

}
