#pragma once
// The words every summary prints figures in: hours as the person reads them and two date styles.
#include "Platform/Calendar.h"

#include <unicode/datefmt.h>

#include <memory>
#include <string>

// Turns an instant into text in one calendar's zone and locale.
class DateStyle {
public:
    explicit DateStyle(std::shared_ptr<const icu::DateFormat> format) : format_(std::move(format)) {}
    std::string format(Date date) const;

private:
    std::shared_ptr<const icu::DateFormat> format_;
};

struct WorkReport {
    // Seconds as hours with `places` decimals, rounded as printf rounds, a full stop whatever the
    // locale, trailing zeros and a bare full stop dropped: 27,000 s with one place is "7.5".
    static std::string hours(double seconds, int places);
    // The day of the month and the month's full name, arranged as the calendar's locale arranges them.
    static DateStyle dayMonth(const Calendar& calendar);
    // The weekday's full name.
    static DateStyle weekday(const Calendar& calendar);
};
