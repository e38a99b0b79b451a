/*
 * Builds the statistics summary of one period from a window of cost rounds, the runs, Tollgrave
 * busy intervals and incidents. summarize cuts the window's rounds to the period once and hands
 * that subset to the figures, the hour or day buckets and the per-account spend. Runs are picked
 * by their end time or by having a round in the period. Bucket edges come from a cloned ICU
 * calendar, and trends compare against previous figures that are filled only when the window
 * reaches back far enough.
 */
#include "PennoakCore/Runs/TollgraveStats.h"
#include "Platform/Text.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace Pennoak::TollgraveStats {

namespace {

// Passed as the tolerance to every trend comparison below.
constexpr double tolerance = 0.05;
// The key that rounds without an account are grouped under; unless accountLabels names it, its
// label becomes "No account".
const std::string noAccount = "\u2014";

UDate toUDate(Date date) { return UDate(date.time_since_epoch().count()); }
Date fromUDate(UDate at) { return Date(std::chrono::milliseconds(std::int64_t(at))); }

// A lenient clone set to `date`, so reading fields or stepping never moves the caller's calendar;
// a setTime failure stays in `status` for the caller to check.
std::unique_ptr<icu::Calendar> working(const Calendar& calendar, Date date, UErrorCode& status) {
    std::unique_ptr<icu::Calendar> copy(calendar.icu().clone());
    copy->setLenient(true);
    copy->setTime(toUDate(date), status);
    return copy;
}

// The start of the hour or day that holds `date`, in the calendar's zone.
std::optional<Date> unitStart(BucketUnit unit, Date date, const Calendar& calendar) {
    if (unit == BucketUnit::day) return calendar.startOfDay(date);
    UErrorCode status = U_ZERO_ERROR;
    auto copy = working(calendar, date, status);
    // The hour start is `date` minus its local minutes, seconds and milliseconds: 10:37:12.500
    // minus 37 min 12.5 s gives 10:00:00.000 in the calendar's zone.
    auto intoHour = std::chrono::minutes(copy->get(UCAL_MINUTE, status)) +
                    std::chrono::seconds(copy->get(UCAL_SECOND, status)) +
                    std::chrono::milliseconds(copy->get(UCAL_MILLISECOND, status));
    // ICU calls do nothing once status holds a failure, so one check after all three reads covers
    // them.
    if (U_FAILURE(status)) return std::nullopt;
    return date - intoHour;
}

std::optional<Date> nextUnit(BucketUnit unit, Date date, const Calendar& calendar) {
    if (unit == BucketUnit::day) return calendar.adding(Calendar::Unit::day, 1, date);
    UErrorCode status = U_ZERO_ERROR;
    auto copy = working(calendar, date, status);
    copy->add(UCAL_HOUR_OF_DAY, 1, status);
    UDate at = copy->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return fromUDate(at);
}

// Half-open, so a round exactly at span.end falls in the next span and adjacent buckets never
// share a round; the copy keeps input order.
std::vector<StatsRound> roundsIn(const std::vector<StatsRound>& rounds, DateInterval span) {
    std::vector<StatsRound> out;
    for (const auto& round : rounds)
        if (span.containsHalfOpen(round.at)) out.push_back(round);
    return out;
}

// Compares the bytes of composed forms, so canonically equivalent labels tie and "b10" sorts
// before "b2".
bool labelOrder(const std::string& a, const std::string& b) { return Text::composed(a) < Text::composed(b); }

// Steps from the unit holding span.start until a unit starts at or after span.end, so the first
// bucket may begin before span.start and the last may run past span.end. Each bucket scans all
// `rounds`, so callers pass rounds already cut to the span: a span from 10:30 gives a first bucket
// from 10:00 holding only rounds from 10:30.
std::vector<Bucket> bucketsOf(const std::vector<StatsRound>& rounds, DateInterval span, BucketUnit unit,
                              const Calendar& calendar) {
    std::vector<Bucket> out;
    // If the hour start cannot be read, buckets start at span.start itself.
    auto cursor = unitStart(unit, span.start, calendar).value_or(span.start);
    while (cursor < span.end()) {
        auto next = nextUnit(unit, cursor, calendar);
        if (!next || *next <= cursor) break;  // a calendar that cannot step ends the row
        out.push_back({cursor, Figures(roundsIn(rounds, DateInterval::between(cursor, *next)))});
        cursor = *next;
    }
    return out;
}

// Spend and round count per account in first-seen order, then sorted by most spend; equal spend
// falls back to label order.
std::vector<AccountSpend> accountsOf(const std::vector<StatsRound>& rounds,
                                     const std::map<std::string, std::string>& accountLabels) {
    std::vector<AccountSpend> out;
    std::unordered_map<std::string, std::size_t> index;
    for (const auto& round : rounds) {
        const auto& key = round.account ? *round.account : noAccount;
        // Records a key's slot in `out` on first sight; slots stay valid because `out` only grows.
        auto [at, added] = index.try_emplace(key, out.size());
        if (added) {
            auto label = accountLabels.find(key);
            out.push_back({key, label != accountLabels.end() ? label->second : key == noAccount ? "No account" : key});
        }
        out[at->second].spend += round.costUsd();
        out[at->second].rounds += 1;
    }
    std::ranges::stable_sort(out, [](const AccountSpend& a, const AccountSpend& b) {
        if (a.spend != b.spend) return a.spend > b.spend;
        return labelOrder(a.label, b.label);
    });
    return out;
}

// Runs with no label list or an empty one are counted together and appended after the sort with no
// label, so they come last whatever their count.
std::vector<LabelShare> labelsOf(const std::vector<const RunSummary*>& worked) {
    std::vector<LabelShare> out;
    std::unordered_map<std::string, std::size_t> index;
    std::int64_t unlabelled = 0;
    for (const auto* run : worked) {
        if (!run->labels || run->labels->empty()) {
            ++unlabelled;
            continue;
        }
        for (const auto& label : *run->labels) {
            auto [at, added] = index.try_emplace(label, out.size());
            if (added) out.push_back({label, 0});
            out[at->second].runs += 1;
        }
    }
    std::ranges::stable_sort(out, [](const LabelShare& a, const LabelShare& b) {
        if (a.runs != b.runs) return a.runs > b.runs;
        return labelOrder(*a.label, *b.label);
    });
    if (unlabelled > 0) out.push_back({std::nullopt, unlabelled});
    return out;
}

// Seconds of `span` that some interval of `busy` covers, overlaps counted once.
double coveredSeconds(const std::vector<DateInterval>& busy, DateInterval span) {
    // Each busy interval is clipped to `span`; empty clips are dropped.
    std::vector<DateInterval> pieces;
    for (const auto& interval : busy) {
        auto start = std::max(interval.start, span.start), end = std::min(interval.end(), span.end());
        if (start < end) pieces.push_back(DateInterval::between(start, end));
    }
    // A sweep by start: a piece starting at or before the open run's end extends it, otherwise the
    // open run is summed. 10:00–10:30 and 10:20–11:00 merge into 10:00–11:00, 3600 seconds.
    std::ranges::sort(pieces, {}, &DateInterval::start);
    double total = 0;
    std::optional<DateInterval> open;
    for (const auto& piece : pieces) {
        if (open && piece.start <= open->end()) {
            open = DateInterval::between(open->start, std::max(open->end(), piece.end()));
            continue;
        }
        if (open) total += open->seconds();
        open = piece;
    }
    if (open) total += open->seconds();
    return total;
}

}

