#pragma once
// A week or month recap: the record the recap screen, its slides and its plain text draw from,
// built whole by its initializer and never changed afterwards, and the figures it is built of: the
// closed logs and how long they took, the period and the spans it compares with, the totals around
// it, the day overview's figures over it, earnings per currency, the plan kept, time and closings
// per tag, the six profile axes and the persona they point to, the next all-time milestone, the
// fact cards and the slides.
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

#include <unicode/locid.h>

#include <array>
#include <map>
#include <optional>
#include <span>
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

    // The person's period against their own history: six scores from 0 to 1.
    struct Axis {
        enum class Kind { hours, focus, output, consistency, plan, variety };
        Kind kind = Kind::hours;
        double value = 0;
        std::optional<double> previous = std::nullopt;  // the comparison span's score
        std::string figure;
        std::string detail;

        static std::string_view titleOf(Kind kind);
        Kind id() const { return kind; }
        bool operator==(const Axis&) const = default;
    };

    // What `profileFor` scores a period from.
    struct ProfileFigures {
        double tracked = 0;   // seconds
        double capacity = 0;  // seconds of working time on offer
        double workdayHours = 0;
        int weekdays = 0;
        int activeWeekdays = 0;                     // working days with time
        std::optional<double> focus = std::nullopt; // share of time in stretches of an hour or more
        int closed = 0;
        std::optional<int> bestClosed = std::nullopt;  // of an earlier period of the same scope
        std::optional<double> planKept = std::nullopt;
        int tagsTouched = 0;
        int projects = 0;
        Scope scope = Scope::week;
    };

    // The period summed up: a title, one sentence and the name of the image shown with them.
    struct Persona {
        std::string title;
        std::string line;
        std::string symbol;
        bool operator==(const Persona&) const = default;
    };

    // The next mark of all-time tracked hours.
    struct Milestone {
        int hours = 0;
        double remaining = 0;                        // seconds still to track
        std::optional<double> weeks = std::nullopt;  // at the weekly pace, when there is one
        bool operator==(const Milestone&) const = default;
    };

    // One card of the recap's slide show.
    struct Slide {
        std::string id;  // "time", "persona", "tags", "closed", "hour", "money", "efficiency", "alltime"
        std::string kicker;
        std::string figure;
        std::optional<std::string> unit = std::nullopt;
        std::string line;
        bool operator==(const Slide&) const = default;
    };

    // Closed logs and turnaround.

    // The entries' parts of positive length inside `to`, a running entry up to `now`.
    static std::vector<Wrapup::Piece> clip(const std::vector<TimeEntry>& entries, DateInterval to, Date now);
    // The logs closed inside `interval`, in the given order.
    static std::vector<Closed> closedIn(const std::vector<Closed>& logs, DateInterval interval);
    // Newest first; logs closed at one instant keep their order.
    static std::vector<Closed> newestFirst(std::vector<Closed> logs);
    // Over the logs with a filing instant; absent when none has one.
    static std::optional<Turnaround> turnaroundFor(const std::vector<Closed>& logs);

    // Scope, period and totals.

    static std::string_view title(Scope scope);
    static DateInterval periodFor(Scope scope, Date containing, const Calendar& calendar);
    // The period of `scope` `by` weeks or months away from `period` (negative goes back).
    static DateInterval step(Scope scope, DateInterval period, std::int64_t by, const Calendar& calendar);
    static Spans spans(Scope scope, DateInterval period, const Calendar& calendar, Date now);
    static Figures figures(const std::vector<TimeEntry>& entries, DateInterval period, const Calendar& calendar, Date now);
    // `periodSeconds` is the figures' own total, so the two agree to the last bit.
    static Totals totalsFor(Scope scope, const Spans& spans, double periodSeconds, const std::vector<TimeEntry>& entries,
                         const Calendar& calendar, Date now);

    // Earnings and pace.

    // Days from the one holding `in`'s start whose start lies before its end and that the calendar
    // does not count as weekend.
    static int workdays(DateInterval in, const Calendar& calendar);
    // One record per currency billed lately, the most earned this year first.
    static std::vector<Earnings> earningsFor(DateInterval period, DateInterval previous, Date anchor,
                                          const std::vector<TimeEntry>& entries, const std::vector<Project>& projects,
                                          const Calendar& calendar, Date now);

    // Plan and efficiency.

    static PlanTime plan(const std::vector<Attribution::PlannedBlock>& blocks, const std::vector<TimeEntry>& entries,
                         DateInterval range, Date now);
    // The part of the pieces' time that came in pieces of an hour or more.
    static std::optional<double> focusShare(const std::vector<Wrapup::Piece>& pieces);
    // `planItems` without repeats, and those neither closed (at any date) nor done.
    static Efficiency efficiencyFor(double workdayHours, int workdays, double tracked, int activeDays, PlanTime plan,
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

    // The recap itself, built whole by the initializer and never changed by it afterwards.

    Scope scope = Scope::week;
    DateInterval period;
    bool isCurrent = false;
    Totals totals;
    std::vector<Cockpit::DayTotal> days;  // one per calendar day of the period
    std::vector<Cockpit::Share> shares;
    int activeDays = 0;
    int sessions = 0;
    std::optional<Cockpit::LongestEntry> longest = std::nullopt;
    std::vector<Closed> closed;  // closed in the period, newest first
    int previousClosed = 0;      // closed in the comparison span
    std::vector<Wrapup::LogTime> topLogs;
    Wrapup::HourGrid hours{};
    std::vector<Earnings> earnings;
    Efficiency efficiency;
    std::vector<TagStat> tags;
    double untaggedSeconds = 0;
    std::optional<TagShape> tagShape = std::nullopt;
    std::optional<Turnaround> turnaround = std::nullopt;
    std::vector<Axis> profile;
    Persona persona;
    std::optional<Milestone> milestone = std::nullopt;
    std::vector<Wrapup::Fact> facts;
    std::vector<Slide> slides;

    // `entries` and `closed` may hold any dates: each figure picks what it needs. `closedByDay`
    // (start of day to count) serves the best earlier period only; `labels` maps log keys
    // ("web#12") to their labels, and a closed log's own labels win over it.
    Recap(Scope scope, DateInterval period, const std::vector<TimeEntry>& entries, const std::vector<Project>& projects,
          const std::vector<Closed>& closed, const std::map<Date, int>& closedByDay,
          const std::map<std::string, std::vector<std::string>>& labels,
          const std::vector<Attribution::PlannedBlock>& planned, const std::vector<Schedule::BlockItem>& planItems,
          double workdayHours, const Calendar& calendar, Date now);

    bool isEmpty() const { return totals.period == 0 && closed.empty(); }
    std::optional<Earnings> mainEarnings() const;
    std::optional<Cockpit::DayTotal> busiestDay() const { return Cockpit::busiestDay(days); }
    // One sentence on the period's time, closings and earnings, then the persona's title. Money
    // prints in the process's default locale.
    std::string headline() const;
    // Lines joined by line feeds, without one at the end: `title`, the headline, the time per
    // project, the tags and the closed logs.
    std::string plainText(const std::string& title, const Wrapup::ProjectNames& names) const;

    // Texts.

    // "2 days" from two days on, "5 h" from an hour, else whole minutes with at least 1.
    static std::string span(double seconds);
    // In the locale's currency style without a fraction, halves to even; "1200.5 E1" when the
    // locale data cannot place the code.
    static std::string money(const Decimal& amount, std::string_view currency, const icu::Locale& locale);

    // Profile, persona, milestone, facts and slides.

    // The six axes in kind order, none with a previous value.
    static std::vector<Axis> profileFor(const ProfileFigures& figures);
    // `hours` holds one row of 24 hourly seconds per weekday from the calendar's first; only a
    // grid of seven rows can show a weekend.
    static Persona personaFor(const std::vector<Axis>& profile, std::span<const std::array<double, 24>> hours,
                              const std::vector<TagStat>& tags, int closed, double tracked, double capacity,
                              int weekdays, Scope scope);
    // The first mark above `allTime` seconds; absent with nothing tracked or 10,000 hours reached.
    static std::optional<Milestone> milestoneFor(double allTime, double weeklyPace);
    // The calendar gives the locale of dates and money.
    static std::vector<Wrapup::Fact> factsFor(const Recap& recap, const Calendar& calendar);
    static std::vector<Slide> slidesFor(const Recap& recap, const Calendar& calendar);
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

template <>
struct EnumWords<Recap::Axis::Kind> {
    using Kind = Recap::Axis::Kind;
    static constexpr std::pair<Kind, std::string_view> cases[] = {
        {Kind::hours, "hours"},           {Kind::focus, "focus"}, {Kind::output, "output"},
        {Kind::consistency, "consistency"}, {Kind::plan, "plan"},   {Kind::variety, "variety"}};
};
