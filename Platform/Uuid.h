#pragma once
// Random (version 4) UUIDs in their usual text form.
#include <optional>
#include <string>
#include <string_view>

namespace Uuid {

// 36 characters: upper-case hexadecimal digits in groups of 8, 4, 4, 4 and 12 joined by "-".
std::string make();

// `text` in lower-case canonical form when it is a UUID written as 32 hexadecimal digits (of either
// case) in groups of 8, 4, 4, 4 and 12 joined by "-"; nothing for any other text.
std::optional<std::string> lowercased(std::string_view text);

}
