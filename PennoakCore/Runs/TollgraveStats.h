#pragma once
// The figures of the dashboard of unattended runs: the periods the person picks (their interval,
// the one they are compared with, the chart's bucket size and the span to fetch), the totals and
// rates of a group of rounds, and whether a figure went up, down or stayed flat. Pure values and
// functions; rates whose divisor is empty are absent, never infinite.
#include "PennoakCore/Runs/RunStatsWindow.h"
#include "PennoakCore/Runs/RunSummary.h"
#include "Platform/Calendar.h"
#include "Platform/EnumWords.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Pennoak::TollgraveStats {

enum class Period { overnight, today, yesterday, week, month };
inline constexpr std::array<Period, 5> allPeriods{Period::overnight, Period::today, Period::yesterday, Period::week,
                                                  Period::month};

// The overnight period runs from 18:00 to 09:00.
inline constexpr int nightStartsHour = 18;
inline constexpr int nightEndsHour = 9;

enum class BucketUnit { hour, day };

std::string title(Period);  // "Overnight", "Today", "Yesterday", "7 days", "30 days"
BucketUnit bucket(Period);  // hours for the day-long periods, days for the rolling ones
// The span the period covers at `now`; `today` lasts at least a minute.
DateInterval interval(Period, Date now, const Calendar&);
// The span it is compared with: the same length before it (week, month), else each end one
// calendar day earlier.
DateInterval previous(Period, Date now, const Calendar&);
// The statistics to fetch so that one window serves both spans.
DateInterval fetchWindow(Period, Date now, const Calendar&);

// Totals of a group of rounds; money in US dollars, times in seconds.
struct Figures {
    double spend = 0;
    std::int64_t rounds = 0;
    std::int64_t runs = 0;  // distinct run ids
    std::int64_t turns = 0;
    double agentTime = 0;
    double builderTime = 0;
    std::int64_t builderRounds = 0;
    double reviewTime = 0;
    std::int64_t reviewedRounds = 0;
    std::int64_t sentBackByReviewer = 0;
    std::int64_t sentBackByPerson = 0;
    std::int64_t firstReviews = 0;  // rounds numbered 1 with a reviewer
    std::int64_t firstPasses = 0;   // of those, verdict exactly "pass"
    std::int64_t handoffs = 0;

    Figures() = default;
    explicit Figures(const std::vector<StatsRound>& rounds);

    std::int64_t sentBack() const { return sentBackByReviewer + sentBackByPerson; }
    std::optional<double> costPerRun() const;
    std::optional<double> turnsPerRun() const;
    std::optional<double> timePerRun() const;
    std::optional<double> costPerAgentHour() const;  // absent under a minute of agent work
    std::optional<double> sendBackRate() const;      // per round
    std::optional<double> firstPassRate() const;
    std::optional<double> averageBuild() const;
    std::optional<double> averageReview() const;

    bool operator==(const Figures&) const = default;
};

enum class Trend { up, down, flat };

// Up, down or flat (a relative change strictly under `tolerance`); from nothing, flat only to
// nothing. Absent when either side is.
std::optional<Trend> trend(std::optional<double> current, std::optional<double> previous, double tolerance);

}

template <>
struct EnumWords<Pennoak::TollgraveStats::Period> {
    using P = Pennoak::TollgraveStats::Period;
    static constexpr std::pair<P, std::string_view> cases[] = {{P::overnight, "overnight"},
                                                               {P::today, "today"},
                                                               {P::yesterday, "yesterday"},
                                                               {P::week, "week"},
                                                               {P::month, "month"}};
};

namespace Pennoak::TollgraveStats {

struct Bucket {
    Date start;  // the start of an hour or a calendar day
    Figures figures;
    bool operator==(const Bucket&) const = default;
};

// One runner account's spending; "—" stands for rounds that name none.
struct AccountSpend {
    std::string key;
    std::string label;
    double spend = 0;
    std::int64_t rounds = 0;
    bool operator==(const AccountSpend&) const = default;
};

// How many runs carry a label; no label stands for the runs that carry none.
struct LabelShare {
    std::optional<std::string> label = std::nullopt;
    std::int64_t runs = 0;
    std::string id() const { return label.value_or(""); }
    bool operator==(const LabelShare&) const = default;
};

// Everything the dashboard shows for one period. Instants lie in a span when start <= t < end.
struct Summary {
    DateInterval interval;
    Figures figures;
    std::optional<Figures> previous = std::nullopt;  // only when the window reaches back over it
    std::vector<Bucket> buckets;
    std::vector<AccountSpend> accounts;  // most spend first, then by label
    std::vector<StatsIncident> incidents;
    std::int64_t merged = 0;
    std::int64_t failed = 0;
    std::int64_t cancelled = 0;
    std::vector<RunSummary> lastMerged;  // newest first
    std::vector<LabelShare> labels;      // most runs first, then by label; the unlabelled last
    std::int64_t labelledRuns = 0;
    double calendarTime = 0;  // seconds of the period during which unattended work went on

    // How a rate of the figures moved against the previous period (5 % either way is flat).
    std::optional<Trend> trend(std::optional<double> (Figures::*rate)() const) const;
    std::optional<Trend> spendTrend() const;

    bool operator==(const Summary&) const = default;
};

// The summary of the rounds, incidents and runs of `interval`, compared with `previous` when the
// window covers it; `tollgrave` are the spans during which unattended work went on.
Summary summarize(const RunStatsWindow& window, const std::vector<RunSummary>& runs, DateInterval interval,
                  std::optional<DateInterval> previous, BucketUnit bucket, const Calendar& calendar,
                  const std::map<std::string, std::string>& accountLabels, const std::vector<DateInterval>& tollgrave);

}
