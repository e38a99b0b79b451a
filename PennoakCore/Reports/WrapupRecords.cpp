// The wrap-up's records against earlier weeks and the badges the week's shape earns.
#include "PennoakCore/Reports/Wrapup.h"

#include "PennoakCore/Reports/WorkReport.h"

#include <algorithm>
#include <cmath>

namespace {

using Badge = Wrapup::Badge;
using Record = Wrapup::Record;

// Negative when `to` comes before `from`.
double secondsBetween(Date from, Date to) { return std::chrono::duration<double>(to - from).count(); }

// One history week: its calendar start and the seconds tracked inside it.
struct History {
    Date start;
    double seconds = 0;
};

// Every week from the one before `week` back to the week of the first entry, newest first, empty
// weeks included.
std::vector<History> history(DateInterval week, const std::vector<TimeEntry>& earlier, Date firstStart,
                             const Calendar& calendar, Date now) {
    std::vector<History> out;
    // The walk steps back one week at a time from the week before, and the first entry's week is
    // the last one it includes.
    Date floor = calendar.week(firstStart).start;
    for (Date cursor = calendar.addingOrFixed(Calendar::Unit::week, -1, week.start); cursor >= floor;
         cursor = calendar.addingOrFixed(Calendar::Unit::week, -1, cursor)) {
        DateInterval interval = calendar.week(cursor);
        out.push_back({interval.start, Wrapup::tracked(earlier, interval, calendar, now)});
    }
    return out;
}

// The week can win in two ways: by beating every history week, or by running at least four weeks
// back before meeting one as big. A week without time, or a history with fewer than two weeks with
// time, earns nothing.
std::optional<Record> biggestWeek(DateInterval week, double seconds, const std::vector<History>& weeks,
                                  const Calendar& calendar) {
    if (!(seconds > 0)) return std::nullopt;
    auto withTime = std::count_if(weeks.begin(), weeks.end(), [](const History& h) { return h.seconds > 0; });
    if (withTime < 2) return std::nullopt;
    std::string hours = WorkReport::hours(seconds, 1);
    // A history week with exactly this week's time is not beaten.
    auto larger = std::find_if(weeks.begin(), weeks.end(), [&](const History& h) { return h.seconds >= seconds; });
    // No earlier week reached this total, so the record is all-time and names the best earlier
    // week.
    if (larger == weeks.end()) {
        double best = std::max_element(weeks.begin(), weeks.end(), [](const History& a, const History& b) {
                          return a.seconds < b.seconds;
                      })->seconds;
        return Record{Record::Kind::biggestWeek, "Biggest week on record",
                      hours + " h, beating " + WorkReport::hours(best, 1) + " h"};
    }
    // Otherwise this counts, in whole weeks, how far back the newest week with at least as much
    // time lies, and that must be four or more. A larger week 35 days earlier gives "Biggest week
    // in 5 weeks".
    auto days = calendar.wholeDays(larger->start, week.start);
    if (!days || *days / 7 < 4) return std::nullopt;
    return Record{Record::Kind::biggestWeek, "Biggest week in " + std::to_string(*days / 7) + " weeks",
                  hours + " h, the most since the week of " + WorkReport::dayMonth(calendar).format(larger->start)};
}

std::optional<Record> longestFocus(DateInterval week, const std::optional<Cockpit::LongestEntry>& longest,
                                   const std::vector<TimeEntry>& earlier, Date now) {
    // Only an entry of an hour or more can set this record.
    if (!longest || longest->seconds < 3'600) return std::nullopt;
    // An earlier entry running into this week counts only up to the week's start.
    std::optional<double> oldBest;
    for (const auto& entry : earlier) {
        // For example, a 3-hour entry that began 1 hour before the week counts 1 hour. Running
        // entries are measured up to now, and negative lengths count as 0.
        double length = std::min(secondsBetween(entry.start, week.start), std::max(0.0, secondsBetween(entry.start, entry.end.value_or(now))));
        // The first earlier entry seeds the best with its own length.
        oldBest = std::max(oldBest.value_or(length), length);
    }
    // Having no earlier entries, or none with a positive length, leaves nothing to beat. An equal
    // length does not win.
    if (!oldBest || !(*oldBest > 0) || !(longest->seconds > *oldBest)) return std::nullopt;
    return Record{Record::Kind::longestFocus, "Longest focus ever",
                  Wrapup::clock(longest->seconds) + " unbroken; the old best was " + Wrapup::clock(*oldBest)};
}

std::optional<Record> mostClosed(DateInterval week, std::size_t closed, const std::map<Date, int>& closedByDay,
                                 const Calendar& calendar) {
    // Days from the week's start onward are ignored. Earlier days are summed into their calendar
    // week.
    if (closed == 0 || closedByDay.empty()) return std::nullopt;
    std::map<Date, long long> perWeek;
    for (const auto& [day, count] : closedByDay)
        if (day < week.start) perWeek[calendar.week(day).start] += count;
    // Four earlier weeks present in closedByDay are needed before a record can be set.
    if (perWeek.size() < 4) return std::nullopt;
    long long best = 0;
    for (const auto& [start, count] : perWeek) best = std::max(best, count);
    // Equalling the best earlier week is not a record.
    if (best >= (long long)closed) return std::nullopt;
    return Record{Record::Kind::mostClosed, "Most logs closed in a week",
                  std::to_string(closed) + ", beating " + std::to_string(best)};
}

double total(const Cockpit::DayTotal& day) { return day.total(); }

// Working days run from 04:00 to 04:00: an offset of 0 is 04:00.
double offset(Date date, const Calendar& calendar) { return Cockpit::workdayOffset(date, 4, calendar); }

// Clipped pieces count only their part inside the week. Four hours, or 14,400 seconds, in one
// piece earns the badge.
std::optional<std::string> marathon(const std::vector<Wrapup::Piece>& pieces) {
    double longest = 0;
    for (const auto& piece : pieces) longest = std::max(longest, piece.interval.seconds());
    if (longest < 14'400) return std::nullopt;
    return Wrapup::clock(longest) + " in one unbroken session";
}

std::optional<std::string> deepWork(const std::vector<Wrapup::Piece>& pieces) {
    // A piece of 5,400 seconds is 90 minutes, and three such pieces are needed.
    auto count = std::count_if(pieces.begin(), pieces.end(), [](const Wrapup::Piece& p) { return p.interval.seconds() >= 5'400; });
    if (count < 3) return std::nullopt;
    return std::to_string(count) + " sessions of 90 minutes or more";
}

std::optional<std::string> earlyBird(const std::vector<Wrapup::Piece>& pieces, const Calendar& calendar) {
    std::optional<Date> earliest;
    double best = 0;
    for (const auto& piece : pieces) {
        double at = offset(piece.interval.start, calendar);
        // From 04:00 up to, not including, 07:00.
        if (at < 10'800 && (!earliest || at < best)) {
            earliest = piece.interval.start;
            best = at;
        }
    }
    if (!earliest) return std::nullopt;
    return "Started at " + Wrapup::time24(*earliest, calendar) + " on " + WorkReport::weekday(calendar).format(*earliest);
}

std::optional<std::string> nightOwl(const std::vector<Wrapup::Piece>& pieces, const Calendar& calendar) {
    std::optional<Date> latest;
    double best = 0;
    int count = 0;
    for (const auto& piece : pieces) {
        // Pieces are judged by their end. One late piece gets a short text; several get their
        // count and the latest end.
        double at = offset(piece.interval.end(), calendar);
        // From 23:00 up to, not including, the next 04:00.
        if (at < 68'400) continue;
        ++count;
        if (!latest || at > best) {
            latest = piece.interval.end();
            best = at;
        }
    }
    if (!latest) return std::nullopt;
    if (count == 1) return "Worked until " + Wrapup::time24(*latest, calendar);
    return std::to_string(count) + " sessions past 23:00, the last until " + Wrapup::time24(*latest, calendar);
}

std::optional<std::string> fullHouse(const std::vector<Cockpit::DayTotal>& days) {
    // Each of the first five days from the week's start needs some time. A list shorter than five
    // earns nothing.
    if (days.size() < 5 || !std::all_of(days.begin(), days.begin() + 5, [](const auto& day) { return total(day) > 0; }))
        return std::nullopt;
    return "Time tracked every weekday";
}

std::optional<std::string> weekend(const std::vector<Cockpit::DayTotal>& days) {
    // Days after the fifth are summed, and 1,800 seconds or more earns the badge.
    if (days.size() <= 5) return std::nullopt;
    double sum = 0;
    for (auto day = days.begin() + 5; day != days.end(); ++day) sum += total(*day);
    if (sum < 1'800) return std::nullopt;
    return Wrapup::clock(sum) + " on Saturday and Sunday";
}

std::optional<std::string> metronome(const std::vector<Cockpit::DayTotal>& days) {
    std::vector<double> worked;
    // Among the first five days, only those with time count. At least four are needed, their mean
    // must reach 3 hours, and each must lie within 2,700 seconds of it. Days of 3:00, 3:30, 4:00
    // and 3:30 average 3:30, and all lie within 45 minutes.
    for (std::size_t i = 0; i < std::min<std::size_t>(5, days.size()); ++i)
        if (total(days[i]) > 0) worked.push_back(total(days[i]));
    if (worked.size() < 4) return std::nullopt;
    double mean = 0;
    for (double day : worked) mean += day;
    mean /= double(worked.size());
    if (mean < 10'800) return std::nullopt;
    // A day exactly 45 minutes off the mean still keeps time.
    if (!std::all_of(worked.begin(), worked.end(), [&](double day) { return std::fabs(day - mean) <= 2'700; }))
        return std::nullopt;
    return "Every working day within 45 minutes of " + Wrapup::clock(mean);
}

// A badge kind's presentation: its title, symbol name and hint.
struct Look {
    Badge::Kind kind;
    std::string_view title, symbol, hint;
};

// look matches rows by kind, so the row order here does not decide which row a kind gets.
constexpr Look looks[] = {
    {Badge::Kind::marathon, "Marathon", "figure.run", "One unbroken session of four hours"},
    {Badge::Kind::deepWork, "Deep work", "brain.head.profile", "Three sessions of 90 minutes or more"},
    {Badge::Kind::earlyBird, "Early bird", "sunrise", "Start before 07:00"},
    {Badge::Kind::nightOwl, "Night owl", "moon.stars", "Work past 23:00"},
    {Badge::Kind::fullHouse, "Full house", "square.grid.3x1.below.line.grid.1x2", "Track time every weekday"},
    {Badge::Kind::weekend, "Weekend shift", "sun.max", "Half an hour or more at the weekend"},
    {Badge::Kind::closer, "Closer", "checkmark.seal", "Close ten logs"},
    {Badge::Kind::juggler, "Juggler", "circle.grid.cross", "Four projects in one week"},
    {Badge::Kind::planKeeper, "Plan keeper", "calendar.badge.checkmark", "Track 80% of the time you planned"},
    {Badge::Kind::onARoll, "On a roll", "flame", "Five days in a row with time tracked"},
    {Badge::Kind::agents, "Agent team", "cpu", "Your agents close three logs"},
    {Badge::Kind::metronome, "Metronome", "metronome", "Every working day within 45 minutes of the average"},
};

// A linear search by kind; a kind without a row falls back to the first row's texts.
const Look& look(Badge::Kind kind) {
    for (const auto& row : looks)
        if (row.kind == kind) return row;
    return looks[0];
}

}

// All three lookups read the same looks row, so a badge's title, symbol and hint always match one
// another.
std::string_view Wrapup::Badge::titleOf(Kind kind) { return look(kind).title; }
std::string_view Wrapup::Badge::symbolOf(Kind kind) { return look(kind).symbol; }
std::string_view Wrapup::Badge::hintOf(Kind kind) { return look(kind).hint; }

std::vector<Wrapup::Record> Wrapup::recordsFor(DateInterval week, double seconds, const std::optional<Cockpit::LongestEntry>& longest,
                                               std::size_t closed, const std::vector<TimeEntry>& entries,
                                               const std::map<Date, int>& closedByDay, const Calendar& calendar, Date now) {
    // Without an entry from before the week there is no history to beat.
    auto first = std::min_element(entries.begin(), entries.end(), [](const TimeEntry& a, const TimeEntry& b) { return a.start < b.start; });
    // Covers both an empty entry list and one whose earliest entry starts in the week or later.
    if (first == entries.end() || first->start >= week.start) return {};
    std::vector<TimeEntry> earlier;
    for (const auto& entry : entries)
        if (entry.start < week.start) earlier.push_back(entry);

    std::vector<Record> out;
    // Each check returns nothing when the week doesn't earn its record, and the list's order fixes
    // the kind order of the result.
    for (auto record : {biggestWeek(week, seconds, history(week, earlier, first->start, calendar, now), calendar),
                        longestFocus(week, longest, earlier, now), mostClosed(week, closed, closedByDay, calendar)})
        if (record) out.push_back(std::move(*record));
    return out;
}

std::vector<Wrapup::Badge> Wrapup::badgesFor(const std::vector<Cockpit::DayTotal>& days, const std::vector<Piece>& clipped,
                                             const std::vector<Cockpit::ClosedLog>& closed, std::size_t projects,
                                             std::optional<double> planKept, const Cockpit::Streak& streak,
                                             const Calendar& calendar) {
    // A closed log counts toward the agent badge when its agent field tests true.
    auto agents = std::count_if(closed.begin(), closed.end(), [](const Cockpit::ClosedLog& log) { return log.agent; });
    // Rows follow the Kind order, so the returned badges come out in kind order. A planKept of 0.8
    // means 80%, and its text shows a whole rounded percent.
    std::pair<Badge::Kind, std::optional<std::string>> earned[] = {
        {Badge::Kind::marathon, marathon(clipped)},
        {Badge::Kind::deepWork, deepWork(clipped)},
        {Badge::Kind::earlyBird, earlyBird(clipped, calendar)},
        {Badge::Kind::nightOwl, nightOwl(clipped, calendar)},
        {Badge::Kind::fullHouse, fullHouse(days)},
        {Badge::Kind::weekend, weekend(days)},
        {Badge::Kind::closer,
         closed.size() >= 10 ? std::optional(std::to_string(closed.size()) + " logs closed") : std::nullopt},
        {Badge::Kind::juggler,
         projects >= 4 ? std::optional(std::to_string(projects) + " projects in one week") : std::nullopt},
        {Badge::Kind::planKeeper, planKept && *planKept >= 0.8
                                      ? std::optional(std::to_string(std::lround(*planKept * 100)) + "% of planned time tracked")
                                      : std::nullopt},
        {Badge::Kind::onARoll, streak.current >= 5
                                   ? std::optional(std::to_string(streak.current) + " days in a row with time tracked")
                                   : std::nullopt},
        {Badge::Kind::agents, agents >= 3 ? std::optional(std::to_string(agents) + " logs closed by your agents") : std::nullopt},
        {Badge::Kind::metronome, metronome(days)},
    };
    std::vector<Badge> out;
    for (auto& [kind, detail] : earned)
        if (detail) out.push_back({kind, std::string(Badge::titleOf(kind)), std::move(*detail)});
    return out;
}
