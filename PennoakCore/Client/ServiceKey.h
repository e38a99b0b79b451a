#pragma once
// How the service's keys begin, for masking them wherever text reaches a person.
#include <string_view>

namespace Pennoak {

// The letters every key the service gives out begins with; an underscore follows them in the key.
inline constexpr std::string_view keyPrefix = "pnok";

}
