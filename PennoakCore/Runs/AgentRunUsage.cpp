/*
 * Decodes the service's usage answer into limits, extra usage, spend, accounts and the runner's
 * account list, encodes them back, and words one account for the usage panel. Every key is read
 * through `orDefault` or the lenient readers except an account's "key", which uses
 * `Json::required`. Encoding writes the plain fields directly and hands each optional or list to
 * `Json::put`. The panel functions read only their arguments: the current time and an ICU calendar
 * that decides day starts and weekday names.
 */
#include "PennoakCore/Runs/AgentRunUsage.h"

#include "PennoakCore/Models/DueDate.h"
#include "Platform/LenientFields.h"
#include "Platform/NumberText.h"
#include "Platform/Numbers.h"
#include "Platform/Text.h"

#include <unicode/calendar.h>

#include <algorithm>

namespace Pennoak {

namespace {

// `lenientMember` yields an optional, and `value_or` puts `fallback` in its place, so a missing or
// mistyped "kind" becomes "unknown".
template <class T>
T orDefault(const Json::Value& v, std::string_view key, T fallback) {
    return JsonFields::lenientMember<T>(v, key).value_or(std::move(fallback));
}

}

UsageLimit UsageLimit::fromJson(const Json::Value& v) {
    JsonFields::requireObject(v);
    // The braces fill `UsageLimit` in field order: kind, group, model, usedPercent, resetsAt,
    // severity, active. Reordering the struct would swap group and model silently, because both
    // are optional texts.
    return {orDefault<std::string>(v, "kind", "unknown"), JsonFields::lenientMember<std::string>(v, "group"),
            JsonFields::lenientMember<std::string>(v, "model"),       orDefault<double>(v, "usedPercent", 0),
            JsonFields::lenientMember<Date>(v, "resetsAt"),           JsonFields::lenientMember<std::string>(v, "severity"),
            orDefault<bool>(v, "active", false)};
}

Json::Value UsageLimit::toJson() const {
    Json::Value out = {{"kind", kind}, {"usedPercent", usedPercent}, {"active", active}};
    Json::put(out, "group", group);
    Json::put(out, "model", model);
    Json::put(out, "resetsAt", resetsAt);
    Json::put(out, "severity", severity);
    return out;
}

ExtraUsage ExtraUsage::fromJson(const Json::Value& v) {
    JsonFields::requireObject(v);
    return {orDefault<bool>(v, "enabled", false)};
}

Json::Value ExtraUsage::toJson() const { return {{"enabled", enabled}}; }

Spend Spend::fromJson(const Json::Value& v) {
    JsonFields::requireObject(v);
    return {orDefault<double>(v, "estimatedUsd", 0), JsonFields::lenientMember<Date>(v, "since"),
            orDefault<std::int64_t>(v, "rounds", 0)};
}

Json::Value Spend::toJson() const {
    Json::Value out = {{"estimatedUsd", estimatedUsd}, {"rounds", rounds}};
    Json::put(out, "since", since);
    return out;
}

// An account with orgId "o", no runner and key "k" gives "o//k".
std::string UsageAccount::id() const { return orgId.value_or("") + "/" + runner.value_or("") + "/" + key; }

UsageAccount UsageAccount::fromJson(const Json::Value& v) {
    JsonFields::requireObject(v);
    UsageAccount a;
    a.orgId = JsonFields::lenientMember<std::string>(v, "orgId");
    // Only this read fails the account. It must come before `label`, whose default is the key just
    // read.
    a.key = Json::required<std::string>(v, "key");
    a.label = orDefault<std::string>(v, "label", a.key);
    a.kind = orDefault<std::string>(v, "kind", "subscription");
    a.plan = JsonFields::lenientMember<std::string>(v, "plan");
    a.runner = JsonFields::lenientMember<std::string>(v, "runner");
    a.status = orDefault<std::string>(v, "status", "ok");
    a.reason = JsonFields::lenientMember<std::string>(v, "reason");
    a.observedAt = JsonFields::lenientMember<Date>(v, "observedAt");
    a.limits = JsonFields::lenientList<UsageLimit>(v, "limits");
    a.extraUsage = JsonFields::lenientMember<ExtraUsage>(v, "extraUsage");
    a.spend = JsonFields::lenientMember<Spend>(v, "spend");
    return a;
}

Json::Value UsageAccount::toJson() const {
    Json::Value out = {{"key", key}, {"label", label}, {"kind", kind}, {"status", status}};
    Json::put(out, "orgId", orgId);
    Json::put(out, "plan", plan);
    Json::put(out, "runner", runner);
    Json::put(out, "reason", reason);
    Json::put(out, "observedAt", observedAt);
    Json::put(out, "limits", limits);
    Json::put(out, "extraUsage", extraUsage);
    Json::put(out, "spend", spend);
    return out;
}

RunnerUsage RunnerUsage::fromJson(const Json::Value& v) {
    JsonFields::requireObject(v);
    return {JsonFields::lenientList<UsageAccount>(v, "accounts")};
}

Json::Value RunnerUsage::toJson() const {
    Json::Value out = Json::Value::object();
    Json::put(out, "accounts", accounts);
    return out;
}

}

