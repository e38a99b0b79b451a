/*
 * Converts JSON values to dates and UUID ids and back. Malformed text throws `Json::DecodeError`
 * with the offending text in quotes, and `uuids` adds the element's index to any error from
 * `uuid`.
 */
#include "Platform/TarnJSON.h"

#include "Platform/Json.h"
#include "Platform/Uuid.h"

#include <algorithm>
#include <cctype>

namespace TarnJSON {

Date date(const Json::Value& value) {
    if (!value.is_string()) Json::typeMismatch(value, "a date text");
    // `Fraction::forbidden` rejects a text with fractional seconds, matching what `encode` writes.
    auto parsed = Iso8601::parse(value.get_ref<const std::string&>(), Iso8601::Fraction::forbidden);
    if (!parsed) throw Json::DecodeError("", "\u201C" + value.get<std::string>() + "\u201D is no internet date-time");
    return *parsed;
}

// Floors to whole seconds, so 09:30:00.9 is written as 09:30:00 and `date` can read it back.
Json::Value encode(Date date) { return Iso8601::format(std::chrono::floor<std::chrono::seconds>(date)); }

std::string uuid(const Json::Value& value) {
    if (!value.is_string()) Json::typeMismatch(value, "a UUID text");
    // Checks the form and returns the id in lower case; the upper-casing that follows gives the
    // stored form.
    auto parsed = Uuid::lowercased(value.get_ref<const std::string&>());
    if (!parsed) throw Json::DecodeError("", "\u201C" + value.get<std::string>() + "\u201D is no UUID");
    // The document writes ids as `Uuid::make` does, in upper case.
    std::transform(parsed->begin(), parsed->end(), parsed->begin(), [](char c) { return char(std::toupper(c)); });
    return *parsed;
}

std::vector<std::string> uuids(const Json::Value& value) {
    if (!value.is_array()) Json::typeMismatch(value, "a list of UUID texts");
    std::vector<std::string> out;
    for (size_t i = 0; i < value.size(); ++i) {
        try {
            out.push_back(uuid(value[i]));
        } catch (const Json::DecodeError& e) { throw e.within("[" + std::to_string(i) + "]"); }
    }
    return out;
}


}
