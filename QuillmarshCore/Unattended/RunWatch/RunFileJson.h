#pragma once
// Lenient reads of the JSON the runner and its agents write into a run folder: a member that is
// missing or of another type than asked for is simply absent, never an error.
#include "Platform/Json.h"

#include <optional>
#include <string>

namespace RunFileJson {

// The member `key` of `object`; nothing when `object` is no object or has no such member.
inline const Json::Value* member(const Json::Value& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

inline std::optional<std::string> text(const Json::Value& object, const char* key) {
    auto value = member(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

inline std::optional<double> number(const Json::Value& object, const char* key) {
    auto value = member(object, key);
    if (!value || !value->is_number()) return std::nullopt;
    return value->get<double>();
}

// Whether the member is the JSON value true.
inline bool isTrue(const Json::Value& object, const char* key) {
    auto value = member(object, key);
    return value && value->is_boolean() && value->get<bool>();
}

inline const Json::Value* object(const Json::Value& object, const char* key) {
    auto value = member(object, key);
    return value && value->is_object() ? value : nullptr;
}

inline const Json::Value* array(const Json::Value& object, const char* key) {
    auto value = member(object, key);
    return value && value->is_array() ? value : nullptr;
}

}
