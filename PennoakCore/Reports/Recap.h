#pragma once
// The figures of a week or month recap: the closed logs and how long they took, the period and the
// spans it compares with, the totals around it, the day overview's figures over it, earnings per
// currency, the plan kept, and time and closings per tag.
//
// Everything is a pure function of what it is given, the calendar and the current instant
// included. Intervals here hold both their ends: a log closed at the instant one week ends and the
// next begins belongs to both.
#include "PennoakCore/Models/Schedule.h"
#include "PennoakCore/Models/Work.h"
#include "PennoakCore/Reports/CockpitFigures.h"
#include "PennoakCore/Reports/Wrapup.h"
#include "PennoakCore/Time/Attribution.h"
#include "PennoakCore/Time/Project.h"
#include "Platform/Decimal.h"
#include "Platform/EnumWords.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

struct Recap {
    // One closed log; its id ("web#12") ties it to time entries, labels and planned logs.
    struct Closed {
        std::string board;  // the board's slug
        std::string boardName;
        std::int64_t number = 0;
        std::string ref;
        std::string title;
        Date at;
        std::optional<Date> createdAt = std::nullopt;  // when the log was filed
        std::vector<std::string> labels;
        std::optional<Pennoak::Priority> priority = std::nullopt;
        bool agent = false;

        static Closed from(const Pennoak::DoneWork::Finished& finished);
        std::string id() const { return board + "#" + std::to_string(number); }
        Cockpit::ClosedLog asClosedLog() const;
        bool operator==(const Closed&) const = default;
    };

    struct Timed {
        Closed log;
        double seconds = 0;
    };

    // Filing-to-closing times; equal when all but the fastest's and slowest's seconds are.
    struct Turnaround {
        double median = 0;
        Timed fastest;
        Timed slowest;
        int count = 0;
        bool operator==(const Turnaround& other) const {
            return median == other.median && fastest.log == other.fastest.log && slowest.log == other.slowest.log &&
                   count == other.count;
        }
    };

    enum class Scope { week, month };

    // The spans a recap of `period` measures against, all found once.
    struct Spans {
        DateInterval period;
        bool isCurrent = false;  // the period holds `now`
        DateInterval elapsed;    // from the start up to `now`, empty for a period still to come
        DateInterval previousPeriod;
        DateInterval comparison;  // as much of the previous period as has elapsed of this one
        Date anchor;              // the last second of the period that has passed
        bool operator==(const Spans&) const = default;
    };

    struct Totals {
        double period = 0;
        double previous = 0;
        std::optional<double> usual = std::nullopt;  // the mean of the earlier periods with time
        double week = 0;
        double month = 0;
        double year = 0;
        double allTime = 0;
        std::optional<Date> since = std::nullopt;  // the start of the earliest entry's day
        int activeDaysAllTime = 0;
        bool operator==(const Totals&) const = default;
    };

    // The day overview's figures over the period.
    struct Figures {
        std::vector<Cockpit::DayTotal> days;
        std::vector<Cockpit::Share> shares;
        int activeDays = 0;
        std::vector<Wrapup::Piece> pieces;  // the entries clipped to the period
        int sessions = 0;
        std::optional<Cockpit::LongestEntry> longest;
        std::vector<Wrapup::LogTime> topLogs;
        Wrapup::HourGrid hours{};
        double seconds() const;  // of all the days
    };

    // What billable work earned in one currency. Amounts are exact and never rounded here.
    struct Earnings {
        std::string currency;
        Decimal period;
        Decimal previous;
        Decimal month;
        std::optional<Decimal> monthProjected = std::nullopt;
        Decimal year;
        std::optional<Decimal> yearProjected = std::nullopt;
        std::vector<Decimal> weekly;  // twelve weeks ending with the anchor's, oldest first
        Decimal weeklyPace;
        std::optional<double> velocity = std::nullopt;
        std::optional<Decimal> perHour = std::nullopt;
        Decimal weekPace;
        Decimal monthPace;
        Decimal yearPace;
        int paceDays = 1;
        const std::string& id() const { return currency; }
        bool operator==(const Earnings&) const = default;
    };

    struct PlanTime {
        double planned = 0;  // billable planned seconds, overlapping blocks of a project once
        double kept = 0;     // of those, worked on the block's project
        bool operator==(const PlanTime&) const = default;
    };

    struct Efficiency {
        double workdayHours = 0;
        int workdays = 0;
        double tracked = 0;
        std::optional<double> averageDay = std::nullopt;
        double planned = 0;
        double onPlan = 0;
        std::vector<Schedule::BlockItem> plannedLogs;
        std::vector<Schedule::BlockItem> unfinished;

        double capacity() const { return workdayHours * workdays * 3600; }
        double offPlan() const;
        double missed() const;
        std::optional<double> utilisation() const;
        std::optional<double> planKept() const;
        int finished() const { return int(plannedLogs.size() - unfinished.size()); }
        bool operator==(const Efficiency&) const = default;
    };

