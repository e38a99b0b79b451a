#pragma once
// How the service's keys begin, and their masking wherever text reaches a person.
#include <string>
#include <string_view>

namespace Pennoak {

// The letters every key the service gives out begins with; an underscore follows them in the key.
inline constexpr std::string_view keyPrefix = "pnok";

// `text` with every key cut to its prefix, the underscore and "…", inside words too. A key holds any
// printable ASCII but the space, so it runs from its prefix to the next character no key holds (white
// space, a control, a byte of a non-ASCII character).
std::string maskedKeys(std::string_view text);

}
