#pragma once
// Reading a service object field by field, for models whose every key falls back to a default on
// its own: a missing, null or mistyped member gives nothing, a list keeps the entries that read
// (dropping the others uncounted), and only a value that is no object fails the model.
#include "PennoakCore/Client/Lenient.h"
#include "Platform/Json.h"

#include <exception>
#include <optional>
#include <string_view>
#include <vector>

// The one failure of a model read field by field: a value that is no object.
inline void requireObject(const Json::Value& value) {
    if (!value.is_object()) Json::typeMismatch(value, "an object");
}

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