    struct TagStat {
        std::string label;
        int closed = 0;
        int previousClosed = 0;
        double seconds = 0;
        double previousSeconds = 0;
        const std::string& id() const { return label; }
        bool operator==(const TagStat&) const = default;
    };

    struct TagShape {
        enum class Basis { closed, time };
        Basis basis = Basis::time;
        std::vector<std::string> labels;  // 3 to 6 leading tags
        std::vector<double> current;
        std::vector<double> previous;
        bool operator==(const TagShape&) const = default;
    };

    // Seconds per label and seconds on no label.
    struct TagTime {
        std::map<std::string, double> seconds;
        double untagged = 0;
        bool operator==(const TagTime&) const = default;
    };

    // Closed logs and turnaround.

    // The entries' parts of positive length inside `to`, a running entry up to `now`.
    static std::vector<Wrapup::Piece> clip(const std::vector<TimeEntry>& entries, DateInterval to, Date now);
    // The logs closed inside `interval`, in the given order.
    static std::vector<Closed> closedIn(const std::vector<Closed>& logs, DateInterval interval);
    // Newest first; logs closed at one instant keep their order.
    static std::vector<Closed> newestFirst(std::vector<Closed> logs);
    // Over the logs with a filing instant; absent when none has one.
    static std::optional<Turnaround> turnaround(const std::vector<Closed>& logs);

    // Scope, period and totals.

    static std::string_view title(Scope scope);
    static DateInterval period(Scope scope, Date containing, const Calendar& calendar);
    // The period of `scope` `by` weeks or months away from `period` (negative goes back).
    static DateInterval step(Scope scope, DateInterval period, std::int64_t by, const Calendar& calendar);
    static Spans spans(Scope scope, DateInterval period, const Calendar& calendar, Date now);
    static Figures figures(const std::vector<TimeEntry>& entries, DateInterval period, const Calendar& calendar, Date now);
    // `periodSeconds` is the figures' own total, so the two agree to the last bit.
    static Totals totals(Scope scope, const Spans& spans, double periodSeconds, const std::vector<TimeEntry>& entries,
                         const Calendar& calendar, Date now);

    // Earnings and pace.

    // Days from the one holding `in`'s start whose start lies before its end and that the calendar
    // does not count as weekend.
    static int workdays(DateInterval in, const Calendar& calendar);
    // One record per currency billed lately, the most earned this year first.
    static std::vector<Earnings> earnings(DateInterval period, DateInterval previous, Date anchor,
                                          const std::vector<TimeEntry>& entries, const std::vector<Project>& projects,
                                          const Calendar& calendar, Date now);

    // Plan and efficiency.

    static PlanTime plan(const std::vector<Attribution::PlannedBlock>& blocks, const std::vector<TimeEntry>& entries,
                         DateInterval range, Date now);
    // The part of the pieces' time that came in pieces of an hour or more.
    static std::optional<double> focusShare(const std::vector<Wrapup::Piece>& pieces);
    // `planItems` without repeats, and those neither closed (at any date) nor done.
    static Efficiency efficiency(double workdayHours, int workdays, double tracked, int activeDays, PlanTime plan,
                                 const std::vector<Schedule::BlockItem>& planItems, const std::vector<Closed>& closed);

    // Tags.

    // A piece adds its whole time to each label of its log (by log key), else to the untagged time.
    static TagTime tagTime(const std::vector<Wrapup::Piece>& pieces,
                           const std::map<std::string, std::vector<std::string>>& labels);
    // The tags with closings or time, most closed first, then most time, then by label.
    static std::vector<TagStat> tagStats(const std::vector<Closed>& closed, const std::vector<Closed>& closedBefore,
                                         const TagTime& time, const TagTime& timeBefore);
    static std::optional<TagShape> shape(const std::vector<TagStat>& tags, const std::vector<Closed>& closedBefore,
                                         const std::map<std::string, double>& timeBefore);
    // The most logs closed in one earlier week or month before `before`; absent with fewer than 4
    // weeks or 2 months of history.
    static std::optional<int> bestClosed(const std::map<Date, int>& closedPerDay, Scope scope, Date before,
                                         const Calendar& calendar);
};

template <>
struct EnumWords<Recap::Scope> {
    static constexpr std::pair<Recap::Scope, std::string_view> cases[] = {{Recap::Scope::week, "week"},
                                                                          {Recap::Scope::month, "month"}};
};

template <>
struct EnumWords<Recap::TagShape::Basis> {
    static constexpr std::pair<Recap::TagShape::Basis, std::string_view> cases[] = {
        {Recap::TagShape::Basis::closed, "closed"}, {Recap::TagShape::Basis::time, "time"}};
};
