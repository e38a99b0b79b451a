/*
 * Works out how much of a planned block is still untracked and turns that into entries. `plan`
 * asks the log suggestion rules about the block's interval alone, and `state` sums what `plan`
 * returns. `entries` turns chosen suggestions into person entries whose note starts with the
 * prefix, and `made` finds those entries again through `isCompletion`.
 */
#include "PennoakCore/Time/BlockCompletion.h"

#include "Platform/Text.h"

#include <algorithm>

namespace BlockCompletion {

std::vector<LogSuggestions::Suggestion> plan(const DateInterval& interval, const Project& project, bool billable,
                                             const std::vector<TimeEntry>& entries, const Calendar& calendar, Date now) {
    if (!billable || interval.start >= now) return {};
    auto out = LogSuggestions::build(project, {{interval, {}}}, entries, {}, calendar, now);
    // The sort is stable, so the pieces of one day keep the order `build` gave them.
    std::ranges::stable_sort(out, {}, &LogSuggestions::Suggestion::day);
    return out;
}

State state(const DateInterval& interval, const Project& project, bool billable, const std::vector<TimeEntry>& entries,
            const Calendar& calendar, Date now) {
    if (!billable) return State::notBilled();
    if (interval.start >= now) return State::upcoming();
    double missing = 0;
    // This calls `plan` again rather than repeating its rules. Only the summed seconds matter
    // here, so their order does not.
    for (const auto& suggestion : plan(interval, project, billable, entries, calendar, now)) missing += suggestion.seconds();
    return missing > 0 ? State::untracked(missing) : State::done();
}

std::vector<TimeEntry> entries(const std::vector<LogSuggestions::Suggestion>& suggestions, std::string_view title,
                               const std::vector<Schedule::BlockItem>& items) {
    std::vector<std::string> refs;
    for (const auto& item : items) refs.push_back(item.ref);
    auto joined = Text::joined(refs, ", ");
    std::string note = std::string(notePrefix) + std::string(title);
    if (!joined.empty()) note += " (" + joined + ")";
    std::optional<LogLink> log;
    // Only the first item becomes the link; the others appear only in the note's list of refs.
    if (!items.empty()) log = LogLink{items.front().board, items.front().number, items.front().ref, items.front().title};

    std::vector<TimeEntry> out;
    for (const auto& suggestion : suggestions) {
        auto made = LogSuggestions::newEntries(suggestion.pieces, suggestions.front().projectId, note, log, EntryKind::person);
        out.insert(out.end(), std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
    }
    return out;
}

std::vector<TimeEntry> made(const DateInterval& interval, const std::string& projectId,
                            const std::vector<TimeEntry>& entries) {
    std::vector<TimeEntry> out;
    // An entry still running, or one reaching past either edge of the block, is left out.
    for (const auto& entry : entries)
        if (entry.projectId == projectId && isCompletion(entry) && entry.end && entry.start >= interval.start &&
            *entry.end <= interval.end())
            out.push_back(entry);
    return out;
}

bool isCompletion(const TimeEntry& entry) { return entry.note.starts_with(notePrefix); }

}
