/*
 * Converts the shared members of time records (dates, UUIDs, finite numbers and enum words) to and
 * from JSON. Each reader finds its key with `Json::member` and then decides what absent or null
 * means. A `DecodeError` from deeper down is rethrown with `within(key)`, so the error names where
 * it happened, for example "[2]" inside "ids". Writers choose how precise a date is from `Dates`.
 */
#include "PennoakCore/Time/TimeJSON.h"

#include "Platform/Json.h"
#include "Platform/Text.h"
#include "Platform/Uuid.h"

#include <cmath>

namespace TimeJSON {

Json::Value date(Date date, Dates dates) {
    if (dates == Dates::wire) return Iso8601::format(date, true);
    // The store form floors to whole seconds before formatting without a fraction, so 12:00:05.750
    // is written as 12:00:05.
    return Iso8601::format(std::chrono::floor<std::chrono::seconds>(date), false);
}

Json::Value stamp(Date date, Dates dates) {
    // A store stamp gets a fraction only when it has a sub-second part; the wire form always gets
    // one.
    bool whole = std::chrono::floor<std::chrono::seconds>(date) == date;
    return Iso8601::format(date, dates == Dates::wire || !whole);
}

namespace {

Date utcDate(const Json::Value& value) {
    Date date = Json::decode<Date>(value);
    const auto& text = value.get_ref<const std::string&>();
    // The text must end in "Z" even after it has decoded. The empty path is filled in by the
    // caller's `within(key)`.
    if (!text.ends_with('Z')) throw Json::DecodeError("", "Bad date " + text);
    return date;
}

}

Date requiredDate(const Json::Value& object, std::string_view key) {
    const Json::Value* found = Json::member(object, key);
    // Both absent and null fail here, unlike `dateIfPresent`.
    if (!found || found->is_null()) throw Json::DecodeError(std::string(key), "no value");
    try {
        return utcDate(*found);
    } catch (const Json::DecodeError& e) { throw e.within(key); }
}

std::optional<Date> dateIfPresent(const Json::Value& object, std::string_view key) {
    const Json::Value* found = Json::member(object, key);
    if (!found || found->is_null()) return std::nullopt;
    try {
        return utcDate(*found);
    } catch (const Json::DecodeError& e) { throw e.within(key); }
}

Json::Value number(double value, std::string_view key) {
    // This runs on write, so it throws `NotFinite` and not a `DecodeError`.
    if (!std::isfinite(value)) throw NotFinite("The number in \u201C" + std::string(key) + "\u201D isn't finite, so it can't be written.");
    return value;
}

std::string uuid(const Json::Value& value) {
    auto text = Json::decode<std::string>(value);
    auto lower = Uuid::lowercased(text);
    if (!lower) throw Json::DecodeError("", "not a UUID: " + text);
    // `Uuid::lowercased` both validates the text and normalises it. Upper-casing the result makes
    // two spellings of one id compare equal.
    return Text::uppercased(*lower);
}

std::string requiredUuid(const Json::Value& object, std::string_view key) {
    const Json::Value* found = Json::member(object, key);
    if (!found || found->is_null()) throw Json::DecodeError(std::string(key), "no value");
    try {
        return uuid(*found);
    } catch (const Json::DecodeError& e) { throw e.within(key); }
}

std::set<std::string> uuidSet(const Json::Value& object, std::string_view key) {
    std::set<std::string> out;
    const Json::Value* found = Json::member(object, key);
    if (!found || found->is_null()) return out;
    try {
        // The array check sits inside the outer try, so any `DecodeError` it raises is tagged with
        // the key.
        if (!found->is_array()) Json::typeMismatch(*found, "an array");
        for (size_t i = 0; i < found->size(); ++i) {
            try {
                // After normalising, the same UUID written in two cases becomes a single set
                // entry.
                out.insert(uuid((*found)[i]));
            } catch (const Json::DecodeError& e) { throw e.within("[" + std::to_string(i) + "]"); }
        }
    } catch (const Json::DecodeError& e) { throw e.within(key); }
    return out;
}

Json::Value uuidArray(const std::set<std::string>& ids) {
    Json::Value out = Json::Value::array();
    // A set iterates in sorted order, so the array comes out sorted and without duplicates.
    for (const auto& id : ids) out.push_back(id);
    return out;
}

std::optional<std::string> textIfPresent(const Json::Value& object, std::string_view key) {
    return Json::optional<std::string>(object, key);
}

void unknownWord(std::string_view key, const std::string& word) {
    throw Json::DecodeError(std::string(key), "unknown " + std::string(key) + ": " + word);
}

double finiteOr(const Json::Value& object, std::string_view key, double fallback) {
    double value = Json::valueOr<double>(object, key, fallback);
    // The fallback is checked as well, so a non-finite fallback throws when the key is absent.
    if (!std::isfinite(value)) throw Json::DecodeError(std::string(key), "the number isn't finite");
    return value;
}

}
