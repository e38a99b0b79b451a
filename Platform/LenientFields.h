#pragma once
// Reading an object member by member, for the readers that must not fail a whole answer or file
// over one member. Each family below has its own leniency, and a reader keeps the one it has:
//
//   reader                          missing, null   mistyped or unreadable     value no object
//   member(object, key, read)       nothing         fails, naming the key      fails
//   lenient(object, key, read)      nothing         nothing (decode failures)  nothing
//   lenientMember<T>(object, key)   nothing         nothing (any failure)      nothing
//   lenientList<T>(object, key)     empty list      entry dropped uncounted    empty list
//   find, text, number, isTrue,
//   isFalse, object, array          nothing/false   nothing/false              nothing/false
//
// `member` and `lenient` read the workbench document and the records kept in it (null is missing,
// a strict key fails the document); `lenientMember` and `lenientList` read service models that
// fall back field by field; the last family reads files other programs write (a run folder, a
// tool's settings or answers) and never throws: it doesn't even decode, it only looks at types.
// `requireObject` is the one failure of a model read field by field.
#include "Platform/Lenient.h"
#include "Platform/Json.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace JsonFields {

// Fails unless `value` is an object: "Expected an object, ...".
inline void requireObject(const Json::Value& value) {
    if (!value.is_object()) Json::typeMismatch(value, "an object");
}

// Fails unless `value` is an object; `what` names it in the reason ("a pane" gives "a pane object").
inline void requireObject(const Json::Value& value, std::string_view what) {
    if (!value.is_object()) Json::typeMismatch(value, std::string(what) + " object");
}

// ---- strict members, null as missing ---------------------------------------

// The member `key` read by `read`; nothing when missing or null. A read that fails names the key.
template <class Read>
auto member(const Json::Value& object, std::string_view key, Read read)
    -> std::optional<std::invoke_result_t<Read, const Json::Value&>> {
    const Json::Value* found = Json::member(object, key);
    if (!found || found->is_null()) return std::nullopt;
    try {
        return read(*found);
    } catch (const Json::DecodeError& e) { throw e.within(key); }
}

// The member `key` read by `read`, or nothing when it is missing, null or does not read.
template <class Read>
auto lenient(const Json::Value& object, std::string_view key, Read read)
    -> std::optional<std::invoke_result_t<Read, const Json::Value&>> {
    try {
        return member(object, key, read);
    } catch (const Json::DecodeError&) { return std::nullopt; }
}

// Readers for `member` and `lenient` of the plain types.
template <class T>
T as(const Json::Value& value) {
    return Json::decode<T>(value);
}

// ---- service models read field by field --------------------------------------

// The member `key` of `object` (which must be an object), or nothing when it is missing, null or
// does not decode as `T`.
template <class T>
std::optional<T> lenientMember(const Json::Value& object, std::string_view key) {
    try {
        return Json::optional<T>(object, key);
    } catch (const std::exception&) { return std::nullopt; }
}

// The list under `key` read entry by entry: the entries that decode as `T`, in order. A missing
// key, null or a value that is not a list gives an empty list.
template <class T>
std::vector<T> lenientList(const Json::Value& object, std::string_view key) {
    const Json::Value* found = Json::member(object, key);
    if (!found || !found->is_array()) return {};
    std::vector<T> out;
    for (const auto& entry : *found)
        if (auto value = Lenient<T>::fromJson(entry).value) out.push_back(std::move(*value));
    return out;
}

// ---- files other programs write: a member of another type is absent ------------

// The member `key` of `object`; nothing when `object` is no object or has no such member.
inline const Json::Value* find(const Json::Value& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

inline std::optional<std::string> text(const Json::Value& object, std::string_view key) {
    auto value = find(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// Any JSON number (true and false are none).
inline std::optional<double> number(const Json::Value& object, std::string_view key) {
    auto value = find(object, key);
    if (!value || !value->is_number()) return std::nullopt;
    return value->get<double>();
}

// Whether the member is the JSON value true.
inline bool isTrue(const Json::Value& object, std::string_view key) {
    auto value = find(object, key);
    return value && value->is_boolean() && value->get<bool>();
}

// Whether the member is the JSON value false (a missing member is not).
inline bool isFalse(const Json::Value& object, std::string_view key) {
    auto value = find(object, key);
    return value && value->is_boolean() && !value->get<bool>();
}

inline const Json::Value* object(const Json::Value& object, std::string_view key) {
    auto value = find(object, key);
    return value && value->is_object() ? value : nullptr;
}

inline const Json::Value* array(const Json::Value& object, std::string_view key) {
    auto value = find(object, key);
    return value && value->is_array() ? value : nullptr;
}

}
