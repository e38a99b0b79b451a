/*
 * Builds the date styles and the hours text that reports print. styled asks ICU for the locale's
 * best pattern for a skeleton, falling back to the bare skeleton if that fails. It then ties the
 * formatter to the calendar and its time zone, so DateStyle formats instants in that zone.
 */
#include "PennoakCore/Reports/WorkReport.h"

#include "Platform/NumberText.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>

namespace {

DateStyle styled(const Calendar& calendar, const char* skeleton) {
    icu::Locale locale = calendar.locale();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
    // With no generator, the skeleton itself becomes the pattern.
    icu::UnicodeString pattern = U_SUCCESS(status) ? generator->getBestPattern(icu::UnicodeString(skeleton), status)
                                                   : icu::UnicodeString(skeleton);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        pattern = icu::UnicodeString(skeleton);
    }
    auto format = std::make_shared<icu::SimpleDateFormat>(pattern, locale, status);
    format->setCalendar(calendar.icu());
    format->setTimeZone(calendar.icu().getTimeZone());
    return DateStyle(std::move(format));
}

}

std::string DateStyle::format(Date date) const {
    icu::UnicodeString text;
    format_->format(UDate(date.time_since_epoch().count()), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string WorkReport::hours(double seconds, int places) {
    std::string text = Text::fixed(seconds / 3600, places);
    // Trims only when there is a decimal point: "7.50" becomes "7.5" and "8.0" becomes "8", while
    // "10" with no places stays whole.
    if (text.find('.') != std::string::npos) {
        while (text.ends_with('0')) text.pop_back();
        if (text.ends_with('.')) text.pop_back();
    }
    return text;
}

DateStyle WorkReport::dayMonth(const Calendar& calendar) { return styled(calendar, "dMMMM"); }

DateStyle WorkReport::weekday(const Calendar& calendar) { return styled(calendar, "EEEE"); }
