#pragma once
// Strict reading and sorted-key writing of JSON, shared by every model and file of the system.
//
// Reading rules, the same everywhere: a required key that is missing, null or of another type
// fails; an optional key may be missing or null but not of another type; integers must be whole
// and fit the member's width; keys a model does not name are ignored. A model type takes part by
// declaring `static T fromJson(const Json::Value&)` and, when it is written, `Json::Value toJson() const`.
//
// This header brings the whole JSON library; a header that only names `Json::Value`, declares
// `fromJson` and `toJson` or throws `Json::DecodeError` includes Platform/JsonFwd.h instead, and
// the source files that read and write include this one.
#include "Platform/JsonFwd.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Json {

// How `parse` reads numbers. `nearest` takes every fraction as its nearest double. `exact` keeps a
// fraction with more significant digits than a double holds (16 and up) as its own text, an exact
// number, for documents whose amounts must not lose a digit; the codecs read an exact number like
// any other (a double as its nearest value), and `compact` and `pretty` write its text unchanged.
enum class Numbers { nearest, exact };

// Throws DecodeError ("The data isn't valid JSON: ...") for text that is not one JSON value, a number
// beyond a double's range included; it is the only failure of parsing.
Value parse(std::string_view text, Numbers numbers = Numbers::nearest);
std::optional<Value> tryParse(std::string_view text);

std::string compact(const Value& value);  // no white space, keys sorted
std::string pretty(const Value& value);   // two-space indent, keys sorted, final line feed

// An exact number holding `text`, which must be a JSON number's text ("-12.345678901234567890123").
Value exactNumber(std::string_view text);
// The text of an exact number; nothing for any other value, plain numbers included.
std::optional<std::string_view> exactNumberText(const Value& value);
double nearestDouble(std::string_view numberText);

// The JSON type's name as a reason reads it ("a string", "null").
std::string describe(const Value& value);

template <class T>
T decode(const Value& value) {
    return Codec<T>::decode(value);
}
template <class T>
Value encode(const T& value) {
    return Codec<T>::encode(value);
}

// The member `key` of `object`, which must be an object.
template <class T>
T required(const Value& object, std::string_view key);
template <class T>
std::optional<T> optional(const Value& object, std::string_view key);
template <class T>
std::optional<T> decodeNullable(const Value& object, std::string_view key);
// Like `optional`, with `fallback` for a missing or null key.
template <class T>
T valueOr(const Value& object, std::string_view key, T fallback) {
    auto found = optional<T>(object, key);
    return found ? std::move(*found) : std::move(fallback);
}

// Writes `value` under `key`, leaving the key out when `value` is absent.
template <class T>
void put(Value& object, std::string_view key, const std::optional<T>& value) {
    if (value) object[std::string(key)] = encode(*value);
}
template <class T>
void put(Value& object, std::string_view key, const T& value) {
    object[std::string(key)] = encode(value);
}

// ---- codecs ---------------------------------------------------------------

template <>
struct Codec<Value> {
    static Value decode(const Value& v) { return v; }
    static Value encode(const Value& v) { return v; }
};

template <>
struct Codec<bool> {
    static bool decode(const Value& v) {
        if (!v.is_boolean()) typeMismatch(v, "a boolean");
        return v.get<bool>();
    }
    static Value encode(bool v) { return v; }
};

template <>
struct Codec<std::string> {
    static std::string decode(const Value& v) {
        if (!v.is_string()) typeMismatch(v, "a string");
        return v.get<std::string>();
    }
    static Value encode(const std::string& v) { return v; }
};

template <>
struct Codec<double> {
    static double decode(const Value& v) {
        if (auto text = exactNumberText(v)) return nearestDouble(*text);
        if (!v.is_number()) typeMismatch(v, "a number");
        return v.get<double>();
    }
    static Value encode(double v) { return v; }
};

