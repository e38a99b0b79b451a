#pragma once
// The usage of the agent accounts that runners of unattended runs work through, as the service
// reports it, and the rules that word one account for a usage panel: which limits show and in
// which order, each limit's severity, name and percentage, the reset and spend texts, the plan
// label and when the figures are stale.
//
// Read leniently, key by key: a missing, null or mistyped value takes its default and never fails
// another key. Only an account without a text "key", and an entry that is no object, is left out
// (uncounted); the answer as a whole fails only when it is no object. The panel rules are pure;
// the current time and the calendar whose zone days and weekdays are told in are arguments.
#include "Platform/Iso8601.h"
#include "Platform/JsonFwd.h"

#include <unicode/uversion.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

namespace Pennoak {

struct UsageLimit {
    std::string kind = "unknown";  // "five_hour", "weekly_all", or any other word for a scoped limit
    std::optional<std::string> group = std::nullopt;
    std::optional<std::string> model = std::nullopt;  // names the limit when not empty
    double usedPercent = 0;                           // 100 is the whole limit
    std::optional<Date> resetsAt = std::nullopt;
    std::optional<std::string> severity = std::nullopt;  // the service's "normal", "warning" or "critical"
    bool active = false;

    bool isWeeklyAll() const { return kind == "weekly_all"; }
    bool isFiveHour() const { return kind == "five_hour"; }
    bool isScoped() const { return !isWeeklyAll() && !isFiveHour(); }

    static UsageLimit fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const UsageLimit&) const = default;
};

struct ExtraUsage {
    bool enabled = false;

    static ExtraUsage fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const ExtraUsage&) const = default;
};

struct Spend {
    double estimatedUsd = 0;
    std::optional<Date> since = std::nullopt;  // start of the period the estimate covers
    std::int64_t rounds = 0;                   // as sent

    static Spend fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const Spend&) const = default;
};

struct UsageAccount {
    std::optional<std::string> orgId = std::nullopt;
    std::string key;                    // required
    std::string label;                  // the key when missing; an empty text is kept
    std::string kind = "subscription";  // "subscription", "api_key" or another word as sent
    std::optional<std::string> plan = std::nullopt;
    std::optional<std::string> runner = std::nullopt;
    std::string status = "ok";  // any other word: the account can't be used
    std::optional<std::string> reason = std::nullopt;
    std::optional<Date> observedAt = std::nullopt;
    std::vector<UsageLimit> limits;
    std::optional<ExtraUsage> extraUsage = std::nullopt;
    std::optional<Spend> spend = std::nullopt;

    // orgId "/" runner "/" key, absent parts written empty.
    std::string id() const;
    bool isAPIKey() const { return kind == "api_key"; }
    bool isAvailable() const { return status == "ok"; }

    static UsageAccount fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const UsageAccount&) const = default;
};

struct RunnerUsage {
    std::vector<UsageAccount> accounts;

    static RunnerUsage fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const RunnerUsage&) const = default;
};

}

namespace AgentRunReview {

enum class UsageSeverity { normal, warning, critical };

// Figures observed longer ago than this are stale.
inline constexpr std::chrono::seconds usageStaleAfter{1800};

// The service's exact word when it sent one of the three, else the percentage: 90 or more
// critical, 75 or more warning.
UsageSeverity severity(const Pennoak::UsageLimit&);
// Whether the limit has a reset time not later than `now`.
bool hasReset(const Pennoak::UsageLimit&, Date now);
// `normal` once the limit has reset, else the severity above.
UsageSeverity severity(const Pennoak::UsageLimit&, Date now);

// The "weekly_all" limits, then the "five_hour" ones, always; then the scoped limits that have not
// reset and are at 75 % or more or not `normal`. Each part in the account's order.
std::vector<Pennoak::UsageLimit> shownLimits(const Pennoak::UsageAccount&, Date now);
std::optional<Pennoak::UsageLimit> weeklyLimit(const Pennoak::UsageAccount&);

// Stale without an observation time, or when `now` lies more than `usageStaleAfter` after it.
bool usageIsStale(const Pennoak::UsageAccount&, Date now);

// "reset", "resets in 12m", "resets in 5h", or "resets" and the weekday ("resets Thu"); nothing
// without a date.
std::optional<std::string> resetText(std::optional<Date> resetsAt, Date now, const icu::Calendar&);

// "~$12.50 est.", then " since " and "today", a weekday within six days, or day and month ("3 Mar").
std::string spendText(const Pennoak::Spend&, Date now, const icu::Calendar&);

// The plan's words between "_" joined by spaces, the first letter in upper case ("max_20x" gives
// "Max 20x"); nothing for a plan without words.
std::optional<std::string> planLabel(const std::optional<std::string>& plan);

// The model when not empty, else "Weekly", "5h", or the kind with "_" read as spaces.
std::string limitName(const Pennoak::UsageLimit&);

// Whole percent, halves away from zero: "75%".
std::string percentText(double percent);

}
