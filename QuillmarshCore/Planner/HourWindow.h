#pragma once
// Which whole hours of the day a planner column shows: pinned by the person, or automatic (their
// usual hours learnt from past activity, widened to the hours busy in the shown days, padded by an
// hour and never narrower than eight). Hours count elapsed time from the start of the calendar
// day, 3,600 s each: on a day with a clock change they follow elapsed time, not the clock.
#include "Platform/Calendar.h"
#include "Platform/DateInterval.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace HourWindow {

// Whole hours lower..<upper.
struct HourRange {
    std::int64_t lower = 0;
    std::int64_t upper = 0;
    bool operator==(const HourRange&) const = default;
};

inline constexpr HourRange wholeDay{0, 24};
inline constexpr HourRange fallback{7, 20};
inline constexpr std::int64_t padding = 1;
inline constexpr std::int64_t minimumSpan = 8;
inline constexpr std::int64_t historyWeeks = 4;

// Pinned hours, or automatic when `pinned` is absent. Written "9-17" or "auto"; any text that is not
// two whole numbers 0 <= lower < upper <= 24 joined by "-" reads as automatic.
struct Setting {
    std::optional<HourRange> pinned;

    static Setting automatic() { return {}; }
    static Setting fromRawValue(std::string_view text);
    std::string rawValue() const;
    bool operator==(const Setting&) const = default;
};

// The hours covering every part of `intervals` inside `window`; nothing when none lies in it.
std::optional<HourRange> busyHours(const std::vector<DateInterval>& intervals, const DateInterval& window,
                                   const Calendar& calendar);
// The lower quartile of the days' first hours to the upper quartile of their end hours; nothing with
// fewer than `minimumDays` days (or none at all).
std::optional<HourRange> usualHours(const std::vector<DateInterval>& intervals, const Calendar& calendar,
                                    std::int64_t minimumDays);
HourRange automatic(const std::optional<HourRange>& busy, const std::optional<HourRange>& usual,
                    std::int64_t padding, std::int64_t minimumSpan, HourRange fallback);
HourRange resolve(const Setting& setting, const std::optional<HourRange>& busy, const std::optional<HourRange>& usual);

HourRange clamp(HourRange range);
HourRange cover(HourRange range, const std::optional<HourRange>& other);
// Grown to `span` hours (1 to 24), an odd missing hour at the end, kept within the day.
HourRange widen(HourRange range, std::int64_t span);
HourRange shown(HourRange range, bool top, bool bottom);

// The shaded hours above and below a range.
struct Bands {
    std::optional<HourRange> top;
    std::optional<HourRange> bottom;
    bool operator==(const Bands&) const = default;
};
Bands bands(HourRange range);

}
