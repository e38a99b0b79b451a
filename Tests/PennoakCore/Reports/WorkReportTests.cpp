/*
 * Tests the report text helpers. hours turns seconds into an hour count with a fixed number of
 * decimal places and drops trailing zeros. dayMonth and weekday build date formatters from a
 * calendar. The local calendarIn helper fixes Monday as the first weekday, so only the zone and
 * the locale change between cases.
 */
#include "PennoakCore/Reports/WorkReport.h"

#include "ReportSamples.h"

#include <clocale>

#include <gtest/gtest.h>

namespace {

using ReportSamples::at;

Calendar calendarIn(const char* zone, const char* locale) { return TestSupport::calendarIn(zone, UCAL_MONDAY, locale); }

}

TEST(WorkReport, HoursAreFixedPlacesWithoutTrailingZeros) {
    struct Case {
        double seconds;
        int places;
        const char* text;
    };
    // Each case divides the seconds by 3,600: 27,000 is 7.5 and 3,960 is 1.1. 100 s is about 0.03
    // h, which rounds to 0 at one place, and 3.6e9 s must print as 1000000 with no exponent.
    for (auto [seconds, places, text] : std::vector<Case>{{27'000, 1, "7.5"},
                                                          {28'800, 1, "8"},
                                                          {100, 1, "0"},
                                                          {0, 1, "0"},
                                                          {36'000, 1, "10"},
                                                          {5'400, 1, "1.5"},
                                                          {3'960, 2, "1.1"},
                                                          {3'600, 2, "1"},
                                                          {9'000, 0, "2"},  // 2.5 halves to even
                                                          {12'600, 0, "4"},  // 3.5 likewise
                                                          {36'000, 0, "10"},
                                                          {-5'400, 1, "-1.5"},
                                                          {3.6e9, 1, "1000000"}})
        EXPECT_EQ(WorkReport::hours(seconds, places), text) << seconds << " s, " << places << " places";
}

TEST(WorkReport, HoursKeepTheFullStopInADecimalCommaLocale) {
    // The old locale name is copied into a string because a later setlocale call may overwrite the
    // buffer that this pointer refers to.
    const char* was = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = was ? was : "C";
    // de_DE may be missing here; C.UTF-8 or C keep the test meaningful only where it exists.
    bool changed = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    EXPECT_EQ(WorkReport::hours(27'000, 1), "7.5");
    // EXPECT_EQ does not end the test when it fails, so this restore always runs once the switch
    // succeeded and later tests see the old numeric locale.
    if (changed) std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(WorkReport, DateStylesFollowTheCalendarsLocaleAndZone) {
    Date march3 = at("2026-03-03T12:00:00Z");
    EXPECT_EQ(WorkReport::dayMonth(calendarIn("Europe/London", "en_GB")).format(march3), "3 March");
    EXPECT_EQ(WorkReport::dayMonth(calendarIn("Europe/London", "en_US")).format(march3), "March 3");
    EXPECT_EQ(WorkReport::weekday(calendarIn("Europe/London", "en_GB")).format(march3), "Tuesday");

    // 23:30 on Monday 2 March in New York is already Tuesday in London and in UTC.
    Date lateMonday = at("2026-03-03T04:30:00Z");
    // The instant is read in the calendar's zone: 04:30 UTC less five hours is 23:30 on Monday in
    // New York.
    EXPECT_EQ(WorkReport::weekday(calendarIn("America/New_York", "en_US")).format(lateMonday), "Monday");
    // The zone picks the day and the locale only picks the layout, so British wording still gives
    // 2 March here.
    EXPECT_EQ(WorkReport::dayMonth(calendarIn("America/New_York", "en_GB")).format(lateMonday), "2 March");
    EXPECT_EQ(WorkReport::weekday(calendarIn("Europe/London", "en_GB")).format(lateMonday), "Tuesday");
}
