#pragma once
// How the service's keys begin, and their masking wherever text reaches a person.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Pennoak {

// The letters every key the service gives out begins with; an underscore follows them in the key.
inline constexpr std::string_view keyPrefix = "pnok";

// `text` with every key cut to its prefix, the underscore and "…", inside words too. A key holds any
// printable ASCII but the space, so it runs from its prefix to the next character no key holds (white
// space, a control, a byte of a non-ASCII character).
std::string maskedKeys(std::string_view text);

// Where a key that may go on past the end of `text` begins: the first prefix in its last run of key
// characters, or a start of the prefix at its very end. Nothing when `text` cannot end inside a key. Text
// cut in two keeps this much for its second piece, so the key is masked whole.
std::optional<std::size_t> unfinishedKeyStart(std::string_view text);

}
