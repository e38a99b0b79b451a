#pragma once
// The workbench's one JSON layout for the files it writes (the workbench document, gate run
// files): two-space indent, keys sorted, a space on each side of the colon, "/" written "\/",
// non-ASCII characters kept as they are, no final line feed. Writing the same value twice gives
// the same bytes, so a document read and saved again is unchanged.
#include "Platform/JsonFwd.h"

#include <string>

namespace JSONEncoder {

std::string tarn(const Json::Value& value);

}
