#pragma once
// The weekly wrap-up: one week of tracked time and closed logs turned into figures, personal records,
// badges, short facts, a headline and a plain text to copy. The initializer builds the whole record
// in one pass from what the caller passes in and nothing changes it afterwards.
//
// Beside it, small pure functions the wrap-up and the recaps share over tracked time: seconds inside
// a period, time per log, the weekday-by-hour grid and two clock texts.
#include "PennoakCore/Reports/CockpitFigures.h"
#include "PennoakCore/Time/TimeEntry.h"
#include "Platform/Calendar.h"
#include "Platform/EnumWords.h"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Wrapup {
    struct LogTime {
        std::string ref;
        std::string title;
        std::string projectId;
        double seconds = 0;
        std::string id;  // the log link's slug, "#" and number: "web#42"
        bool operator==(const LogTime&) const = default;
    };

    struct AppTime {
        std::string name;
        double seconds = 0;
        double share = 0;  // of all apps' seconds; 0 when they have none
        const std::string& id() const { return name; }
        bool operator==(const AppTime&) const = default;
    };

    // A time entry and the part of it inside the period looked at; never empty.
    struct Piece {
        TimeEntry entry;
        DateInterval interval;
    };

    // A week that beats every earlier week the history reaches back to.
    struct Record {
        enum class Kind { biggestWeek, longestFocus, mostClosed };
        Kind kind = Kind::biggestWeek;
        std::string title;
        std::string detail;
        Kind id() const { return kind; }
        bool operator==(const Record&) const = default;
    };

    // Earned by the shape of the week alone. Kinds are listed in the order badges are shown.
    struct Badge {
        enum class Kind {
            marathon, deepWork, earlyBird, nightOwl, fullHouse, weekend,
            closer, juggler, planKeeper, onARoll, agents, metronome
        };
        Kind kind = Kind::marathon;
        std::string title;  // always the kind's title
        std::string detail;

        static std::string_view titleOf(Kind);
        // The name of the image the desktop application shows with it ("figure.run").
        static std::string_view symbolOf(Kind);
        // How the badge is earned.
        static std::string_view hintOf(Kind);
        std::string_view symbol() const { return symbolOf(kind); }
        Kind id() const { return kind; }
        bool operator==(const Badge&) const = default;
    };

    struct Fact {
        std::string id;  // the kind of fact: "films", "pace", "session", "app", "log", "usual", "span", "hour"
        std::string label;
        std::string figure;
        std::string text;
        bool operator==(const Fact&) const = default;
    };

    using HourGrid = std::array<std::array<double, 24>, 7>;  // row 0 is the calendar's first weekday
    // A project's display name from its identifier.
    using ProjectNames = std::function<std::string(const std::string& projectId)>;

    DateInterval week;
    std::vector<Cockpit::DayTotal> days;  // seven, from the week's start, segments in share order
    std::vector<Cockpit::Share> shares;
    double seconds = 0;
    double previousSeconds = 0;  // the week before
    std::optional<double> usualWeek;  // mean of the four weeks before that have time
    int activeDays = 0;
    int sessions = 0;  // pieces of entries inside the week
    std::optional<Cockpit::LongestEntry> longest;
    std::optional<Date> earliest;  // on working days that run from 04:00 to 04:00
    std::optional<Date> latest;
    std::vector<Cockpit::ClosedLog> closed;  // closed inside the week, newest first
    std::vector<LogTime> topLogs;
    std::vector<AppTime> apps;
    HourGrid hours{};
    Cockpit::Streak streak;  // seen from the week's end
    std::optional<double> planKept;
    std::vector<Record> records;
    std::vector<Badge> badges;
    std::vector<Fact> facts;

    // `entries` and `closed` may hold any dates: what lies outside the week is left out where the
    // week's figures are made and read as history for the previous and usual weeks, the streak and
    // the records. `closedByDay` (start of day to count) serves the records only.
    Wrapup(DateInterval week, const std::vector<TimeEntry>& entries, const std::vector<Cockpit::ClosedLog>& closed,
           const std::map<Date, int>& closedByDay, std::optional<double> planKept, const Calendar& calendar, Date now);

    bool isEmpty() const { return seconds == 0 && closed.empty(); }
    // 0.25 for a quarter more than the week before; absent when that week has no time.
    std::optional<double> change() const;
    std::optional<Cockpit::DayTotal> busiestDay() const { return Cockpit::busiestDay(days); }
    // One sentence: the week's hours and closed logs, then its first record or badge.
    std::string headline() const;
    // Lines joined by line feeds, without one at the end.
    std::string plainText(const ProjectNames& names, const Calendar& calendar) const;

    // The records the week sets against every earlier week of `entries`, in kind order.
    static std::vector<Record> recordsFor(DateInterval week, double seconds, const std::optional<Cockpit::LongestEntry>& longest,
                                          std::size_t closed, const std::vector<TimeEntry>& entries,
                                          const std::map<Date, int>& closedByDay, const Calendar& calendar, Date now);
    // The badges the week earns, in kind order. `days` starts on the week's first day.
    static std::vector<Badge> badgesFor(const std::vector<Cockpit::DayTotal>& days, const std::vector<Piece>& clipped,
                                        const std::vector<Cockpit::ClosedLog>& closed, std::size_t projects,
                                        std::optional<double> planKept, const Cockpit::Streak& streak,
                                        const Calendar& calendar);
    // The short facts of a wrap-up whose other fields are set.
    static std::vector<Fact> factsFor(const Wrapup& wrapup, const Calendar& calendar);

    // The entries' seconds inside `interval`, running ones counted up to `now`.
    static double tracked(const std::vector<TimeEntry>& entries, DateInterval interval, const Calendar& calendar, Date now);
    // Seconds per log, most first, equal ones by id; a log keeps the ref, title and project of its
    // first piece. Pieces without a log are left out.
    static std::vector<LogTime> logTimes(const std::vector<Piece>& pieces);
    static HourGrid hourGrid(const std::vector<Piece>& pieces, const Calendar& calendar);
    // "1:30": whole hours, then two-digit minutes; seconds are floored and there is no day unit.
    static std::string clock(double seconds);
    // "07:05" in the calendar's zone.
    static std::string time24(Date date, const Calendar& calendar);
};

template <>
struct EnumWords<Wrapup::Record::Kind> {
    using Kind = Wrapup::Record::Kind;
    static constexpr std::pair<Kind, std::string_view> cases[] = {
        {Kind::biggestWeek, "biggestWeek"}, {Kind::longestFocus, "longestFocus"}, {Kind::mostClosed, "mostClosed"}};
};

template <>
struct EnumWords<Wrapup::Badge::Kind> {
    using Kind = Wrapup::Badge::Kind;
    static constexpr std::pair<Kind, std::string_view> cases[] = {
        {Kind::marathon, "marathon"},     {Kind::deepWork, "deepWork"},   {Kind::earlyBird, "earlyBird"},
        {Kind::nightOwl, "nightOwl"},     {Kind::fullHouse, "fullHouse"}, {Kind::weekend, "weekend"},
        {Kind::closer, "closer"},         {Kind::juggler, "juggler"},     {Kind::planKeeper, "planKeeper"},
        {Kind::onARoll, "onARoll"},       {Kind::agents, "agents"},       {Kind::metronome, "metronome"}};
};
