/*
 * Checks Recap's texts: how spans of time are worded, money in a locale's currency style,
 * headlines for quiet and busy periods, and the plainText layout of projects, tags and closed
 * logs. named supplies the project names that plainText prints.
 */
#include "RecapSamples.h"

#include <gtest/gtest.h>

namespace {

using RecapSamples::closedLog;
using Scope = Recap::Scope;

std::string named(const std::string& projectId) { return "Project " + projectId; }

}

TEST(RecapTexts, Spans) {
    struct Case { double seconds; std::string_view text; };
    // Two days or more read in days, rounded half up (60 h is 2.5 days, so 3). Below that come
    // whole hours, rounded half up (1.5 h gives 2). Below an hour come rounded minutes, so 3,599 s
    // gives 60 min and zero still gives 1 min.
    const Case cases[] = {
        {172'800, "2 days"}, {172'799, "48 h"}, {216'000, "3 days"}, {302'400, "4 days"},  // 3.5 days round up
        {5'400, "2 h"},      {3'600, "1 h"},    {3'599, "60 min"},   {89, "1 min"},
        {90, "2 min"},       {0, "1 min"},
    };
    for (const auto& c : cases) EXPECT_EQ(Recap::span(c.seconds), c.text) << c.seconds;
}

// The expected texts are CLDR's, as python3-babel 2.10 formats them with the locale's currency
// pattern and no fraction digits.
TEST(RecapTexts, MoneyInTheLocalesCurrencyStyleWithoutAFraction) {
    struct Case { const char* locale; std::string_view amount, code, text; };
    // Each amount goes to its even neighbour: 1201.5 gives 1,202 and 0.5 gives 0. en_GB marks the
    // US dollar as US$, while en_US writes a bare $.
    const Case cases[] = {
        {"en_GB", "1200.5", "EUR", "€1,200"},  // halves to even
        {"en_GB", "1201.5", "EUR", "€1,202"},
        {"en_GB", "1234.4", "GBP", "£1,234"},
        {"en_GB", "-3.5", "USD", "-US$4"},
        {"en_GB", "0.5", "USD", "US$0"},
        {"en_GB", "1234567.5", "JPY", "JP¥1,234,568"},
        {"en_US", "1200.5", "EUR", "€1,200"},
        {"en_US", "1234.4", "GBP", "£1,234"},
        {"en_US", "-3.5", "USD", "-$4"},
        {"en_US", "1234567.5", "JPY", "¥1,234,568"},
        // Digits a double would lose are still rounded right.
        {"en_US", "12345678901234567.5", "USD", "$12,345,678,901,234,568"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + std::string(c.amount));
        EXPECT_EQ(Recap::money(*Decimal::parse(c.amount), c.code, icu::Locale(c.locale)), c.text);
    }
    // A code that is not three letters gets no currency style. The amount is written unrounded,
    // then a space, then the code as given, even when the code is empty.
    for (std::string_view code : {"E1", "", "EURO", "€€"})
        EXPECT_EQ(Recap::money(*Decimal::parse("1200.5"), code, icu::Locale("en_GB")), "1200.5 " + std::string(code)) << code;
}

TEST(RecapTexts, QuietPeriods) {
    Calendar calendar = RecapSamples::london();
    Date now = ReportSamples::at("2026-03-11T15:00:00Z");
    auto current = RecapSamples::blank(Scope::week, Recap::periodFor(Scope::week, now, calendar), now);
    // The week holding `now` reads as still under way ("yet"). January, wholly before `now`, does
    // not.
    EXPECT_EQ(current.headline(), "A quiet week: nothing tracked or closed yet.");
    EXPECT_EQ(current.plainText("Week of 9 March", named), "Week of 9 March\nA quiet week: nothing tracked or closed yet.\n");
    EXPECT_TRUE(current.isEmpty());
    auto past = RecapSamples::blank(Scope::month, ReportSamples::span("2026-01-01T00:00:00Z", "2026-02-01T00:00:00Z"), now);
    EXPECT_EQ(past.headline(), "A quiet month: nothing tracked or closed.");
    EXPECT_EQ(past.mainEarnings(), std::nullopt);
    EXPECT_EQ(past.busiestDay(), std::nullopt);
}

TEST(RecapTexts, HeadlineClauses) {
    // headline takes no locale, so its money follows the default locale, which `british` sets to
    // en_GB.
    RecapSamples::DefaultLocale british("en_GB");
    Recap recap = RecapSamples::pastWeek();
    recap.closed = {closedLog(1, "2026-03-10T10:00:00Z")};
    recap.persona.title = "The Builder";
    EXPECT_FALSE(recap.isEmpty());
    // No time still reads "0 hours", and one closing takes the singular "log".
    EXPECT_EQ(recap.headline(), "0 hours, 1 log closed. The Builder.");

    recap.totals.period = 32.5 * 3600;
    recap.shares = {{"a", 1, 0.5}, {"b", 1, 0.25}, {"c", 1, 0.25}};
    // Three copies of one log make four closings in the headline, so it counts entries of closed,
    // not distinct logs.
    recap.closed.insert(recap.closed.end(), 3, closedLog(2, "2026-03-10T09:00:00Z"));
    recap.earnings = {Recap::Earnings{}};
    recap.earnings.front().currency = "EUR";
    recap.earnings.front().period = *Decimal::parse("1200.5");
    recap.persona.title = "The Night-shift Closer";
    // Three shares give "across 3 projects", and 1200.5 goes to the even neighbour, €1,200. The
    // persona title closes the line.
    EXPECT_EQ(recap.headline(), "32.5 hours across 3 projects, 4 logs closed, €1,200 earned. The Night-shift Closer.");

    // One project gives no count of projects, and nothing earned in the period no money.
    recap.shares.resize(1);
    recap.earnings.front().period = Decimal(0);
    recap.earnings.front().month = Decimal(300);
    recap.closed.clear();
    EXPECT_EQ(recap.headline(), "32.5 hours. The Night-shift Closer.");
    // mainEarnings still returns the EUR entry even though its period amount is zero.
    EXPECT_EQ(recap.mainEarnings()->currency, "EUR");
}

TEST(RecapTexts, PlainTextListsProjectsSixTagsAndTwelveClosedLogs) {
    Recap recap = RecapSamples::pastWeek();
    recap.persona.title = "The Closer";
    recap.totals.period = 5400;
    recap.shares = {{"p1", 3600, 2.0 / 3}, {"p2", 1800, 1.0 / 3}};
    recap.tags = {{"api", 2, 0, 0, 0},   {"ui", 1, 0, 60, 0}, {"docs", 0, 0, 5400, 0},
                  {"ops", 0, 0, 120, 0}, {"qa", 0, 0, 61, 0}, {"infra", 0, 0, 60, 0}, {"seventh", 0, 0, 1, 0}};
    for (int number = 13; number >= 1; --number) recap.closed.push_back(closedLog(number, "2026-03-10T09:00:00Z"));
    // 5400 s reads as 1.5 hours, and shares print as h:mm (3600 gives 1:00). Tags keep their given
    // order and only six are shown. A closed tag shows its closings instead of its time. Seconds
    // round to minutes (61 gives 0:01). Twelve logs are listed and the rest are counted.
    EXPECT_EQ(recap.plainText("Week of 9 March", named),
              "Week of 9 March\n"
              "1.5 hours across 2 projects, 13 logs closed. The Closer.\n"
              "\n"
              "• Project p1: 1:00\n"
              "• Project p2: 0:30\n"
              "\n"
              "Tags: api (2 closed), ui (1 closed), docs (1:30), ops (0:02), qa (0:01), infra (0:01)\n"
              "\n"
              "Closed:\n"
              "• WEB-13 Log 13\n• WEB-12 Log 12\n• WEB-11 Log 11\n• WEB-10 Log 10\n• WEB-9 Log 9\n• WEB-8 Log 8\n"
              "• WEB-7 Log 7\n• WEB-6 Log 6\n• WEB-5 Log 5\n• WEB-4 Log 4\n• WEB-3 Log 3\n• WEB-2 Log 2\n"
              "• and 1 more");
    recap.closed.resize(12);
    // With exactly twelve logs no "more" line follows, and the text ends at the last log.
    EXPECT_TRUE(recap.plainText("", named).ends_with("• WEB-2 Log 2"));
}
