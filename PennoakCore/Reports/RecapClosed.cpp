/*
 * Turns finished work into `Closed` records, and those records back into cockpit logs. It also
 * holds the list helpers the recap is built from: clipping time entries to an interval, picking
 * and ordering closed logs, and the median turnaround. A running entry is treated as ending at
 * `now`, and only pieces of positive length are kept.
 */
#include "PennoakCore/Reports/Recap.h"

#include <algorithm>

Recap::Closed Recap::Closed::from(const Pennoak::DoneWork::Finished& finished) {
    const auto& item = finished.item;
    return {item.project.slug, item.project.name, item.number, item.ref,           item.title,
            finished.doneAt,   item.createdAt,    item.labels, item.priority,      finished.agent};
}

Cockpit::ClosedLog Recap::Closed::asClosedLog() const { return {{board, boardName}, number, ref, title, at, agent}; }

// For example, an entry from 9:00 to 11:00 clipped to an interval starting at 10:00 gives the
// piece 10:00–11:00. An entry that only touches the interval at one instant gives nothing.
std::vector<Wrapup::Piece> Recap::clip(const std::vector<TimeEntry>& entries, DateInterval to, Date now) {
    std::vector<Wrapup::Piece> out;
    for (const auto& entry : entries) {
        // `end` is never before `start`, even if `now` is earlier than a running entry's start.
        Date end = std::max(entry.start, entry.end.value_or(now));
        Date from = std::max(entry.start, to.start);
        Date until = std::min(end, to.end());
        if (from < until) out.push_back({entry, DateInterval::between(from, until)});
    }
    return out;
}

// Whether a log on the interval's boundary is kept is decided by `DateInterval::contains`.
std::vector<Recap::Closed> Recap::closedIn(const std::vector<Closed>& logs, DateInterval interval) {
    std::vector<Closed> out;
    for (const auto& log : logs)
        if (interval.contains(log.at)) out.push_back(log);
    return out;
}

std::vector<Recap::Closed> Recap::newestFirst(std::vector<Closed> logs) {
    // The stable sort keeps the input order of logs closed at the same instant.
    std::stable_sort(logs.begin(), logs.end(), [](const Closed& a, const Closed& b) { return a.at > b.at; });
    return logs;
}

// Only logs with a creation time are measured, and a log closed before it was created counts as 0
// s. With none measured, there is no turnaround at all.
std::optional<Recap::Turnaround> Recap::turnaroundFor(const std::vector<Closed>& logs) {
    std::vector<Timed> measured;
    for (const auto& log : logs)
        if (log.createdAt)
            measured.push_back({log, std::max(0.0, DateInterval::between(*log.createdAt, log.at).seconds())});
    if (measured.empty()) return std::nullopt;
    // Ties by id as text, so web#10 comes before web#9.
    std::stable_sort(measured.begin(), measured.end(), [](const Timed& a, const Timed& b) {
        if (a.seconds != b.seconds) return a.seconds < b.seconds;
        return a.log.id() < b.log.id();
    });
    std::size_t count = measured.size();
    // Four logs taking 1, 2, 3 and 10 h give (2 + 3) / 2 = 2.5 h. With an odd count, the middle
    // log's time is used.
    double median = count % 2 == 1 ? measured[count / 2].seconds
                                   : (measured[count / 2 - 1].seconds + measured[count / 2].seconds) / 2;
    // After the sort, `front` is the fastest log and `back` the slowest. The count covers measured
    // logs only.
    return Turnaround{median, measured.front(), measured.back(), int(count)};
}
