/*
 * Gives each day rounding its display label and turns a project into JSON and back, with defaults
 * for every key but the id.
 */
#include "PennoakCore/Time/Project.h"

#include "Platform/Json.h"

std::string_view DayRoundings::label(DayRounding rounding) {
    switch (rounding) {
    case DayRounding::exact: return "Exact (hours \u00F7 day length)";
    case DayRounding::nearestHalf: return "Nearest half day";
    case DayRounding::halfUp: return "Round up to half days";
    case DayRounding::fullUp: return "Round up to full days";
    }
    // Reached only by a value outside the four cases, which gets no label.
    return "";
}

Project Project::fromJson(const Json::Value& value) {
    Project out;
    out.id = TimeJSON::requiredUuid(value, "id");
    // Each `valueOr` falls back to the default already in `out`, so the defaults live only in the
    // struct.
    out.name = Json::valueOr(value, "name", out.name);
    out.colorHex = Json::valueOr(value, "colorHex", out.colorHex);
    // An absent day rate reads as the default `Decimal`, not as missing; the field itself isn't
    // optional.
    out.dayRate = Json::decimalIfPresent(value, "dayRate").value_or(Decimal());
    out.currency = Json::valueOr(value, "currency", out.currency);
    out.hoursPerDay = TimeJSON::finiteOr(value, "hoursPerDay", out.hoursPerDay);
    out.rounding = TimeJSON::wordIfPresent<DayRounding>(value, "rounding", false).value_or(DayRounding::exact);
    out.capAtOneDay = Json::valueOr(value, "capAtOneDay", false);
    out.archived = Json::valueOr(value, "archived", false);
    out.pennoakOrgId = Json::optional<std::string>(value, "pennoakOrgId");
    out.client = Json::optional<ClientDetails>(value, "client");
    out.keywords = Json::optional<std::vector<std::string>>(value, "keywords");
    out.boards = Json::optional<std::vector<std::string>>(value, "boards");
    out.updatedAt = TimeJSON::dateIfPresent(value, "updatedAt");
    return out;
}

Json::Value Project::toJson(TimeJSON::Dates dates) const {
    // The billing settings are written on every save, defaults included; the client and
    // `updatedAt` only when set.
    Json::Value out = {{"id", id},
                       {"name", name},
                       {"colorHex", colorHex},
                       {"dayRate", Json::encode(dayRate)},
                       {"currency", currency},
                       {"hoursPerDay", TimeJSON::number(hoursPerDay, "hoursPerDay")},
                       {"rounding", rawValue(rounding)},
                       {"capAtOneDay", capAtOneDay},
                       {"archived", archived}};
    Json::put(out, "pennoakOrgId", pennoakOrgId);
    if (client) out["client"] = client->toJson(dates);
    Json::put(out, "keywords", keywords);
    Json::put(out, "boards", boards);
    // `dates` chooses how the stamp is written; the same choice goes to the client's details.
    if (updatedAt) out["updatedAt"] = TimeJSON::stamp(*updatedAt, dates);
    return out;
}
