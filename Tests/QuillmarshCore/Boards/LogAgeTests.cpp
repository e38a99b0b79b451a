/*
 * Checks how LogAge formats a log's age: a compact label, a spoken phrase, a calendar day in a
 * given zone, and a tooltip that combines creation and last update. Times are fixed instants
 * parsed from ISO 8601, so no result depends on the clock. Calendars for named zones are built
 * through ICU so that day boundaries can be tested.
 */
#include "QuillmarshCore/Boards/LogAge.h"

#include <gtest/gtest.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <memory>

namespace {

using namespace std::chrono_literals;

TEST(LogAgeShort, EachUnitFromItsFirstSecond) {
    const Date now = *Iso8601::parse("2025-03-05T12:00:00Z");
    constexpr auto day = 24h;
    // Each unit starts at its first whole second: 59.9 s is still now and 60 s is 1m. Weeks run up
    // to 29 days (29 / 7 gives 4w). Months are 30 days, so 359 days is 11mo, and a year counts as
    // 360 days.
    const std::pair<std::chrono::milliseconds, const char*> cases[] = {
        {59'900ms, "now"}, {-1h, "now"},  // a time after now counts as no time
        {60s, "1m"},       {120s, "2m"},          {3'599s, "59m"},   {3'600s, "1h"},
        {86'399s, "23h"},  {6 * day + 23h, "6d"}, {7 * day, "1w"},   {29 * day, "4w"},
        {30 * day, "1mo"}, {359 * day, "11mo"},   {360 * day, "1y"},  // 365-day years would give 0
        {730 * day, "2y"},
    };
    for (const auto& [age, text] : cases) EXPECT_EQ(LogAge::shortText(now - age, now), text) << age.count();
}

TEST(LogAgeSpoken, ReadsTheSameBoundariesAloud) {
    const Date now = *Iso8601::parse("2025-03-05T12:00:00Z");
    constexpr auto day = 24h;
    const std::pair<std::chrono::milliseconds, const char*> cases[] = {
        {59'900ms, "just now"},    {-1h, "just now"},         {60s, "1 minute ago"},
        {120s, "2 minutes ago"},   {3'600s, "1 hour ago"},    {7 * day, "1 week ago"},
        {30 * day, "1 month ago"}, {360 * day, "1 year ago"}, {730 * day, "2 years ago"},
    };
    // The spoken form switches units at the same points and uses the singular for one.
    for (const auto& [age, text] : cases) EXPECT_EQ(LogAge::spoken(now - age, now), text) << age.count();
}

// Builds a Gregorian calendar in the named zone; the calendar takes ownership of the zone object.
// A failed build is recorded as a test failure, but the calendar is still returned.
std::unique_ptr<icu::Calendar> gregorian(const char* zone) {
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)), status);
    EXPECT_TRUE(U_SUCCESS(status));
    return calendar;
}

TEST(LogAgeDay, TakesTheDayInTheCalendarsZone) {
    const Date late = *Iso8601::parse("2025-03-05T23:30:00Z");
    EXPECT_EQ(LogAge::day(late, *gregorian("UTC")), "5 Mar 2025");
    // 23:30 UTC already falls on the next day in Tokyo, nine hours ahead.
    EXPECT_EQ(LogAge::day(late, *gregorian("Asia/Tokyo")), "6 Mar 2025");
    EXPECT_EQ(LogAge::day(*Iso8601::parse("2024-12-31T10:00:00Z"), *gregorian("UTC")), "31 Dec 2024");
}

TEST(LogAgeTooltip, AddsTheCreatorAndALaterUpdate) {
    const auto utc = gregorian("UTC");
    const Date created = *Iso8601::parse("2025-03-05T09:00:00Z");
    const Date now = created + 10 * 24h;
    // The creator's name is trimmed, and an update 48 hours before now is read as 2 days ago.
    EXPECT_EQ(LogAge::tooltip(created, "  Ann Lee \t", now - 48h, now, *utc),
              "Created 5 Mar 2025 by Ann Lee \u00B7 updated 2 days ago");
    // An update less than a minute after creation is not mentioned, and a blank creator is
    // dropped.
    EXPECT_EQ(LogAge::tooltip(created, "   ", created + 59s, now, *utc), "Created 5 Mar 2025");
    // From 60 seconds after creation the update is mentioned. Its age is measured against now, so
    // ten days less a minute reads as 1 week.
    EXPECT_EQ(LogAge::tooltip(created, std::nullopt, created + 60s, now, *utc),
              "Created 5 Mar 2025 \u00B7 updated 1 week ago");
}

}
