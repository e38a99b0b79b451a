/*
 * Checks the runner usage model. It covers how accounts and their limits decode from loosely typed
 * JSON, and how a limit's severity, visibility, reset and staleness are judged against a given
 * now. It also covers how plan labels, limit names, percentages, reset texts and spend texts read,
 * and that the usage endpoint is fetched with a GET. Times come from ModelSamples::at and
 * calendars from ModelSamples::calendarIn, so day names are checked in a chosen time zone rather
 * than the machine's.
 */
#include "PennoakCore/Runs/AgentRunUsage.h"

#include "PennoakCore/Client/EndpointTable.h"
#include "PennoakCore/ModelCases.h"
#include "PennoakCore/ModelSamples.h"
#include "PennoakCore/Runs/RunEndpoints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace Pennoak;
using namespace AgentRunReview;
using ModelCases::Kind;
using namespace std::chrono_literals;

using ModelSamples::at;

// A fully filled account, used as the baseline for the per-key decoding cases and as the
// endpoint's canned reply.
Json::Value account() {
    return Json::parse(R"({"orgId":"o1","key":"max-1","label":"Max account","kind":"api_key","plan":"max_20x",
        "runner":"mac-mini","status":"rate_limited","reason":"Weekly cap","observedAt":"2026-03-04T11:50:00Z",
        "limits":[{"kind":"weekly_all","group":"all","model":"Opus","usedPercent":80.5,
                   "resetsAt":"2026-03-06T00:00:00Z","severity":"warning","active":true}],
        "extraUsage":{"enabled":true},"spend":{"estimatedUsd":12.5,"since":"2026-03-01T00:00:00Z","rounds":9}})");
}

// A limit with no group, model or active flag, so only kind, percentage, severity word and reset
// time vary.
UsageLimit limit(std::string kind, double percent, std::optional<std::string> severity = std::nullopt,
                 std::optional<Date> resetsAt = std::nullopt) {
    return UsageLimit{std::move(kind), std::nullopt, std::nullopt, percent, resetsAt, std::move(severity), false};
}

