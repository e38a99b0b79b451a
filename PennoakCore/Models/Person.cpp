/*
 * Decodes and writes the signed-in person, their organisations and their boards. Each
 * organisation's feature list drives the unattended-run checks: `has` looks for an exact feature
 * word, and `agentRunOrgIds` collects the organisations that hold "agent_runs". Billing is the one
 * part read leniently.
 */
#include "PennoakCore/Models/Person.h"

#include "Platform/Json.h"
#include "Platform/LenientFields.h"

#include <algorithm>

namespace Pennoak {

using Json::optional;
using Json::put;
using Json::required;

Me::User Me::User::fromJson(const Json::Value& v) {
    return {required<std::string>(v, "id"), required<std::string>(v, "name"), optional<std::string>(v, "email"),
            optional<std::string>(v, "timezone"), optional<bool>(v, "timezoneAuto")};
}

Json::Value Me::User::toJson() const {
    Json::Value out = {{"id", id}, {"name", name}};
    put(out, "email", email);
    put(out, "timezone", timezone);
    put(out, "timezoneAuto", timezoneAuto);
    return out;
}

bool Me::Org::has(std::string_view feature) const {
    // False when the service sent no feature list; an empty list also gives false.
    return features && std::find(features->begin(), features->end(), feature) != features->end();
}

Me::Org Me::Org::fromJson(const Json::Value& v) {
    Me::Org org{required<std::string>(v, "id"), required<std::string>(v, "name"), required<bool>(v, "personal"),
                optional<std::vector<std::string>>(v, "features")};
    // Billing is set only when "billing" is a JSON object; a missing or non-object value leaves it
    // absent, and an unreadable "itemsUsed" becomes an absent count rather than a failure.
    if (const auto* billing = Json::member(v, "billing"); billing && billing->is_object())
        org.billing = Billing{JsonFields::lenientMember<std::int64_t>(*billing, "itemsUsed")};
    return org;
}

Json::Value Me::Org::toJson() const {
    Json::Value out = {{"id", id}, {"name", name}, {"personal", personal}};
    put(out, "features", features);
    // Billing is written back as an object, and that object is empty when the count is absent, so
    // a billing that was read survives a round trip.
    if (billing) {
        Json::Value usage = Json::Value::object();
        put(usage, "itemsUsed", billing->itemsUsed);
        out["billing"] = usage;
    }
    return out;
}

std::set<std::string> Me::agentRunOrgIds() const {
    // A set, so each id appears once and in sorted order even if organisations repeat.
    std::set<std::string> ids;
    for (const auto& org : orgs)
        if (org.has(agentRunsFeature)) ids.insert(org.id);
    return ids;
}

Me Me::fromJson(const Json::Value& v) {
    return {required<User>(v, "user"), optional<std::string>(v, "personalOrgId"), required<std::vector<Org>>(v, "orgs"),
            required<std::vector<ProjectRef>>(v, "projects")};
}

Json::Value Me::toJson() const {
    Json::Value out = Json::Value::object();
    put(out, "user", user);
    put(out, "personalOrgId", personalOrgId);
    put(out, "orgs", orgs);
    put(out, "projects", projects);
    return out;
}

}
