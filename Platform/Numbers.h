#pragma once
// Whole-number arithmetic that stays defined at the ends of the 64-bit range, for figures that
// come from outside (service counts, durations) and could be anything.
#include <cmath>
#include <cstdint>
#include <limits>

namespace Numbers {

// `a + b`, held at the range's end when the sum lies beyond it.
inline std::int64_t saturatingSum(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return a < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return sum;
}

// `value` rounded to the nearest whole number, halves away from zero; held at the range's ends,
// and 0 for NaN.
inline std::int64_t nearestWhole(double value) {
    constexpr double above = 9223372036854775808.0;  // 2^63, exactly
    if (std::isnan(value)) return 0;
    if (value >= above) return std::numeric_limits<std::int64_t>::max();
    if (value < -above) return std::numeric_limits<std::int64_t>::min();
    return std::llround(value);
}

}
