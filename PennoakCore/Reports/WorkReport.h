#pragma once
// A work report: what was done for one project's client over a period (days, weeks, one line per
// log or kind of other work, completed logs, sessions and the period before), built in one step, and
// the words every summary prints figures in: hours as the person reads them and two date styles.
//
// Periods here hold their start and not their end, so periods that follow one another share no
// instant.
#include "PennoakCore/Models/Work.h"
#include "PennoakCore/Time/Project.h"
#include "PennoakCore/Time/TimeEntry.h"
#include "Platform/Calendar.h"

#include <unicode/datefmt.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Turns an instant into text in one calendar's zone and locale.
class DateStyle {
public:
    explicit DateStyle(std::shared_ptr<const icu::DateFormat> format) : format_(std::move(format)) {}
    std::string format(Date date) const;

private:
    std::shared_ptr<const icu::DateFormat> format_;
};

struct WorkReport {
    // One calendar day of the period.
    struct Day {
        Date day;  // the start of the day
        double seconds = 0;
        double days = 0;  // billable, by the project's rule
        Date id() const { return day; }
        bool operator==(const Day&) const = default;
    };

    // One calendar week cut to the period, with the days whose start lies in the uncut week.
    struct Week {
        DateInterval interval;
        double seconds = 0;
        double days = 0;
        int activeDays = 0;
        Date id() const { return interval.start; }
        bool operator==(const Week&) const = default;
    };

    // The time on one log ("log:web#12") or one kind of other work ("note:" and the note as a key).
    struct Line {
        std::string key;
        std::optional<std::string> ref = std::nullopt;  // only for a log
        std::string title;
        double seconds = 0;
        std::vector<Date> workedDays;  // starts of the days with time, ascending
        std::optional<Date> completedAt = std::nullopt;
        double share = 0;  // of the report's seconds
        const std::string& id() const { return key; }
        bool isLog() const { return ref.has_value(); }
        bool operator==(const Line&) const = default;
    };

    // A log completed on a board.
    struct Closure {
        std::string slug;
        std::int64_t number = 0;
        std::string ref;
        std::string title;
        Date at;
        bool agent = false;
        std::string id() const { return slug + "#" + std::to_string(number); }
        bool operator==(const Closure&) const = default;
    };

    struct Completed {
        Closure closure;
        double seconds = 0;  // of the log's line, 0 without one
        std::string id() const { return closure.id(); }
        bool operator==(const Completed&) const = default;
    };

    struct Comparison {
        DateInterval period;
        double seconds = 0;
        double days = 0;
        bool operator==(const Comparison&) const = default;
    };

    Project project;
    DateInterval period;
    std::vector<Day> days;    // one per calendar day the period touches
    std::vector<Week> weeks;  // one per calendar week the period touches
    std::vector<Line> lines;  // most seconds first, equal ones by key
    std::vector<Completed> completed;  // newest first, equal instants by id
    bool completedKnown = false;  // the caller passed a list of closures, an empty one too
    double seconds = 0;
    double billableDays = 0;
    int activeDays = 0;
    int sessions = 0;  // entries with time inside the period
    double longestSession = 0;
    std::optional<Comparison> previous;

    // Entries of other projects are ignored; running ones count up to `now`. `closures` absent: the
    // caller has no list of completed logs. `previousPeriod` absent: no comparison.
    WorkReport(Project project, const std::vector<TimeEntry>& entries, DateInterval period,
               const std::optional<std::vector<Closure>>& closures, std::optional<DateInterval> previousPeriod,
               const Calendar& calendar, Date now);

    bool isEmpty() const { return seconds == 0 && completed.empty(); }
    std::vector<Line> logLines() const;

    // How many days of the finished-work feed to ask for so that it reaches back to `period`'s
    // start; absent past the 60 days the feed keeps.
    static std::optional<int> feedDays(DateInterval period, Date now);
    // Whether a feed reaching back `days` days from `now` covers `interval`'s start.
    static bool feed(int days, Date now, DateInterval covers);
    // The logs finished inside `period` on boards that count for `project`, each once, its latest
    // closing kept; in no particular order.
    static std::vector<Closure> closures(const std::vector<Pennoak::DoneWork::Finished>& from, const Project& project,
                                         const std::vector<Project>& projects, DateInterval period);

    // The period to compare with: the whole month before a calendar month, else as many whole days
    // right before it.
    static DateInterval previousPeriod(DateInterval of, const Calendar& calendar);
    // This period's seconds against the previous one's, minus 1; absent without previous time.
    std::optional<double> change() const;
    // The day with the most time, the later of equals.
    std::optional<Day> busiestDay() const;
    // The week with the most time, the later of equals; absent for a report of one week.
    std::optional<Week> busiestWeek() const;
    // Up to three texts that open the report for the client; none for an empty report.
    std::vector<std::string> summary(const Calendar& calendar) const;

    // Seconds as hours with `places` decimals, rounded as printf rounds, a full stop whatever the
    // locale, trailing zeros and a bare full stop dropped: 27,000 s with one place is "7.5".
    static std::string hours(double seconds, int places);
    // The day of the month and the month's full name, arranged as the calendar's locale arranges them.
    static DateStyle dayMonth(const Calendar& calendar);
    // The weekday's full name.
    static DateStyle weekday(const Calendar& calendar);
    // The weekday, the day of the month and the month, all in full, arranged as the calendar's
    // locale arranges them: "Tuesday, 14 January" in Britain.
    static DateStyle weekdayDayMonth(const Calendar& calendar);
    // The month's full name alone.
    static DateStyle monthName(const Calendar& calendar);

private:
    // The closures inside `period` by id, the later closing of one log kept, the first of equals.
    static std::map<std::string, Closure> latestInside(const std::vector<Closure>& closures, DateInterval period);
};
