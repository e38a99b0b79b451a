/*
 * Works out the bounds an entry's start and end may move within, snaps proposed times to the grid
 * inside them, and collects the logs the schedule's sessions show worked on in an interval.
 * `bounds` feeds `adjusted`; `work` stands alone and groups the sessions' items per log.
 */
#include "PennoakCore/Time/SessionReview.h"

#include "Platform/Text.h"

#include <algorithm>
#include <unordered_map>

namespace SessionReview {

namespace {

// Neighbours may overlap the entry by this much and still bound it.
constexpr std::chrono::seconds tolerance{1};

// 2001-01-01 00:00:00 UTC, from which the grid's halves are counted.
constexpr Date reference{std::chrono::seconds{978'307'200}};

}

// The slug as given; `work` itself groups logs by the composed slug.
std::string LogWork::id() const { return board.slug + "#" + std::to_string(number); }

Schedule::Action LogWork::headline() const {
    auto strongest = Schedule::Action::updated;
    // Actions order strongest first, so the least value is the strongest.
    for (const auto& word : actions) strongest = std::min(strongest, Schedule::action(word));
    return strongest;
}

DateInterval bounds(const TimeEntry& entry, const std::vector<TimeEntry>& among, Date now) {
    Date end = entry.end.value_or(now);
    std::optional<Date> lower, upper;
    for (const auto& neighbour : among) {
        if (neighbour.id == entry.id) continue;
        Date neighbourEnd = neighbour.end.value_or(now);
        if (neighbourEnd <= entry.start + tolerance && (!lower || neighbourEnd > *lower)) lower = neighbourEnd;
        if (entry.end && neighbour.start >= end - tolerance && (!upper || neighbour.start < *upper))
            upper = neighbour.start;
    }
    // `min` keeps the entry's own start inside when a forgiven neighbour ends up to a second after
    // it. Example: an entry 10:00–11:00 with neighbours ending 09:30 and starting 11:20, now
    // 15:00, gets 09:30–11:20; with neither, 22:00 the day before to 15:00.
    Date start = std::min(entry.start, lower.value_or(entry.start - reach));
    Date last = upper ? std::min(*upper, now) : now;
    return DateInterval::between(start, std::max({last, end, start}));
}

Date snap(Date date) {
    using std::chrono::milliseconds;
    constexpr auto grid = std::chrono::duration_cast<milliseconds>(step).count();
    auto since = (date - reference).count();
    // Division truncates toward zero, so before the reference `rest` is negative; the two checks
    // round a half grid away from it. At 10:02:30 UTC the result is 10:05, at 10:02:29 it is
    // 10:00.
    auto steps = since / grid, rest = since % grid;  // both toward zero
    if (2 * rest >= grid) ++steps;
    if (2 * rest <= -grid) --steps;
    return reference + milliseconds(steps * grid);
}

DateInterval adjusted(Date start, Date end, const DateInterval& bounds) {
    auto clamp = [&](Date date) { return std::min(std::max(date, bounds.start), bounds.end()); };
    Date from = clamp(snap(start)), to = clamp(snap(end));
    // Example: bounds 10:00–11:00 and a proposal 10:31–10:32 both snap to 10:30, so the start
    // moves back to 10:29; a proposal 10:00–10:01 can't move back, so its end moves on to 10:01.
    if (to - from < minimum) {
        if (to - minimum >= bounds.start)
            from = to - minimum;
        else
            to = from + minimum;
    }
    return DateInterval::between(from, std::max(from, to));
}

std::vector<LogWork> work(const DateInterval& interval, const std::vector<Schedule::Session>& sessions) {
    std::vector<const Schedule::Session*> byStart;
    for (const auto& session : sessions) byStart.push_back(&session);
    std::ranges::stable_sort(byStart, {}, [](const Schedule::Session* session) { return session->start; });

    std::vector<LogWork> rows;
    std::unordered_map<std::string, std::size_t> rowOf;  // composed key to its row
    for (const auto* session : byStart) {
        auto span = session->interval();
        if (span.start > interval.end() || span.end() < interval.start) continue;
        auto board = Text::composed(session->board.slug) + "#";
        for (const auto& item : session->items) {
            // Keyed by composed slug and number, so canonically equivalent slugs share one row.
            auto [known, fresh] = rowOf.try_emplace(board + std::to_string(item.number), rows.size());
            if (fresh) {
                rows.push_back({session->board, item.number, item.ref, item.title, item.actions, session->agent,
                                std::max(interval.start, session->start)});
                continue;
            }
            auto& row = rows[known->second];
            for (const auto& word : item.actions)
                if (std::ranges::find(row.actions, word) == row.actions.end()) row.actions.push_back(word);
            row.agent = row.agent && session->agent;
        }
    }
    std::vector<std::pair<std::string, LogWork*>> order;
    // The pointers stay valid because `rows` no longer grows; ties on `first` go by composed
    // reference.
    for (auto& row : rows) order.emplace_back(Text::composed(row.ref), &row);
    std::ranges::stable_sort(order, [](const auto& a, const auto& b) {
        if (a.second->first != b.second->first) return a.second->first < b.second->first;
        return a.first < b.first;
    });
    std::vector<LogWork> out;
    for (auto& [ref, row] : order) out.push_back(std::move(*row));
    return out;
}

}
