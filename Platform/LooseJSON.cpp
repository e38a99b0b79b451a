/*
 * Reads a service answer into a `LooseJSON` tree of nulls, flags, doubles, strings, arrays and
 * objects, then offers accessors that forgive the type a field arrives in. `parse` lets the JSON
 * parser check the text, keeping numbers beyond a double's range for their reader, and `convert`
 * copies the parsed value down to `maximumDepth` levels. Each accessor returns nothing for a value
 * of the wrong kind instead of throwing, and the `std::hash` specialisation gives equal values
 * equal hashes.
 */
#include "Platform/LooseJSON.h"

#include "Platform/Json.h"
#include "Platform/JsonOutOfRange.h"
#include "Platform/Text.h"

#include <charconv>
#include <cmath>
#include <functional>

namespace {

// Past this magnitude a double no longer counts as a whole number the service meant as one.
constexpr double wholeLimit = 1e15;

// Accepts a finite, whole double below 1e15 in magnitude: 42.0 gives 42, while 2.5, 1e15 and
// infinity give nothing. The limit also keeps the cast to 64 bits in range.
std::optional<std::int64_t> whole(double number) {
    if (!std::isfinite(number) || std::round(number) != number || std::fabs(number) >= wholeLimit)
        return std::nullopt;
    return static_cast<std::int64_t>(number);
}

std::optional<LooseJSON> convert(const Json::Value& json, std::size_t depth) {
    // The root is converted at depth 0, so a value nested deeper than `maximumDepth` fails as a
    // whole rather than being cut short.
    if (depth > LooseJSON::maximumDepth) return std::nullopt;
    LooseJSON result;  // a null unless the value is one of the types below
    switch (json.type()) {
    case Json::Value::value_t::boolean: result = LooseJSON(json.get<bool>()); break;
    // Every kind of JSON number becomes a double, so an integer beyond 2^53 loses its low digits.
    case Json::Value::value_t::number_integer:
    case Json::Value::value_t::number_unsigned:
    case Json::Value::value_t::number_float: result = LooseJSON(json.get<double>()); break;
    case Json::Value::value_t::string: result = LooseJSON(json.get<std::string>()); break;
    case Json::Value::value_t::array: {
        LooseJSON::Array elements;
        elements.reserve(json.size());
        for (const auto& element : json) {
            // One element that cannot convert fails the whole value, not only its array.
            auto converted = convert(element, depth + 1);
            if (!converted) return std::nullopt;
            elements.push_back(std::move(*converted));
        }
        result = LooseJSON(std::move(elements));
        break;
    }
    case Json::Value::value_t::object: {
        LooseJSON::Object members;
        for (auto it = json.begin(); it != json.end(); ++it) {
            auto converted = convert(it.value(), depth + 1);
            if (!converted) return std::nullopt;
            members.insert_or_assign(it.key(), std::move(*converted));
        }
        result = LooseJSON(std::move(members));
        break;
    }
    // Any other type keeps the null `result` started as.
    default: break;
    }
    return result;
}

}

std::optional<LooseJSON> LooseJSON::parse(std::string_view text) {
    // The parser itself keeps its nesting on the heap; only the conversion below recurses, so the
    // depth is checked there. A number beyond a double's range reads as absent, as a value of
    // another type does: the record holding it decides, and the rest of the answer still reads.
    Json::Value json;
    try {
        json = Json::parse(text, Json::Numbers::nearest, Json::OutOfRange::failsItsReader);
    } catch (const Json::DecodeError&) { return std::nullopt; }
    return convert(json, 0);
}

// Nothing when this value is not an object or has no `key`; the pointer points into this value and
// lives as long as it does.
const LooseJSON* LooseJSON::operator[](std::string_view key) const {
    auto* members = object();
    if (!members) return nullptr;
    auto found = members->find(key);
    return found == members->end() ? nullptr : &found->second;
}

// A string that trims to nothing, such as "  ", reads as absent, as a non-string does.
std::optional<std::string> LooseJSON::words() const {
    auto* string = std::get_if<std::string>(&value_);
    if (!string) return std::nullopt;
    auto trimmed = Text::trimmed(*string);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

// A number must pass `whole`; a string such as "42" is left to `Text::wholeNumber`; flags and
// containers give nothing.
std::optional<std::int64_t> LooseJSON::integer() const {
    if (auto* number = std::get_if<double>(&value_)) return whole(*number);
    if (auto* string = std::get_if<std::string>(&value_)) return Text::wholeNumber(*string);
    return std::nullopt;
}

// Tries the form with fractional seconds first, then the form without, so a date written either
// way reads.
std::optional<Date> LooseJSON::date() const {
    auto* string = std::get_if<std::string>(&value_);
    if (!string) return std::nullopt;
    if (auto date = Iso8601::parse(*string, Iso8601::Fraction::required)) return date;
    return Iso8601::parse(*string, Iso8601::Fraction::forbidden);
}

// A string as it is; a whole number as digits, so 3.0 gives "3"; any other number in the shortest
// text that reads back as the same double, so 2.5 gives "2.5" and 1e15 gives "1e+15", which fits
// the 32-byte buffer.
std::optional<std::string> LooseJSON::text() const {
    if (auto* string = std::get_if<std::string>(&value_)) return *string;
    auto* number = std::get_if<double>(&value_);
    if (!number) return std::nullopt;
    if (auto integer = whole(*number)) return std::to_string(*integer);
    char buffer[32];
    auto written = std::to_chars(buffer, buffer + sizeof buffer, *number);
    return std::string(buffer, written.ptr);
}

// Only a JSON true or false counts; the string "true" or the number 1 gives nothing.
std::optional<bool> LooseJSON::flag() const {
    if (auto* flag = std::get_if<bool>(&value_)) return *flag;
    return std::nullopt;
}

// A copy of the elements; nothing for any other kind of value.
std::optional<LooseJSON::Array> LooseJSON::list() const {
    if (auto* elements = std::get_if<Array>(&value_)) return *elements;
    return std::nullopt;
}

// The seed is derived from the variant's index, so an empty array and an empty object start from
// different seeds; each kind then folds its contents into the seed.
std::size_t std::hash<LooseJSON>::operator()(const LooseJSON& value) const noexcept {
    struct Combine {
        std::size_t seed;
        std::size_t operator()(const LooseJSON::Null&) const { return seed; }
        std::size_t operator()(bool flag) const { return seed ^ std::hash<bool>{}(flag); }
        // 0.0 and -0.0 are equal, so they must hash alike.
        std::size_t operator()(double number) const { return seed ^ std::hash<double>{}(number == 0 ? 0.0 : number); }
        std::size_t operator()(const std::string& text) const { return seed ^ std::hash<std::string>{}(text); }
        // Multiplying by 31 before each element makes the order count, so [1,2] and [2,1] are
        // folded differently.
        std::size_t operator()(const LooseJSON::Array& elements) const {
            std::size_t h = seed;
            for (const auto& element : elements) h = h * 31 + std::hash<LooseJSON>{}(element);
            return h;
        }
        std::size_t operator()(const LooseJSON::Object& members) const {
            // A sum does not depend on the order the members are visited in.
            std::size_t h = seed;
            for (const auto& [key, member] : members)
                h += std::hash<std::string>{}(key) * 31 + std::hash<LooseJSON>{}(member);
            return h;
        }
    };
    return std::visit(Combine{value.value().index() * 0x9e3779b97f4a7c15ULL}, value.value());
}
