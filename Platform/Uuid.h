#pragma once
// Random (version 4) UUIDs in their usual text form.
#include <string>

namespace Uuid {

// 36 characters: upper-case hexadecimal digits in groups of 8, 4, 4, 4 and 12 joined by "-".
std::string make();

}