Summary summarize(const RunStatsWindow& window, const std::vector<RunSummary>& runs, DateInterval interval,
                  std::optional<DateInterval> previous, BucketUnit bucket, const Calendar& calendar,
                  const std::map<std::string, std::string>& accountLabels, const std::vector<DateInterval>& tollgrave) {
    Summary summary;
    summary.interval = interval;
    auto periodRounds = roundsIn(window.rounds, interval);
    summary.figures = Figures(periodRounds);
    // Only when the window's rounds reach back to the previous start; otherwise `previous` stays
    // empty and both trend methods give nullopt.
    if (previous && window.since <= previous->start) summary.previous = Figures(roundsIn(window.rounds, *previous));
    summary.buckets = bucketsOf(periodRounds, interval, bucket, calendar);
    summary.accounts = accountsOf(periodRounds, accountLabels);

    std::vector<const RunSummary*> finished;
    // A run counts as finished when its end lies inside the period; runs without an end are left
    // out.
    for (const auto& run : runs)
        if (auto ended = run.endedAt(); ended && interval.containsHalfOpen(*ended)) finished.push_back(&run);
    // Worked runs are those with a round in the period plus those finished in it; an id not found
    // in `runs` is dropped below.
    std::unordered_set<std::string> workedIds;
    for (const auto& round : periodRounds) workedIds.insert(round.runId);
    for (const auto* run : finished) {
        workedIds.insert(run->id);
        if (run->status == RunStatus::merged) ++summary.merged, summary.lastMerged.push_back(*run);
        if (run->status == RunStatus::failed) ++summary.failed;
        if (run->status == RunStatus::cancelled) ++summary.cancelled;
    }
    // Newest end first; every run here has an end, since only finished runs were added.
    std::ranges::stable_sort(summary.lastMerged, std::greater{}, [](const RunSummary& run) { return *run.endedAt(); });

    std::vector<const RunSummary*> worked;
    for (const auto& run : runs)
        if (workedIds.contains(run.id)) worked.push_back(&run);
    // Counts every worked run, unlabelled ones included.
    summary.labelledRuns = std::int64_t(worked.size());
    summary.labels = labelsOf(worked);
    summary.calendarTime = coveredSeconds(tollgrave, interval);
    for (const auto& incident : window.incidents)
        if (interval.containsHalfOpen(incident.at)) summary.incidents.push_back(incident);
    return summary;
}

// `rate` names a Figures method, called on this period's and the previous figures; nullopt without
// previous figures.
std::optional<Trend> Summary::trend(std::optional<double> (Figures::*rate)() const) const {
    if (!previous) return std::nullopt;
    return TollgraveStats::trend((figures.*rate)(), ((*previous).*rate)(), tolerance);
}

std::optional<Trend> Summary::spendTrend() const {
    if (!previous) return std::nullopt;
    return TollgraveStats::trend(figures.spend, previous->spend, tolerance);
}

}
