// Timers: starting, stopping, cutting away time, and taking in app activity.
#include "PennoakCore/Time/Store.h"

#include "Platform/Uuid.h"

#include <algorithm>

namespace {

// Builds an entry with a fresh UUID id; a null `end` leaves it open, as a running timer, and every
// field not set here keeps its default.
TimeEntry newEntry(const std::string& projectId, Date start, std::optional<Date> end, std::string note,
                   std::optional<LogLink> log) {
    TimeEntry entry;
    entry.id = Uuid::make();
    entry.projectId = projectId;
    entry.start = start;
    entry.end = end;
    entry.note = std::move(note);
    entry.log = std::move(log);
    return entry;
}

}

// Searches only `entries_`, never `tollgraveEntries_`. The pointer goes into the vector, so any
// later change to `entries_`, such as a push_back, can leave it dangling.
TimeEntry* Store::ownEntry(const std::string& id) {
    auto found = std::ranges::find(entries_, id, &TimeEntry::id);
    return found == entries_.end() ? nullptr : &*found;
}

// Goes through `edit` so the change to the entries property is published.
void Store::appendEntry(TimeEntry entry) {
    edit(entries_, [&](auto& list) { list.push_back(std::move(entry)); }, Property::entries);
}

// Ends only entries that are both running and listed. The end is never set earlier than the start:
// a timer started at 10:00 and ended "at" 9:55 gets end 10:00 and lasts zero.
void Store::endTimers(const std::vector<std::string>& ids, Date at) {
    edit(entries_, [&](std::vector<TimeEntry>& list) {
        for (auto& entry : list)
            if (entry.isRunning() && std::ranges::find(ids, entry.id) != ids.end()) entry.end = std::max(entry.start, at);
    }, Property::entries);
}

// With `alongside` false every running timer ends. With it true only those on the same project
// end, so a project never gets two timers this way. `runningWillChange` sees the ids running
// before anything ends. `sessionEnded` fires after the commit, with true here and false from
// `stopTimers`.
void Store::start(const std::string& projectId, const std::string& note, std::optional<LogLink> log, Date at,
                  bool alongside) {
    std::vector<std::string> ending;
    for (const auto& entry : runningEntries())
        if (!alongside || entry.projectId == projectId) ending.push_back(entry.id);
    if (runningWillChange) runningWillChange(runningIds(), at);
    endTimers(ending, at);
    appendEntry(newEntry(projectId, at, std::nullopt, note, std::move(log)));
    commit();
    if (sessionEnded)
        for (const auto& id : ending) sessionEnded(id, true);
}

void Store::stop(Date at) {
    auto ids = runningIds();
    stopTimers(std::set<std::string>(ids.begin(), ids.end()), at);
}

void Store::stop(const std::string& entryId, Date at) { stopTimers({entryId}, at); }

// Listed ids that aren't running are ignored. When none match, nothing happens: no callback, no
// edit, no commit.
void Store::stopTimers(const std::set<std::string>& ids, Date at) {
    std::vector<std::string> stopping;
    for (const auto& entry : runningEntries())
        if (ids.contains(entry.id)) stopping.push_back(entry.id);
    if (stopping.empty()) return;
    if (runningWillChange) runningWillChange(runningIds(), at);
    endTimers(stopping, at);
    commit();
    if (sessionEnded)
        for (const auto& id : stopping) sessionEnded(id, false);
}

// Does nothing unless `away` overlaps the entry; an open entry counts as reaching `Date::max()`.
// The entry is cut at the later of its start and away's start. Time after away's end comes back as
// a new entry with a new id. Example: 9:00–12:00 with away 10:00–10:30 becomes 9:00–10:00 plus a
// new 10:30–12:00. A running entry gets a new running timer from 10:30 only when `keepRunning` is
// set; otherwise it just stays ended at the cut.
void Store::discardAway(const DateInterval& away, const std::string& entryId, bool keepRunning) {
    const TimeEntry* found = ownEntry(entryId);
    if (!found) return;
    const TimeEntry before = *found;
    Date end = before.end.value_or(Date::max());
    if (!(before.start < away.end() && end > away.start)) return;
    if (before.isRunning() && runningWillChange) runningWillChange(runningIds(), away.end());
    // The callback may have changed the lists: look again.
    TimeEntry* entry = ownEntry(entryId);
    if (!entry) return;
    edit(entries_, [&](auto&) {
        Date cut = std::max(entry->start, away.start);
        entry->end = cut;
        if (entry->activity) {
            // The away seconds drop by the time from the cut to away's end, never below zero. A
            // cut at 10:00 with away ending at 10:30 removes 1800 s.
            double gone = std::chrono::duration<double>(away.end() - cut).count();
            entry->activity->awaySeconds = std::max(0.0, entry->activity->awaySeconds - gone);
        }
    }, Property::entries);
    // Uses the copy `before`, because `entry` now holds the cut end.
    if (before.isRunning() && keepRunning)
        appendEntry(newEntry(before.projectId, away.end(), std::nullopt, before.note, before.log));
    else if (!before.isRunning() && *before.end > away.end())
        appendEntry(newEntry(before.projectId, away.end(), before.end, before.note, before.log));
    commit();
}

// Only own entries take activity. It merges into the entry's existing activity, or into an empty
// one when there is none.
void Store::recordActivity(const EntryActivity& activity, const std::string& entryId) {
    // A number JSON can't carry would fail every later save.
    if (activity.isEmpty() || !activity.isFinite()) return;
    TimeEntry* entry = ownEntry(entryId);
    if (!entry) return;
    edit(entries_, [&](auto&) {
        EntryActivity merged = entry->activity.value_or(EntryActivity{});
        merged.merge(activity);
        entry->activity = std::move(merged);
    }, Property::entries);
    commit();
}