namespace AgentRunReview {

using Pennoak::UsageAccount;
using Pennoak::UsageLimit;

namespace {

// The result is negative when `to` lies before `from`.
double secondsBetween(Date from, Date to) { return std::chrono::duration<double>(to - from).count(); }

std::string weekday(Date date, const icu::Calendar& calendar) { return DueDate::formatted(date, "EEE", calendar); }

bool sameDay(Date a, Date b, const icu::Calendar& calendar) {
    return DueDate::startOfDay(a, calendar) == DueDate::startOfDay(b, calendar);
}

}

// The service's word wins only when it is exactly one of the three. With "high" at 80 %, or no
// word at 80 %, the percentage decides: warning.
UsageSeverity severity(const UsageLimit& limit) {
    if (limit.severity == "critical") return UsageSeverity::critical;
    if (limit.severity == "warning") return UsageSeverity::warning;
    if (limit.severity == "normal") return UsageSeverity::normal;
    if (limit.usedPercent >= 90) return UsageSeverity::critical;
    if (limit.usedPercent >= 75) return UsageSeverity::warning;
    return UsageSeverity::normal;
}

// A reset time equal to `now` already counts as reset.
bool hasReset(const UsageLimit& limit, Date now) { return limit.resetsAt && *limit.resetsAt <= now; }

UsageSeverity severity(const UsageLimit& limit, Date now) {
    return hasReset(limit, now) ? UsageSeverity::normal : severity(limit);
}

// Three passes keep each kind in account order and put weekly ahead of five-hour wherever they sit
// in the list. A scoped limit at 50 % that the service marks "warning" shows. One marked "normal"
// at 80 % still shows through the percentage. One at 95 % that has reset does not.
std::vector<UsageLimit> shownLimits(const UsageAccount& account, Date now) {
    std::vector<UsageLimit> shown;
    for (const auto& limit : account.limits)
        if (limit.isWeeklyAll()) shown.push_back(limit);
    for (const auto& limit : account.limits)
        if (limit.isFiveHour()) shown.push_back(limit);
    for (const auto& limit : account.limits) {
        if (!limit.isScoped() || hasReset(limit, now)) continue;
        if (severity(limit) != UsageSeverity::normal || limit.usedPercent >= 75) shown.push_back(limit);
    }
    return shown;
}

// Only the first "weekly_all" limit is returned.
std::optional<UsageLimit> weeklyLimit(const UsageAccount& account) {
    for (const auto& limit : account.limits)
        if (limit.isWeeklyAll()) return limit;
    return std::nullopt;
}

// The comparison is strict, so figures exactly 1800 s old are not yet stale.
bool usageIsStale(const UsageAccount& account, Date now) {
    return !account.observedAt || now - *account.observedAt > usageStaleAfter;
}

std::optional<std::string> resetText(std::optional<Date> resetsAt, Date now, const icu::Calendar& calendar) {
    if (!resetsAt) return std::nullopt;
    const double remaining = secondsBetween(now, *resetsAt);
    if (remaining <= 0) return "reset";
    // Minutes are truncated but never below 1: 30 s gives "resets in 1m", 150 s gives "2m".
    if (remaining < 3600)
        return "resets in " + std::to_string(std::max<std::int64_t>(1, std::int64_t(remaining / 60))) + "m";
    // Hours are truncated: 5400 s gives "resets in 1h". From 86400 s on, only the weekday is
    // shown.
    if (remaining < 86400) return "resets in " + std::to_string(std::int64_t(remaining / 3600)) + "h";
    return "resets " + weekday(*resetsAt, calendar);
}

std::string spendText(const Pennoak::Spend& spend, Date now, const icu::Calendar& calendar) {
    // `Text::fixed` writes two decimals, so 12.5 gives "~$12.50 est.".
    std::string text = "~$" + Text::fixed(spend.estimatedUsd, 2) + " est.";
    if (!spend.since) return text;
    const Date since = *spend.since;
    // The day test uses the calendar's start of day, so a few hours back across midnight is
    // already a weekday.
    if (sameDay(since, now, calendar)) return text + " since today";
    // 518400 s is six days. Anything older, or lying in the future, takes the day-and-month form.
    if (secondsBetween(since, now) < 518400) return text + " since " + weekday(since, calendar);
    return text + " since " + DueDate::formatted(since, "d MMM", calendar);
}

std::optional<std::string> planLabel(const std::optional<std::string>& plan) {
    if (!plan) return std::nullopt;
    // `nonEmptyPieces` drops empty parts, so "__max_20x" gives "Max 20x". A plan of only
    // underscores gives nothing.
    auto pieces = Text::nonEmptyPieces(*plan, "_");
    if (pieces.empty()) return std::nullopt;
    // The first character is taken as a text and cut by its byte size, so a multi-byte first
    // letter is replaced whole. Only the first piece is capitalised: "pro_plan" gives "Pro plan".
    auto first = Text::characters(pieces[0]).front();
    pieces[0] = Text::uppercased(first) + pieces[0].substr(first.size());
    return Text::joined(pieces, " ");
}

std::string limitName(const UsageLimit& limit) {
    // A non-empty model wins even for the weekly and five-hour limits.
    if (limit.model && !limit.model->empty()) return *limit.model;
    if (limit.isWeeklyAll()) return "Weekly";
    if (limit.isFiveHour()) return "5h";
    std::string name = limit.kind;
    // Every underscore becomes a space: "opus_weekly" gives "opus weekly".
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

// 74.5 gives "75%".
std::string percentText(double percent) { return std::to_string(Numbers::nearestWhole(percent)) + "%"; }

}
