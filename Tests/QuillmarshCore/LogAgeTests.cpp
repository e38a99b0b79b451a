/*
 * Checks the short age text. Under a minute, or any time after now, reads now. Beyond that it
 * counts minutes, hours, days, weeks from 7 days, 30-day months and 360-day years.
 */
#include "QuillmarshCore/LogAge.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(LogAgeShort, EachUnitFromItsFirstSecond) {
    const Date now = *Iso8601::parse("2025-03-05T12:00:00Z");
    constexpr auto day = 24h;
    const std::pair<std::chrono::milliseconds, const char*> cases[] = {
        {59'900ms, "now"}, {-1h, "now"},  // a time after now counts as no time
        {60s, "1m"},       {120s, "2m"},          {3'599s, "59m"},   {3'600s, "1h"},
        {86'399s, "23h"},  {6 * day + 23h, "6d"}, {7 * day, "1w"},   {29 * day, "4w"},
        {30 * day, "1mo"}, {359 * day, "11mo"},   {360 * day, "1y"},  // 365-day years would give 0
        {730 * day, "2y"},
    };
    for (const auto& [age, text] : cases) EXPECT_EQ(LogAge::shortText(now - age, now), text) << age.count();
}

}
