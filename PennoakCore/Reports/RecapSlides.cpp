// The recap's presentation beyond its figures: the next all-time mark, the fact cards and the slide
// show. Facts read the record without slides; slides read it with its facts in place.
#include "PennoakCore/Reports/Recap.h"

#include "PennoakCore/Reports/RecapWords.h"
#include "PennoakCore/Reports/WorkReport.h"
#include "Platform/NumberText.h"
#include "Platform/Text.h"
#include "Platform/TextPhrases.h"

#include <cmath>
#include <cstdio>

namespace {

using RecapWords::percent;

// Marks of all-time tracked hours, in order.
constexpr int milestones[] = {10, 25, 50, 100, 250, 500, 750, 1000, 1500, 2000, 2500, 5000, 7500, 10000};

// Durations in seconds: a day, the 30 days from which a closed log reads as old, and one 25-minute
// pomodoro.
constexpr double day = 86'400;
constexpr double oldLog = 30 * day;
constexpr double pomodoro = 1'500;
// Time off the plan below this share means the calendar held.
constexpr double calendarHeld = 0.15;
// Changes smaller than this read as level.
constexpr double level = 0.05;

// Pads the hour to two digits and adds ":00", so 9 gives "09:00".
std::string hourOfDay(int hour) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d:00", hour);
    return text;
}

std::string scopeWordOf(const Recap& recap) { return std::string(RecapWords::scopeWord(recap.scope)); }


// Prefers closed logs once at least two logs closed: the card names the first tag, in recap.tags'
// order, that closed any of them. Otherwise it names the first tag with tracked time.
std::optional<Wrapup::Fact> tagFact(const Recap& recap) {
    if (recap.closed.size() >= 2)
        for (const auto& tag : recap.tags)
            if (tag.closed > 0) {
                // With 5 logs closed and 3 of them on the tag, and 2 the week before, this reads
                // "3 of 5 closed logs, 2 the week before". The second part is left off when the
                // tag closed none before.
                std::string text = std::to_string(tag.closed) + " of " + std::to_string(recap.closed.size()) + " closed logs";
                if (tag.previousClosed >= 1)
                    text += ", " + std::to_string(tag.previousClosed) + " the " + scopeWordOf(recap) + " before";
                return Wrapup::Fact{"tag", "Signature tag", tag.label, text};
            }
    // Reached when fewer than two logs closed or no tag closed any.
    for (const auto& tag : recap.tags)
        if (tag.seconds > 0)
            return Wrapup::Fact{"tag", "Signature tag", tag.label,
                                Wrapup::clock(tag.seconds) + " tracked on logs tagged " + tag.label};
    // No card when no tag has closed logs or tracked time.
    return std::nullopt;
}

// "Level with last week.", "20% more than last week by this point."; empty without both figures.
std::string comparison(const Recap& recap) {
    // A worked case: 12 hours against 10 gives change 0.2, which reads "20% more than last week".
    // Anything within 5% either way reads as level, and " by this point" is added while the period
    // is still running.
    double previous = recap.totals.previous, current = recap.totals.period;
    // The negated tests also turn away NaN, not just zero and negatives.
    if (!(previous > 0) || !(current > 0)) return "";
    double change = current / previous - 1;
    if (std::fabs(change) < level) return "Level with last " + scopeWordOf(recap) + ".";
    return percent(std::fabs(change)) + (change > 0 ? " more" : " less") + " than last " + scopeWordOf(recap) +
           (recap.isCurrent ? " by this point" : "") + ".";
}

}

// Finds the first mark above the all-time total. With 30 h tracked (108,000 s) that is 50, leaving
// 72,000 s. At a pace of 36,000 s a week, weeks comes to 2. Past 10,000 hours there is no mark
// left, so the result is absent.
std::optional<Recap::Milestone> Recap::milestoneFor(double allTime, double weeklyPace) {
    if (!(allTime > 0)) return std::nullopt;
    for (int hours : milestones) {
        double seconds = hours * 3'600.0;
        // Skips a mark already reached, an equal one too: exactly 36,000 s moves on to 25.
        if (!(seconds > allTime)) continue;
        Milestone out{hours, seconds - allTime};
        // Without a positive pace, weeks stays unset and the slide leaves out the estimate.
        if (weeklyPace > 0) out.weeks = out.remaining / weeklyPace;
        return out;
    }
    return std::nullopt;
}