TEST(AgentRunUsage, EveryKeyFallsBackOnItsOwnAndOnlyTheKeyIsRequired) {
    // Each entry pairs a JSON pointer into the account with a wrongly typed replacement and marks
    // the key required or best effort; only /key is marked required.
    ModelCases::check<UsageAccount>(account(), {
                                                   {"/key", Kind::required, 1},
                                                   {"/orgId", Kind::bestEffort, 1},
                                                   {"/label", Kind::bestEffort, 1},
                                                   {"/kind", Kind::bestEffort, 1},
                                                   {"/plan", Kind::bestEffort, 1},
                                                   {"/runner", Kind::bestEffort, 1},
                                                   {"/status", Kind::bestEffort, 1},
                                                   {"/reason", Kind::bestEffort, 1},
                                                   {"/observedAt", Kind::bestEffort, "recently"},
                                                   {"/limits", Kind::bestEffort, "x"},
                                                   {"/extraUsage", Kind::bestEffort, true},
                                                   {"/extraUsage/enabled", Kind::bestEffort, "yes"},
                                                   {"/spend", Kind::bestEffort, 12.5},
                                                   {"/spend/estimatedUsd", Kind::bestEffort, "12.5"},
                                                   {"/spend/since", Kind::bestEffort, 1},
                                                   {"/spend/rounds", Kind::bestEffort, 9.5},
                                                   {"/limits/0/kind", Kind::bestEffort, 1},
                                                   {"/limits/0/group", Kind::bestEffort, 1},
                                                   {"/limits/0/model", Kind::bestEffort, 1},
                                                   {"/limits/0/usedPercent", Kind::bestEffort, "80"},
                                                   {"/limits/0/resetsAt", Kind::bestEffort, 0},
                                                   {"/limits/0/severity", Kind::bestEffort, 2},
                                                   {"/limits/0/active", Kind::bestEffort, 1},
                                               });

    auto usage = [](const char* json) { return Json::decode<RunnerUsage>(Json::parse(json)).accounts; };
    EXPECT_TRUE(usage("{}").empty());
    EXPECT_TRUE(usage(R"({"accounts":"x"})").empty());
    EXPECT_FALSE(ModelCases::decodes<RunnerUsage>(Json::parse("[]")));
    // Entries that aren't objects or lack a string key are dropped, leaving two accounts. A
    // present but empty label is kept, while an absent one falls back to the key. id joins org,
    // runner and key with slashes, so missing parts leave "//k2". An empty status is not
    // available, and the kind match is case-sensitive, so API_KEY is not an API key. Among the
    // limits, the string is dropped and the empty object decodes to a default limit.
    auto accounts = usage(R"({"accounts":[3,{"label":"keyless"},{"key":5},{"key":"k1","label":""},
                                          {"key":"k2","limits":[{},"x"],"status":"","kind":"API_KEY"}]})");
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0].label, "") << "a present label is taken as sent";
    const auto& bare = accounts[1];
    EXPECT_EQ(bare.label, "k2");
    EXPECT_EQ(bare.id(), "//k2");
    EXPECT_FALSE(bare.isAvailable());
    EXPECT_FALSE(bare.isAPIKey());
    ASSERT_EQ(bare.limits.size(), 1u);
    const auto& empty = bare.limits[0];
    EXPECT_EQ(empty, (UsageLimit{}));
    // A default limit counts as scoped and is named unknown; at 0% with no word it is normal, so
    // it is not shown.
    EXPECT_TRUE(empty.isScoped());
    EXPECT_EQ(limitName(empty), "unknown");
    EXPECT_EQ(severity(empty), UsageSeverity::normal);
    EXPECT_TRUE(shownLimits(bare, at("2026-03-04T12:00:00Z")).empty());

    // With only a key, the label falls back to it, kind defaults to subscription, and the missing
    // status still counts as available.
    auto keyOnly = usage(R"({"accounts":[{"key":"k3"}]})").at(0);
    EXPECT_EQ(keyOnly.label, "k3");
    EXPECT_EQ(keyOnly.kind, "subscription");
    EXPECT_TRUE(keyOnly.isAvailable());
    EXPECT_EQ(Json::decode<UsageAccount>(account()).id(), "o1/mac-mini/max-1");
    EXPECT_TRUE(Json::decode<UsageAccount>(account()).isAPIKey());
}

TEST(AgentRunUsage, SeverityTakesTheServiceExactWordElseThePercentage) {
    struct Case {
        double percent;
        std::optional<std::string> word;
        UsageSeverity expected;
        const char* text;
    };
    // Without a word, 75 and 90 on the raw value are the thresholds for warning and critical, so
    // 74.6 is normal though it prints as 75%. An exact lowercase word wins in either direction.
    // Critical is not recognised, so 95 falls back to critical and 10 to normal.
    const Case cases[] = {
        {74.6, std::nullopt, UsageSeverity::normal, "75%"},  {75.0, std::nullopt, UsageSeverity::warning, "75%"},
        {89.9, std::nullopt, UsageSeverity::warning, "90%"}, {90.0, std::nullopt, UsageSeverity::critical, "90%"},
        {10, "critical", UsageSeverity::critical, "10%"},    {95, "normal", UsageSeverity::normal, "95%"},
        {50, "warning", UsageSeverity::warning, "50%"},      {95, "Critical", UsageSeverity::critical, "95%"},
        {10, "Critical", UsageSeverity::normal, "10%"},
    };
    const Date now = at("2026-03-04T12:00:00Z");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.percent) + " " + c.word.value_or("-"));
        const auto scoped = limit("seven_day_opus", c.percent, c.word);
        EXPECT_EQ(severity(scoped), c.expected);
        EXPECT_EQ(percentText(c.percent), c.text);
        UsageAccount holder;
        holder.limits = {scoped};
        // A scoped limit is shown when its severity is above normal or it is at 75% or more, so 95
        // with the word normal still shows.
        EXPECT_EQ(shownLimits(holder, now).size(), c.expected != UsageSeverity::normal || c.percent >= 75 ? 1u : 0u);
    }
}

