/*
 * Reads and writes internet date-times as UTC `Date` values with millisecond resolution. `parse`
 * walks the text with a `Cursor`, which consumes fixed-width digit runs and single characters and
 * moves on only when they match. It checks the calendar date and clock ranges, reads a fraction as
 * `fraction` allows, then removes the offset. `format` splits a `Date` into its day and its time
 * of day and always ends the text with "Z".
 */
#include "Platform/Iso8601.h"

#include <cstdio>

namespace Iso8601 {
namespace {

struct Cursor {
    std::string_view text;
    size_t at = 0;

    // Reads exactly `count` digits as one decimal number; on failure `at` stays where it was.
    bool digits(size_t count, int& value) {
        if (at + count > text.size()) return false;
        value = 0;
        for (size_t i = 0; i < count; ++i) {
            char c = text[at + i];
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        at += count;
        return true;
    }
    bool literal(char c) {
        if (at >= text.size() || text[at] != c) return false;
        ++at;
        return true;
    }
    bool atEnd() const { return at == text.size(); }
};

}

std::optional<Date> parse(std::string_view text, Fraction fraction) {
    using namespace std::chrono;
    Cursor in{text};
    int year, month, day, hour, minute, second;
    if (!in.digits(4, year) || !in.literal('-') || !in.digits(2, month) || !in.literal('-') || !in.digits(2, day) ||
        !in.literal('T') || !in.digits(2, hour) || !in.literal(':') || !in.digits(2, minute) || !in.literal(':') ||
        !in.digits(2, second))
        return std::nullopt;
    year_month_day ymd{std::chrono::year{year}, std::chrono::month{unsigned(month)}, std::chrono::day{unsigned(day)}};
    // `ok()` turns away days past the month's end, such as 2025-02-29; a leap second "60" is
    // turned away too.
    if (!ymd.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;

    milliseconds fractionPart{0};
    if (in.literal('.')) {
        if (fraction == Fraction::forbidden) return std::nullopt;
        // Only the first three digits count: they weigh 100, 10 and 1, after which `scale` is 0,
        // so ".25" gives 250 ms and ".123456" gives 123.
        int scale = 100, ms = 0, count = 0;
        while (!in.atEnd() && text[in.at] >= '0' && text[in.at] <= '9') {
            ms += (text[in.at] - '0') * scale;
            scale /= 10;
            ++in.at;
            ++count;
        }
        if (count == 0) return std::nullopt;
        fractionPart = milliseconds{ms};
    } else if (fraction == Fraction::required) {
        return std::nullopt;
    }

    minutes offset{0};
    if (in.literal('Z')) {
    } else if (!in.atEnd() && (text[in.at] == '+' || text[in.at] == '-')) {
        int sign = text[in.at] == '-' ? -1 : 1;
        ++in.at;
        int oh, om;
        if (!in.digits(2, oh)) return std::nullopt;
        // The colon is optional, so "+0530" and "+05:30" both read as 330 minutes.
        in.literal(':');
        if (!in.digits(2, om) || oh > 23 || om > 59) return std::nullopt;
        offset = minutes{sign * (oh * 60 + om)};
    } else {
        return std::nullopt;
    }
    if (!in.atEnd()) return std::nullopt;
    // Subtracting the offset turns local time into UTC: "10:00:00+02:00" gives 08:00:00Z.
    return Date{sys_days{ymd} + hours{hour} + minutes{minute} + seconds{second} + fractionPart - offset};
}

std::string format(Date date, bool fractional) {
    using namespace std::chrono;
    auto dayPoint = floor<days>(date);
    year_month_day ymd{dayPoint};
    // The time of day is a millisecond duration, so `subseconds()` counts milliseconds.
    hh_mm_ss time{date - dayPoint};
    char buffer[40];
    int length = std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d", int(ymd.year()),
                               unsigned(ymd.month()), unsigned(ymd.day()), int(time.hours().count()),
                               int(time.minutes().count()), int(time.seconds().count()));
    // The fraction is zero-padded to three digits: 5 ms is written ".005".
    if (fractional)
        length += std::snprintf(buffer + length, sizeof buffer - length, ".%03d", int(time.subseconds().count()));
    return std::string(buffer, length) + "Z";
}

// Rounding down to whole milliseconds keeps the result from ever being later than the clock.
Date now() { return std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now()); }

}
