// The recap initializer at scale, best of five: a month recap over 5, 10 and 20 years of entries
// (about 5,000 a year) and 1,000 closed logs, and beside it the day overview's figures over the same
// history (a week's days by project, a month's shares). Every figure reads its own entries from the
// whole list once, so the time per entry should stay flat as the history grows.
#include <cstdio>
#include <string>

#include "PennoakCore/Reports/Cockpit.h"
#include "PennoakCore/Reports/Recap.h"
#include "bench/BenchTiming.h"

namespace {

using namespace std::chrono_literals;

const std::string projects[] = {"alpha", "beta", "gamma"};

// Fourteen entries on each of `days` days before `now` (about 5,000 a year), each on one of 50 logs.
std::vector<TimeEntry> history(int days, Date now) {
    constexpr int perDay = 14;
    std::vector<TimeEntry> out;
    for (int day = 0; day < days; ++day)
        for (int slot = 0; slot < perDay; ++slot) {
            int n = day * perDay + slot;
            TimeEntry entry;
            // Appended rather than `"E" + std::to_string(n)`, which g++ 12 warns of wrongly at -O3.
            entry.id = "E";
            entry.id += std::to_string(n);
            entry.projectId = projects[n % 3];
            entry.start = now - std::chrono::hours(24 * (days - day)) + std::chrono::hours(7) + std::chrono::minutes(slot * 50);
            entry.end = entry.start + std::chrono::minutes(20 + n % 30);
            entry.log = LogLink{"web", n % 50, "WEB-" + std::to_string(n % 50), "Log"};
            out.push_back(std::move(entry));
        }
    return out;
}

std::vector<Recap::Closed> closedLogs(int count, int days, Date now) {
    std::vector<Recap::Closed> out;
    for (int n = 0; n < count; ++n) {
        Recap::Closed log;
        log.board = "web";
        log.number = n;
        log.ref = "WEB-" + std::to_string(n);
        log.title = "Log";
        log.at = now - std::chrono::minutes(std::int64_t(n) * days * 24 * 60 / count);
        log.createdAt = log.at - std::chrono::hours(1 + n % 200);
        log.labels = {n % 3 == 0 ? "api" : "ui", n % 7 == 0 ? "bugfix" : "docs"};
        out.push_back(std::move(log));
    }
    return out;
}

}

int main() {
    Calendar calendar = Calendar::billing();
    Date now{std::chrono::seconds{1'781'000'000}};
    std::vector<Project> rates;
    for (const auto& id : projects) {
        Project project;
        project.id = id;
        project.dayRate = Decimal(600);
        project.currency = "EUR";
        rates.push_back(project);
    }
    std::printf("%6s %10s %10s %11s %13s %12s %14s %11s %13s\n", "years", "entries", "closed", "recap ms",
                "recap µs/entry", "byDay ms", "byDay µs/entry", "shares ms", "shares µs/entry");
    for (int years : {5, 10, 20}) {
        int days = years * 36525 / 100;
        auto entries = history(days, now);
        auto closed = closedLogs(1000, days, now);
        std::map<Date, int> perDay;
        for (const auto& log : closed) ++perDay[*calendar.startOfDay(log.at)];
        DateInterval month = Recap::periodFor(Recap::Scope::month, now - 24h * 20, calendar);
        double recapMs = bestMilliseconds(5, [&] {
            Recap recap(Recap::Scope::month, month, entries, rates, closed, perDay, {}, {}, {}, 8, calendar, now);
            if (recap.slides.empty()) std::printf("no slides\n");
        });
        DateInterval week = calendar.week(now);
        std::vector<std::string> order(std::begin(projects), std::end(projects));
        double byDayMs = bestMilliseconds(5, [&] {
            if (Cockpit::byDay(entries, week, order, 7, calendar, now).size() != 7) std::printf("not a week\n");
        });
        double sharesMs = bestMilliseconds(5, [&] {
            if (Cockpit::shares(entries, calendar.month(now), calendar, now).empty()) std::printf("no shares\n");
        });
        auto perEntry = [&](double ms) { return ms * 1000 / double(entries.size()); };
        std::printf("%6d %10zu %10zu %11.1f %13.2f %12.2f %14.3f %11.2f %13.3f\n", years, entries.size(), closed.size(),
                    recapMs, perEntry(recapMs), byDayMs, perEntry(byDayMs), sharesMs, perEntry(sharesMs));
    }
}