TEST(AgentRunUsage, ShownLimitsPutWeeklyAndFiveHourFirstAndDropResetScopedOnes) {
    const Date now = at("2026-03-04T12:00:00Z");
    UsageAccount a;
    a.limits = {limit("seven_day_opus", 80),
                limit("five_hour", 10),
                limit("weekly_all", 20, "normal"),
                limit("weekly_all", 30),
                limit("seven_day_sonnet", 95, std::nullopt, now),
                limit("five_hour", 95, std::nullopt, now)};
    // Weekly limits come first in their given order, then five-hour ones, then the rest. The
    // scoped seven_day_sonnet limit whose reset time is now is dropped, while the five-hour one
    // with the same reset time stays.
    const std::vector<UsageLimit> expected{a.limits[2], a.limits[3], a.limits[1], a.limits[5], a.limits[0]};
    EXPECT_EQ(shownLimits(a, now), expected);
    // weeklyLimit picks the first weekly_all limit.
    EXPECT_EQ(weeklyLimit(a), a.limits[2]);
    EXPECT_EQ(weeklyLimit(UsageAccount{}), std::nullopt);

    // A limit has reset once its reset time is not after now; a limit with no reset time has not,
    // and a reset limit drops to normal severity.
    EXPECT_TRUE(hasReset(a.limits[4], now));
    EXPECT_FALSE(hasReset(a.limits[4], now - 1ms));
    EXPECT_FALSE(hasReset(a.limits[0], now));
    EXPECT_EQ(severity(a.limits[4], now), UsageSeverity::normal);
    EXPECT_EQ(severity(a.limits[4], now - 1ms), UsageSeverity::critical);
}

TEST(AgentRunUsage, FiguresGoStaleAfterHalfAnHour) {
    const Date observed = at("2026-03-04T12:00:00Z");
    UsageAccount a;
    // Figures with no observation time count as stale. Otherwise they go stale only more than 1800
    // s after it, and an observation in the future is not stale.
    EXPECT_TRUE(usageIsStale(a, observed));
    a.observedAt = observed;
    EXPECT_FALSE(usageIsStale(a, observed + 1800s));
    EXPECT_TRUE(usageIsStale(a, observed + 1801s));
    EXPECT_FALSE(usageIsStale(a, observed - 1h));
}

TEST(AgentRunUsage, ResetAndSpendTextsCountFromNowAndNameDaysInTheCalendarZone) {
    auto utc = ModelSamples::calendarIn("UTC");
    auto tokyo = ModelSamples::calendarIn("Asia/Tokyo");
    auto berlin = ModelSamples::calendarIn("Europe/Berlin");
    const Date now = at("2026-03-04T12:00:00Z");  // a Wednesday

    struct Reset {
        std::optional<std::chrono::milliseconds> ahead;
        const char* expected;  // null: no text
    };
    // A time at or before now reads "reset". Under an hour, minutes are truncated but never shown
    // below 1m (500 ms and 30 s give 1m, 3599 s gives 59m). Under a day, hours are truncated (90
    // minutes is 1h, 86,399 s is 23h).
    const Reset resets[] = {
        {std::nullopt, nullptr}, {-10s, "reset"},         {0s, "reset"},
        {500ms, "resets in 1m"}, {30s, "resets in 1m"},   {3599s, "resets in 59m"},
        {3600s, "resets in 1h"}, {90min, "resets in 1h"}, {86399s, "resets in 23h"},
    };
    for (const auto& r : resets) {
        auto text = resetText(r.ahead ? std::optional(now + *r.ahead) : std::nullopt, now, *utc);
        EXPECT_EQ(text, r.expected ? std::optional<std::string>(r.expected) : std::nullopt)
            << (r.ahead ? r.ahead->count() : -1);
    }
    // Past a day, the weekday is named in the calendar's zone: the same late-evening UTC instant
    // falls on the following day in Tokyo, turning Thu into Fri.
    const Date thursdayLate = at("2026-03-05T23:30:00Z");
    EXPECT_EQ(resetText(thursdayLate, now, *utc), "resets Thu");
    EXPECT_EQ(resetText(thursdayLate, now, *tokyo), "resets Fri");

    struct SpendCase {
        Spend spend;
        const icu::Calendar* calendar;
        const char* expected;
    };
    // Amounts print with two decimals between "~$" and "est.". A since time on the current
    // calendar day reads "today", and the zone decides that: 23:30 UTC the day before is today in
    // Berlin. Less than seven days away, even ahead of now, names the weekday. Exactly seven days
    // back or more gives day and month.
    const SpendCase spends[] = {
        {{12.5, std::nullopt, 3}, utc.get(), "~$12.50 est."},
        {{0, std::nullopt, 0}, utc.get(), "~$0.00 est."},
        {{2.675, std::nullopt, 0}, utc.get(), "~$2.67 est."},  // as C's "%.2f" rounds the binary value
        {{1234567.5, std::nullopt, 0}, utc.get(), "~$1234567.50 est."},
        {{4, at("2026-03-04T00:00:00Z"), 0}, utc.get(), "~$4.00 est. since today"},
        {{4, at("2026-03-03T23:30:00Z"), 0}, utc.get(), "~$4.00 est. since Tue"},
        {{4, at("2026-03-03T23:30:00Z"), 0}, berlin.get(), "~$4.00 est. since today"},
        {{31.75, at("2026-02-26T12:00:01Z"), 0}, utc.get(), "~$31.75 est. since Thu"},
        {{31.75, at("2026-02-26T12:00:00Z"), 0}, utc.get(), "~$31.75 est. since 26 Feb"},
        {{31.75, at("2026-02-03T08:00:00Z"), 0}, utc.get(), "~$31.75 est. since 3 Feb"},
        {{1, at("2026-03-06T09:00:00Z"), 0}, utc.get(), "~$1.00 est. since Fri"},
    };
    for (const auto& s : spends) EXPECT_EQ(spendText(s.spend, now, *s.calendar), s.expected);
}

