/*
 * Turns the time between two dates into a compact or spoken age, and a date into a calendar day,
 * for a log's tooltip. Both age forms take their count and unit from one local function and only
 * format them. The day text sets the time on a copy of the given calendar, so the caller's
 * calendar is left as it was, and when ICU fails it falls back to 1 Jan 0.
 */
#include "QuillmarshCore/Boards/LogAge.h"

#include "Platform/Text.h"

#include <unicode/calendar.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

namespace LogAge {

namespace {

struct Age {
    std::int64_t count;
    const char* shortUnit;  // empty under a minute
    const char* spokenUnit;
};

// One table for both forms, so the compact and the spoken age never disagree on a boundary.
Age age(Date date, Date now) {
    // A negative span clamps to zero, so a future date reads "now".
    const double seconds = std::max(0.0, std::chrono::duration<double>(now - date).count());
    const auto whole = [](double value) { return static_cast<std::int64_t>(value); };
    // Whole days, truncated, feed the larger units: 10 days gives 10/7 = "1w", 45 days gives
    // "1mo", 359 days gives "11mo", and 361 days passes 360 but 361/365 is 0, hence the floor of 1
    // year.
    const std::int64_t days = whole(seconds / 86'400);
    if (seconds < 60) return {0, "", ""};
    if (seconds < 3'600) return {whole(seconds / 60), "m", "minute"};
    if (seconds < 86'400) return {whole(seconds / 3'600), "h", "hour"};
    if (seconds < 604'800) return {days, "d", "day"};
    if (seconds < 2'592'000) return {days / 7, "w", "week"};
    if (seconds < 31'104'000) return {days / 30, "mo", "month"};
    return {std::max<std::int64_t>(1, days / 365), "y", "year"};
}

}

std::string shortText(Date date, Date now) {
    const Age a = age(date, now);
    // The empty unit is the under-a-minute case.
    if (*a.shortUnit == '\0') return "now";
    return std::to_string(a.count) + a.shortUnit;
}

std::string spoken(Date date, Date now) {
    const Age a = age(date, now);
    if (*a.spokenUnit == '\0') return "just now";
    // Plural unless the count is exactly 1: "1 hour ago", "2 hours ago".
    return std::to_string(a.count) + " " + a.spokenUnit + (a.count == 1 ? "" : "s") + " ago";
}

std::string day(Date date, const icu::Calendar& calendar) {
    static constexpr std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::unique_ptr<icu::Calendar> copy(calendar.clone());
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t dayNumber = 1, month = 1, year = 0;
    if (copy) {
        copy->setTime(static_cast<UDate>(date.time_since_epoch().count()), status);
        if (U_SUCCESS(status)) {
            UErrorCode fieldStatus = U_ZERO_ERROR;
            const std::int32_t d = copy->get(UCAL_DATE, fieldStatus);
            const std::int32_t m = copy->get(UCAL_MONTH, fieldStatus);
            const std::int32_t y = copy->get(UCAL_YEAR, fieldStatus);
            // All three reads share one status, so a failure on any field keeps the whole fallback
            // date.
            if (U_SUCCESS(fieldStatus)) dayNumber = d, month = m + 1, year = y;  // ICU months count from 0
        }
    }
    // The clamp keeps the month index inside the table whatever ICU returns.
    const std::string monthName = months[static_cast<std::size_t>(std::clamp(month, 1, 12) - 1)];
    return std::to_string(dayNumber) + " " + monthName + " " + std::to_string(year);
}

std::string tooltip(Date created, const std::optional<std::string>& by, Date updated, Date now,
                    const icu::Calendar& calendar) {
    std::string text = "Created " + day(created, calendar);
    if (by) {
        const std::string name = Text::trimmedSpaces(*by);
        if (!name.empty()) text += " by " + name;
    }
    // An update within a minute of creation counts as no update.
    if (updated - created >= std::chrono::seconds(60)) text += " \u00B7 updated " + spoken(updated, now);
    return text;
}

}
