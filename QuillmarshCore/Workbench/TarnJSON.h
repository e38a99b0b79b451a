#pragma once
// The reading kit shared by the workbench document and the records kept inside it: its date and
// id forms, members read with null as missing, and the lenient reading of a value that falls back
// instead of failing the document.
#include "Platform/Json.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace TarnJSON {

// Dates are internet date-times ("2025-03-01T09:30:00Z"), written in UTC with whole seconds; a
// text with fractional seconds or in any other form does not read.
Date date(const Json::Value& value);
Json::Value encode(Date date);

// Ids are UUID texts, read in either letter case and kept in upper case.
std::string uuid(const Json::Value& value);
std::vector<std::string> uuids(const Json::Value& value);  // a list of ids

// Fails unless `value` is a JSON object; `what` names it in the reason ("a pane").
void requireObject(const Json::Value& value, std::string_view what);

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

}