TEST(AgentRunUsage, PlanLabelsLimitNamesAndPercentages) {
    const std::pair<std::optional<std::string>, std::optional<std::string>> plans[] = {
        {std::nullopt, std::nullopt}, {"", std::nullopt},          {"___", std::nullopt}, {"max", "Max"},
        {"max_20x", "Max 20x"},       {"team__plus", "Team plus"}, {"_pro_", "Pro"},      {"ßtarter", "SStarter"},
        {"élan_vital", "Élan vital"},
    };
    // planLabel turns underscores into single spaces and trims them at the ends. It upper-cases
    // only the first letter, with full case mapping, so ß becomes SS. An empty or all-underscore
    // plan has no label.
    for (const auto& [plan, label] : plans) EXPECT_EQ(planLabel(plan), label) << plan.value_or("(none)");

    auto named = limit("seven_day_opus", 0);
    EXPECT_EQ(limitName(named), "seven day opus");
    // A non-empty model names the limit; otherwise the kind is spaced out, with weekly_all and
    // five_hour given fixed short names.
    named.model = "";
    EXPECT_EQ(limitName(named), "seven day opus");
    named.model = "Opus 4";
    EXPECT_EQ(limitName(named), "Opus 4");
    EXPECT_EQ(limitName(limit("weekly_all", 0)), "Weekly");
    EXPECT_EQ(limitName(limit("five_hour", 0)), "5h");

    const std::pair<double, const char*> percents[] = {
        {74.5, "75%"}, {0.4, "0%"}, {-0.5, "-1%"}, {100, "100%"}, {std::nan(""), "0%"}, {1e300, "9223372036854775807%"},
    };
    for (const auto& [value, text] : percents) EXPECT_EQ(percentText(value), text) << value;
}

TEST(AgentRunUsage, FetchesTheRunnersUsage) {
    // The entry pairs the call with a GET on the usage path, no request body, and a reply built
    // from the sample account; the call's check reads the first account's key back out of that
    // reply.
    const EndpointTable::Endpoint endpoints[] = {
        {"agentRunUsage", [](auto& c) { EXPECT_EQ(RunEndpoints::agentRunUsage(c).accounts.at(0).key, "max-1"); }, "GET",
         "/api/desktop/agent-runs/usage", std::nullopt,
         Json::compact(Json::Value{{"accounts", Json::Value::array({account()})}})},
    };
    EndpointTable::check(endpoints, std::chrono::seconds(20));
}

}
