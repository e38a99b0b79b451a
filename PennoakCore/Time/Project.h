#pragma once
// A project: one thing the person tracks and bills time for, with its billing settings.
#include "PennoakCore/Time/Business.h"
#include "PennoakCore/Time/TimeJSON.h"
#include "Platform/Decimal.h"

#include <optional>
#include <string>
#include <vector>

// How a day's tracked hours become billable days.
enum class DayRounding { exact, nearestHalf, halfUp, fullUp };

template <>
struct EnumWords<DayRounding> {
    static constexpr std::pair<DayRounding, std::string_view> cases[] = {{DayRounding::exact, "exact"},
                                                                        {DayRounding::nearestHalf, "nearestHalf"},
                                                                        {DayRounding::halfUp, "halfUp"},
                                                                        {DayRounding::fullUp, "fullUp"}};
};

namespace DayRoundings {
inline constexpr std::array allCases{DayRounding::exact, DayRounding::nearestHalf, DayRounding::halfUp,
                                     DayRounding::fullUp};
std::string_view label(DayRounding rounding);  // "Exact (hours ÷ day length)", ...
}

struct Project {
    std::string id;  // a UUID, upper case
    std::string name;
    std::string colorHex = "#6366f1";
    Decimal dayRate;
    std::string currency = "GBP";
    double hoursPerDay = 8;
    DayRounding rounding = DayRounding::exact;
    bool capAtOneDay = false;  // one calendar day never bills more than one day
    bool archived = false;
    std::optional<std::string> pennoakOrgId;
    std::optional<ClientDetails> client;
    std::optional<std::vector<std::string>> keywords;
    // Absent: none chosen (the organisation's boards count); empty: no boards.
    std::optional<std::vector<std::string>> boards;
    std::optional<Date> updatedAt;  // set by change tracking only

    // "id" is required; every other key takes its default when absent or null. An unknown rounding
    // word fails the record.
    static Project fromJson(const Json::Value& value);
    // Throws `TimeJSON::NotFinite` for a `hoursPerDay` JSON can't carry.
    Json::Value toJson(TimeJSON::Dates dates = TimeJSON::Dates::store) const;
    bool operator==(const Project&) const = default;
};
