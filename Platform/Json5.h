#pragma once
// Reading JSON5, the superset of JSON that other programs' settings files are written in: comments,
// trailing commas, single-quoted strings, unquoted keys, hexadecimal numbers, a leading "+" or a
// bare decimal point, and escaped line breaks in strings. The value read is an ordinary `Json::Value`.
#include "Platform/JsonFwd.h"

#include <optional>
#include <string_view>

namespace Json5 {

// Nothing when `text` is not one JSON5 value. Infinity and NaN, which JSON cannot hold, fail.
std::optional<Json::Value> parse(std::string_view text);

}
