#pragma once
// The JSON pieces every time-tracking record shares: ids, dates in the store's and the wire's
// forms, and numbers that must be finite.
//
// Records read their members by the same rule: a key that is absent or null takes the field's
// default, a value of the wrong type fails the record, unknown keys are ignored.
#include "Platform/EnumWords.h"
#include "Platform/JsonFwd.h"

#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

namespace TimeJSON {

// Which document a record is written into. The store file keeps starts, ends and invoice dates in
// whole seconds and sync stamps with milliseconds when they have any; the sync wire writes every
// date with three fraction digits. Both read dates with or without a fraction.
enum class Dates { store, wire };

// A record holding a number JSON cannot carry (NaN, an infinity) is not written: writing null in
// its place would lose it, and the next read would take the default.
struct NotFinite : std::runtime_error {
    using std::runtime_error::runtime_error;
};

Json::Value date(Date date, Dates dates);   // a start, an end, an invoice date
Json::Value stamp(Date date, Dates dates);  // an `updatedAt`
// A date member of a record, in the one form both documents write: UTC with "Z", with or without a
// fraction. A date with an offset is none of ours and fails the record ("Bad date ..."), as any
// other unreadable date does. Absent or null fails `requiredDate` and gives nothing here.
Date requiredDate(const Json::Value& object, std::string_view key);
std::optional<Date> dateIfPresent(const Json::Value& object, std::string_view key);
Json::Value number(double value, std::string_view key);  // throws NotFinite

// A UUID written in either case, kept and written in upper case.
std::string uuid(const Json::Value& value);
std::string requiredUuid(const Json::Value& object, std::string_view key);
std::set<std::string> uuidSet(const Json::Value& object, std::string_view key);  // absent or null: empty
Json::Value uuidArray(const std::set<std::string>& ids);

// A text member; absent or null gives nothing, another type fails.
std::optional<std::string> textIfPresent(const Json::Value& object, std::string_view key);

// An enum member by its word. Absent or null gives nothing; a word the enum lacks fails the record
// ("Unknown rounding: nearesthalf") unless `unknownIsAbsent`, when it gives nothing too.
void unknownWord(std::string_view key, const std::string& word);  // throws Json::DecodeError
template <WordedEnum E>
std::optional<E> wordIfPresent(const Json::Value& object, std::string_view key, bool unknownIsAbsent) {
    auto text = textIfPresent(object, key);
    if (!text) return std::nullopt;
    auto found = fromRawValue<E>(*text);
    if (!found && !unknownIsAbsent) unknownWord(key, *text);
    return found;
}

// A finite double member; absent or null gives `fallback`.
double finiteOr(const Json::Value& object, std::string_view key, double fallback);

}