// Whole numbers of a given width; a float with no fractional part counts as whole.
template <std::integral T>
requires(!std::same_as<T, bool>) struct Codec<T> {
    static T decode(const Value& v) {
        if (auto text = exactNumberText(v)) return decode(Value(nearestDouble(*text)));
        if (v.is_number_unsigned()) {
            auto n = v.get<std::uint64_t>();
            if (n <= std::uint64_t(std::numeric_limits<T>::max())) return T(n);
        } else if (v.is_number_integer()) {
            auto n = v.get<std::int64_t>();
            if (std::in_range<T>(n)) return T(n);
        } else if (v.is_number_float()) {
            // The range is checked before converting: a double outside it has no defined
            // conversion. T's maximum plus one is a power of two, which a double holds exactly.
            double d = v.get<double>();
            constexpr double above = double(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
            if (d >= double(std::numeric_limits<T>::min()) && d < above && std::trunc(d) == d) return T(d);
        } else {
            typeMismatch(v, "a number");
        }
        throw DecodeError("", "the number " + v.dump() + " doesn't fit " + widthName());
    }
    static Value encode(T v) { return v; }
    static std::string widthName() {
        return std::string(std::is_signed_v<T> ? "a " : "an unsigned ") + std::to_string(sizeof(T) * 8) +
               "-bit integer";
    }
};

// Dates are ISO-8601 texts, with or without fractional seconds; written with milliseconds.
template <>
struct Codec<Date> {
    static Date decode(const Value& v);
    static Value encode(Date v) { return Iso8601::format(v, true); }
};

template <class T>
struct Codec<std::vector<T>> {
    static std::vector<T> decode(const Value& v) {
        if (!v.is_array()) typeMismatch(v, "an array");
        std::vector<T> out;
        out.reserve(v.size());
        for (size_t i = 0; i < v.size(); ++i) {
            try {
                out.push_back(Codec<T>::decode(v[i]));
            } catch (const DecodeError& e) { throw e.within("[" + std::to_string(i) + "]"); }
        }
        return out;
    }
    static Value encode(const std::vector<T>& v) {
        Value out = Value::array();
        for (const auto& item : v) out.push_back(Codec<T>::encode(item));
        return out;
    }
};

template <class T>
struct Codec<std::map<std::string, T>> {
    static std::map<std::string, T> decode(const Value& v) {
        if (!v.is_object()) typeMismatch(v, "an object");
        std::map<std::string, T> out;
        for (auto it = v.begin(); it != v.end(); ++it) {
            try {
                out.emplace(it.key(), Codec<T>::decode(it.value()));
            } catch (const DecodeError& e) { throw e.within(it.key()); }
        }
        return out;
    }
    static Value encode(const std::map<std::string, T>& v) {
        Value out = Value::object();
        for (const auto& [key, item] : v) out[key] = Codec<T>::encode(item);
        return out;
    }
};

template <class T>
concept JsonModel = requires(const Value& v) {
    { T::fromJson(v) } -> std::same_as<T>;
};

template <JsonModel T>
struct Codec<T> {
    static T decode(const Value& v) { return T::fromJson(v); }
    static Value encode(const T& v) { return v.toJson(); }
};

// ---- members --------------------------------------------------------------

const Value* member(const Value& object, std::string_view key);  // requires an object; null when absent

template <class T>
T required(const Value& object, std::string_view key) {
    const Value* found = member(object, key);
    if (!found || found->is_null()) throw DecodeError(std::string(key), "no value");
    try {
        return Codec<T>::decode(*found);
    } catch (const DecodeError& e) { throw e.within(key); }
}

// A key the writer always sends but may set to null: null gives nothing, and a missing key fails
// with "<key> is always sent, possibly null", the key as spelled.
template <class T>
std::optional<T> decodeNullable(const Value& object, std::string_view key) {
    const Value* found = member(object, key);
    if (!found)
        throw DecodeError(std::string(key), std::string(key) + " is always sent, possibly null",
                          DecodeError::Opening::asWritten);
    if (found->is_null()) return std::nullopt;
    try {
        return Codec<T>::decode(*found);
    } catch (const DecodeError& e) { throw e.within(key); }
}

template <class T>
std::optional<T> optional(const Value& object, std::string_view key) {
    const Value* found = member(object, key);
    if (!found || found->is_null()) return std::nullopt;
    try {
        return Codec<T>::decode(*found);
    } catch (const DecodeError& e) { throw e.within(key); }
}

}
