#pragma once
// Small words the recap's texts share.
#include "PennoakCore/Reports/Recap.h"

#include <cmath>
#include <string>
#include <string_view>

namespace RecapWords {

// Shown for a figure that has no value.
inline constexpr std::string_view dash = "\u2013";

// A fraction as a whole percentage, halves away from zero: 0.125 is "13%".
inline std::string percent(double fraction) { return std::to_string(std::lround(fraction * 100)) + "%"; }

inline std::string_view scopeWord(Recap::Scope scope) { return scope == Recap::Scope::week ? "week" : "month"; }

}