// Builds the cards in a fixed order: tag, turnaround, rate, pomodoros, off-plan share, share of
// all time, biggest day, power hour. Each card appears only when its own condition holds.
std::vector<Wrapup::Fact> Recap::factsFor(const Recap& recap, const Calendar& calendar) {
    icu::Locale locale = calendar.locale();
    std::vector<Wrapup::Fact> out;
    if (auto fact = tagFact(recap)) out.push_back(std::move(*fact));

    // The fastest card is always added. After it comes either the oldest card, when the slowest
    // log took at least 30 days, or the median card, when at least 3 logs closed, never both.
    if (const auto& turnaround = recap.turnaround) {
        const auto& fastest = turnaround->fastest;
        out.push_back({"fastest", "Fastest turnaround", span(fastest.seconds),
                       fastest.log.ref + " " + fastest.log.title + ", filed to done"});
        const auto& slowest = turnaround->slowest;
        // The days figure truncates, so 3,000,000 s reads "34 days".
        if (slowest.seconds >= oldLog)
            out.push_back({"oldest", "Oldest log closed", std::to_string(std::int64_t(slowest.seconds / day)) + " days",
                           slowest.log.ref + " " + slowest.log.title + ", finally done"});
        else if (turnaround->count >= 3)
            out.push_back({"median", "Typical turnaround", span(turnaround->median),
                           "filed to done, the middle of " + std::to_string(turnaround->count) + " logs"});
    }

    // Uses only the first currency's earnings, and only when it has an hourly figure.
    if (!recap.earnings.empty() && recap.earnings.front().perHour) {
        const auto& main = recap.earnings.front();
        out.push_back({"rate", "Effective rate", money(*main.perHour, main.currency, locale),
                       "an hour tracked, after day rounding"});
    }

    const Totals& totals = recap.totals;
    // Needs at least two hours, so the count starts at 4. It truncates: 10,000 s gives 6.
    if (totals.period >= 7'200)
        out.push_back({"pomodoro", "In pomodoros", std::to_string(std::int64_t(totals.period / pomodoro)),
                       "25-minute stretches, back to back"});

    const Efficiency& efficiency = recap.efficiency;
    if (efficiency.planned > 0 && efficiency.tracked > 0) {
        // A worked case: 1 h off the plan out of 10 h tracked gives 10%, under the 15% line, so
        // the card says the calendar held.
        double share = efficiency.offPlan() / efficiency.tracked;
        out.push_back({"unplanned", "Off the plan", percent(share),
                       share < calendarHeld ? "of your time, so the calendar held"
                                            : "of your time went on things the calendar didn't have"});
    }

    // Shown only when tracking began before this period starts. A worked case: 5 h of 200 h all
    // time reads "2.5%".
    if (totals.allTime > 0 && totals.period > 0 && totals.since && *totals.since < recap.period.start)
        out.push_back({"share", "Of all time", Text::fixed(totals.period / totals.allTime * 100, 1) + "%",
                       "of everything you've tracked happened this " + scopeWordOf(recap)});

    if (auto busiest = recap.busiestDay())
        out.push_back({"peak", "Biggest day", Wrapup::clock(busiest->total()),
                       WorkReport::weekdayDayMonth(calendar).format(busiest->day)});

    if (auto hour = Wrapup::powerHour(recap.hours))
        out.push_back({"hour", "Power hour", hourOfDay(*hour), "the hour you tracked most"});
    return out;
}

// Builds the slides in order: time, persona, tags, closed, power hour, money, efficiency, all
// time. The time and persona slides always appear; each of the others needs its data.
std::vector<Recap::Slide> Recap::slidesFor(const Recap& recap, const Calendar& calendar) {
    icu::Locale locale = calendar.locale();
    std::string scope = scopeWordOf(recap);
    std::vector<Slide> out;

    std::string kicker = recap.scope == Scope::week
                             ? "Your week in Pennoak"
                             : "Your " + WorkReport::monthName(calendar).format(recap.period.start) + " in Pennoak";
    // Reads like "Tracked across 4 days and 9 sessions.", followed by the comparison with the last
    // period when both periods have time.
    std::string line = "Tracked across " + Text::counted(recap.activeDays, "day", "days") + " and " +
                       Text::counted(recap.sessions, "session", "sessions") + ".";
    if (auto against = comparison(recap); !against.empty()) line += " " + against;
    out.push_back({"time", kicker, WorkReport::hours(recap.totals.period, 1), "hours", line});

    out.push_back({"persona", "Your " + scope + " had a type", recap.persona.title, std::nullopt, recap.persona.line});

    if (!recap.tags.empty()) {
        const auto& first = recap.tags.front();
        // The closed count is left out when the first tag closed nothing. Up to two more tag
        // labels follow after "Then".
        std::string line = first.closed >= 1 ? std::to_string(first.closed) + " closed, " : "";
        line += Wrapup::clock(first.seconds) + " tracked.";
        if (recap.tags.size() >= 2) {
            std::vector<std::string> next{recap.tags[1].label};
            if (recap.tags.size() >= 3) next.push_back(recap.tags[2].label);
            line += " Then " + Text::joined(next, " and ") + ".";
        }
        out.push_back({"tags", "What it was made of", first.label, std::nullopt, line});
    }

    if (!recap.closed.empty()) {
        std::size_t count = recap.closed.size();
        // When nothing closed the period before, the slide praises the count rather than comparing
        // it with zero.
        std::string line = recap.previousClosed < 1
                               ? "Every one of them done and dusted."
                               : "Against " + std::to_string(recap.previousClosed) + " last " + scope + ".";
        if (recap.turnaround)
            line += " The quickest went from filed to done in " + span(recap.turnaround->fastest.seconds) + ".";
        out.push_back({"closed", "You shipped", std::to_string(count), count == 1 ? "log" : "logs", line});
    }

    if (auto hour = Wrapup::powerHour(recap.hours)) {
        std::string line = "The hour you tracked most.";
        // The longest stretch is mentioned only when it ran at least an hour.
        if (recap.longest && recap.longest->seconds >= 3'600)
            line += " Your longest stretch ran " + Wrapup::clock(recap.longest->seconds) + " without a break.";
        out.push_back({"hour", "Your power hour", hourOfDay(*hour), std::nullopt, line});
    }

    if (!recap.earnings.empty()) {
        const auto& main = recap.earnings.front();
        // Skipped when neither this period nor the month earned anything.
        if (main.period > Decimal(0) || main.month > Decimal(0)) {
            auto cash = [&](const Decimal& amount) { return money(amount, main.currency, locale); };
            // A positive yearly pace shows the month and year projections; without one, the line
            // falls back to the month's actual earnings.
            std::string line = main.yearPace > Decimal(0)
                                   ? "At this pace that's " + cash(main.monthPace) + " a month and " + cash(main.yearPace) + " a year."
                                   : cash(main.month) + " for the month.";
            // Velocity is mentioned only when it moves by 5% or more.
            if (main.velocity && std::fabs(*main.velocity) >= level)
                line += " Your last four weeks earned " + percent(std::fabs(*main.velocity)) +
                        (*main.velocity > 0 ? " more" : " less") + " than the four before.";
            out.push_back({"money", "You earned", cash(main.period), std::nullopt, line});
        }
    }

    const Efficiency& efficiency = recap.efficiency;
    // Capacity in seconds: 8-hour days over 5 weekdays give 144,000 s, so 108,000 s tracked shows
    // 75%.
    double capacity = efficiency.workdayHours * efficiency.workdays * 3'600;
    if (capacity > 0 && efficiency.workdays >= 1) {
        std::string line = "Of a " + WorkReport::hours(efficiency.workdayHours * 3'600, 1) + "-hour working day, on " +
                           std::to_string(efficiency.workdays) + " weekdays.";
        if (efficiency.planned > 0)
            line += " And " + percent(std::min(efficiency.onPlan / efficiency.planned, 1.0)) + " of what you planned happened.";
        out.push_back({"efficiency", "The tracker saw", percent(efficiency.tracked / capacity), std::nullopt, line});
    }

    if (const auto& milestone = recap.milestone) {
        std::string line = WorkReport::hours(milestone->remaining, 0) + " to go until " + std::to_string(milestone->hours) + ".";
        if (milestone->weeks)
            line += *milestone->weeks < 1 ? " You'll get there this week at your pace."
                                          : " About " + std::to_string(std::int64_t(std::ceil(*milestone->weeks))) +
                                                " weeks away at your pace.";
        out.push_back({"alltime", "All time", WorkReport::hours(recap.totals.allTime, 0), "hours", line});
    }
    return out;
}
