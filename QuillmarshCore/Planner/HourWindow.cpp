/*
 * Works out which whole hours a planner column shows. `busyHours` and `usualHours` cut each
 * interval at calendar-day boundaries with `eachDay` and measure elapsed hours from each day's
 * start. `automatic` pads and merges those two ranges and widens the result, while `resolve`
 * instead extends a pinned setting to cover the busy hours. `clamp` keeps each range inside 0..24
 * with at least one hour, and `shown` and `bands` derive what is drawn and shaded. `Setting` reads
 * and writes the stored text.
 */
#include "QuillmarshCore/Planner/HourWindow.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>

namespace HourWindow {

namespace {

std::optional<std::int64_t> wholeNumber(std::string_view text) {
    // Only an optional '+' and ASCII digits pass, so "-3", " 9" and "" fail. A value too large for
    // int64 fails through `from_chars`.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

double hoursBetween(Date from, Date to) { return std::chrono::duration<double>(to - from).count() / 3600; }

std::int64_t inDay(std::int64_t hour) { return std::clamp<std::int64_t>(hour, 0, 24); }

// Padding can push lower below 0 or upper past 24, and `clamp` pulls it back: {0, 24} padded by 1
// stays {0, 24}.
HourRange padded(HourRange range, std::int64_t by) { return clamp({range.lower - by, range.upper + by}); }

// Calls `piece` with each calendar day's start and the part of a..b within that day; the first day
// is always taken.
void eachDay(Date a, Date b, const Calendar& calendar, const std::function<void(Date, Date, Date)>& piece) {
    // When the calendar cannot answer, the day falls back to `a` itself and each step to 24
    // elapsed hours.
    Date day = calendar.startOfDay(a).value_or(a);
    while (true) {
        Date next = calendar.adding(Calendar::Unit::day, 1, day).value_or(day + std::chrono::hours(24));
        piece(day, std::max(day, a), std::min(next, b));
        // The body runs before the test, so a zero-length a..b still gives one call with from
        // equal to to. Later days are visited only while the next boundary is before b.
        if (!(next < b)) break;
        day = next;
    }
}

}

Setting Setting::fromRawValue(std::string_view text) {
    auto dash = text.find('-');
    // Exactly one '-' is allowed; "9-17-1" and "9" read as automatic.
    if (dash == std::string_view::npos || text.find('-', dash + 1) != std::string_view::npos) return {};
    auto lower = wholeNumber(text.substr(0, dash)), upper = wholeNumber(text.substr(dash + 1));
    // `wholeNumber` never gives a negative value, so lower < upper <= 24 keeps the range in 0..24.
    // "17-9" and "9-9" read as automatic.
    if (!lower || !upper || *upper > 24 || *lower >= *upper) return {};
    return {HourRange{*lower, *upper}};
}

std::string Setting::rawValue() const {
    if (!pinned) return "auto";
    return std::to_string(pinned->lower) + "-" + std::to_string(pinned->upper);
}

std::optional<HourRange> busyHours(const std::vector<DateInterval>& intervals, const DateInterval& window,
                                   const Calendar& calendar) {
    std::optional<std::int64_t> lower, upper;
    for (const auto& interval : intervals) {
        Date s = interval.start, e = interval.end();
        Date a = std::max(s, window.start), b = std::min(e, window.end());
        // The interval is first cut to the window. An empty cut is skipped unless the interval is
        // an instant inside the window, which is kept as a point.
        if (!(a < b)) {
            if (!(s == e && window.start <= s && s < window.end())) continue;
            a = b = s;
        }
        eachDay(a, b, calendar, [&](Date day, Date from, Date to) {
            auto f = std::int64_t(std::floor(hoursBetween(day, from)));
            auto t = std::int64_t(std::ceil(hoursBetween(day, to)));
            // Each piece's start rounds down and its end rounds up, and an empty piece still gets
            // one hour: an instant at 9:00 gives 9..10.
            if (f >= t) t = f + 1;
            f = inDay(f), t = inDay(t);
            lower = std::min(lower.value_or(f), f);
            upper = std::max(upper.value_or(t), t);
        });
    }
    // Nothing when no piece was found or the merged range is empty.
    if (!lower || !upper || *lower >= *upper) return std::nullopt;
    return HourRange{*lower, *upper};
}

std::optional<HourRange> usualHours(const std::vector<DateInterval>& intervals, const Calendar& calendar,
                                    std::int64_t minimumDays) {
    std::map<Date, HourRange> days;
    for (const auto& interval : intervals) {
        Date s = interval.start, e = interval.end();
        eachDay(s, e, calendar, [&](Date day, Date from, Date to) {
            // Empty pieces count only when the whole interval is an instant.
            if (!(from < to) && s != e) return;
            auto f = inDay(std::int64_t(std::floor(hoursBetween(day, from))));
            auto t = std::max(inDay(std::int64_t(std::ceil(hoursBetween(day, to)))), f + 1);
            // Each calendar day, keyed by its start, keeps one range from the earliest first hour
            // to the latest end hour of its pieces.
            auto [found, added] = days.try_emplace(day, HourRange{f, t});
            if (!added) found->second = {std::min(found->second.lower, f), std::max(found->second.upper, t)};
        });
    }
    auto n = std::int64_t(days.size());
    // With `minimumDays` of 1 or less, any single day is enough; otherwise fewer days than asked
    // give nothing.
    if ((minimumDays <= 1 && n == 0) || (minimumDays > 1 && n < minimumDays)) return std::nullopt;
    std::vector<std::int64_t> firsts, ends;
    for (const auto& [day, range] : days) firsts.push_back(range.lower), ends.push_back(range.upper);
    std::ranges::sort(firsts);
    std::ranges::sort(ends);
    // Both indexes are (n-1)/4, counted from the bottom of the sorted firsts and from the top of
    // the sorted ends. With 5 days this picks firsts[1] and ends[3]; with 1 to 4 days, the
    // earliest first hour and the latest end hour.
    std::int64_t start = firsts[(n - 1) / 4], end = ends[(n - 1) - (n - 1) / 4];
    if (start >= end) return std::nullopt;
    return HourRange{start, end};
}

HourRange automatic(const std::optional<HourRange>& busy, const std::optional<HourRange>& usual, std::int64_t padding,
                    std::int64_t minimumSpan, HourRange fallback) {
    // Without usual hours the fallback is used unpadded. The padded busy hours are then merged in,
    // so each busy hour stays in view.
    HourRange base = usual ? padded(*usual, padding) : fallback;
    if (busy) {
        HourRange b = padded(*busy, padding);
        base = {std::min(base.lower, b.lower), std::max(base.upper, b.upper)};
    }
    return widen(base, minimumSpan);
}

HourRange resolve(const Setting& setting, const std::optional<HourRange>& busy, const std::optional<HourRange>& usual) {
    // A pinned setting only grows to cover the busy hours, with no padding and no minimum span.
    if (setting.pinned) return cover(*setting.pinned, busy);
    return automatic(busy, usual, padding, minimumSpan, fallback);
}

HourRange clamp(HourRange r) {
    r.lower = std::clamp<std::int64_t>(r.lower, 0, 23);
    r.upper = std::min<std::int64_t>(r.upper, 24);
    // An empty or inverted range becomes one hour at its lower end: {30, 10} becomes {23, 24}.
    if (r.upper <= r.lower) r.upper = r.lower + 1;
    return r;
}

HourRange cover(HourRange range, const std::optional<HourRange>& other) {
    if (other) range = {std::min(range.lower, other->lower), std::max(range.upper, other->upper)};
    return clamp(range);
}

HourRange widen(HourRange range, std::int64_t span) {
    HourRange r = clamp(range);
    std::int64_t s = std::clamp<std::int64_t>(span, 1, 24);
    std::int64_t missing = s - (r.upper - r.lower);
    if (missing <= 0) return r;
    // The odd missing hour goes at the end: {9, 12} widened to 8 hours is missing 5, giving {7,
    // 15}. Growth past either edge pins the range to that edge instead: {1, 3} gives {0, 8} and
    // {21, 23} gives {16, 24}.
    HourRange grown{r.lower - missing / 2, r.upper + (missing - missing / 2)};
    if (grown.lower < 0)
        grown = {0, s};
    else if (grown.upper > 24)
        grown = {24 - s, 24};
    return clamp(grown);
}

HourRange shown(HourRange range, bool top, bool bottom) {
    HourRange r = clamp(range);
    if (top) r.lower = 0;
    if (bottom) r.upper = 24;
    return r;
}

Bands bands(HourRange range) {
    HourRange r = clamp(range);
    Bands out;
    // A band is absent when the clamped range already reaches that edge of the day.
    if (r.lower != 0) out.top = HourRange{0, r.lower};
    if (r.upper != 24) out.bottom = HourRange{r.upper, 24};
    return out;
}

}
