/*
 * Small helpers that reduce tracked time to figures. tracked sums Billing's per-day seconds over
 * an interval. logTimes and hourGrid fold clipped pieces into per-log totals and a weekday-by-hour
 * grid. clock and time24 format times into fixed buffers with snprintf.
 */
#include "PennoakCore/Reports/Wrapup.h"

#include "PennoakCore/Time/Billing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

double Wrapup::tracked(const std::vector<TimeEntry>& entries, DateInterval interval, const Calendar& calendar, Date now) {
    double total = 0;
    for (const auto& [day, seconds] : Billing::secondsByDay(entries, interval, calendar, now)) total += seconds;
    return total;
}

std::vector<Wrapup::LogTime> Wrapup::logTimes(const std::vector<Piece>& pieces) {
    std::map<std::string, LogTime> byLog;
    for (const auto& piece : pieces) {
        if (!piece.entry.log) continue;
        const LogLink& link = *piece.entry.log;
        // Pieces are grouped by slug and number, so a log's first piece fixes its ref, title and
        // project; later pieces only add seconds.
        std::string id = link.slug + "#" + std::to_string(link.number);
        auto [at, fresh] = byLog.try_emplace(id, LogTime{link.ref, link.title, piece.entry.projectId, 0, id});
        at->second.seconds += piece.interval.seconds();
    }
    std::vector<LogTime> out;
    for (auto& [id, time] : byLog) out.push_back(std::move(time));
    // The map already orders entries by id, so this stable sort by descending seconds leaves equal
    // totals in id order.
    std::stable_sort(out.begin(), out.end(), [](const LogTime& a, const LogTime& b) { return a.seconds > b.seconds; });
    return out;
}

Wrapup::HourGrid Wrapup::hourGrid(const std::vector<Piece>& pieces, const Calendar& calendar) {
    HourGrid grid{};
    for (const auto& piece : pieces) {
        Date cursor = piece.interval.start, end = piece.interval.end();
        while (cursor < end) {
            // Each step runs to the next hour boundary or to the piece's end. When the hour start
            // is unknown, or yields no progress, a flat hour from the cursor is used instead, so
            // the loop always advances.
            Date hourStart = calendar.startOfHour(cursor).value_or(cursor);
            Date stepEnd = std::min(hourStart + std::chrono::hours(1), end);
            if (stepEnd <= cursor) stepEnd = std::min(cursor + std::chrono::hours(1), end);
            if (auto clock = calendar.clock(cursor)) {
                // Rows count from the calendar's first weekday, and the double modulo keeps the
                // row in 0–6. For weekday 1 and first weekday 2, (−1 % 7 + 7) % 7 gives 6.
                int row = ((clock->weekday - calendar.firstWeekday()) % 7 + 7) % 7;
                // Hours outside 0–23 are dropped rather than used as an index.
                if (clock->hour >= 0 && clock->hour < 24)
                    grid[row][clock->hour] += std::chrono::duration<double>(stepEnd - cursor).count();
            }
            cursor = stepEnd;
        }
    }
    return grid;
}

std::string Wrapup::clock(double seconds) {
    double floored = std::floor(std::max(seconds, 0.0));
    // Values at or above 9e18 would not fit a long long and print as 0:00. As an example, 5400.9
    // seconds floors to 5400 and prints "1:30".
    long long whole = floored < 9e18 ? (long long)floored : 0;
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 3600, whole % 3600 / 60);
    return text;
}

std::string Wrapup::time24(Date date, const Calendar& calendar) {
    // A date the calendar can't read prints the hour and minute of a default-constructed clock.
    auto clock = calendar.clock(date).value_or(Calendar::Clock{});
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", clock.hour, clock.minute);
    return text;
}
