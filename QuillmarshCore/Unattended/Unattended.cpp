/*
 * Reads and writes a consent as a JSON object, and decides whether a stored consent still covers
 * the terms built now.
 */
#include "QuillmarshCore/Unattended/Unattended.h"

#include "Platform/LenientFields.h"
#include "Platform/TarnJSON.h"

namespace Unattended {

bool Consent::covers(const std::vector<std::string>& shown, Remote::Kind kind) const {
    // All three must match. A consent given under version 2, or for another origin kind, or with
    // the same widenings in a different order, covers nothing. An absent origin never equals a
    // kind.
    return version == termsVersion && origin == kind && widenings == shown;
}

Consent Consent::fromJson(const Json::Value& value) {
    JsonFields::requireObject(value, "a consent");
    Consent consent;
    // A missing key keeps its default, so a record with no version reads as version 0 and never
    // covers the current terms.
    consent.version = Json::valueOr(value, "version", 0);
    consent.publishes = Json::valueOr(value, "publishes", false);
    consent.localServers = Json::valueOr(value, "localServers", false);
    // `lenient` lets an unfamiliar access word fall back to sandboxed instead of failing the whole
    // consent.
    consent.access = JsonFields::lenient(value, "access", JsonFields::as<Access>).value_or(Access::sandboxed);
    // A missing date reads as the default `Date`.
    consent.at = JsonFields::member(value, "at", TarnJSON::date).value_or(Date{});
    consent.widenings = Json::valueOr(value, "widenings", std::vector<std::string>{});
    // Not the catch-all of an unfamiliar word: an origin that doesn't read is one never agreed to.
    if (auto word = JsonFields::lenient(value, "origin", JsonFields::as<std::string>))
        consent.origin = fromRawValue<Remote::Kind>(*word);
    return consent;
}

Json::Value Consent::toJson() const {
    Json::Value out = Json::Value::object();
    out["version"] = version;
    out["publishes"] = publishes;
    out["localServers"] = localServers;
    out["access"] = std::string(rawValue(access));
    out["at"] = TarnJSON::encode(at);
    out["widenings"] = Json::encode(widenings);
    // The key is omitted when the origin is unknown, so reading the record back gives an absent
    // origin again.
    if (origin) out["origin"] = std::string(rawValue(*origin));
    return out;
}

}
