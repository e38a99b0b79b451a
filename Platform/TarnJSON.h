#pragma once
// The date and id forms of the workbench document and the records kept inside it. Their members
// are read with `JsonFields::member` and `JsonFields::lenient` (Platform/LenientFields.h).
#include "Platform/JsonFwd.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TarnJSON {

// Dates are internet date-times ("2025-03-01T09:30:00Z"), written in UTC with whole seconds; a
// text with fractional seconds or in any other form does not read.
Date date(const Json::Value& value);
Json::Value encode(Date date);

// Ids are UUID texts, read in either letter case and kept in upper case.
std::string uuid(const Json::Value& value);
std::vector<std::string> uuids(const Json::Value& value);  // a list of ids

}
