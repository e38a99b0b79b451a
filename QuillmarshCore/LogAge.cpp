/*
 * Turns the time between two dates into a compact age text. The current time is always passed in.
 */
#include "QuillmarshCore/LogAge.h"

#include <algorithm>
#include <cstdint>

namespace LogAge {

std::string shortText(Date date, Date now) {
    const double seconds = std::max(0.0, std::chrono::duration<double>(now - date).count());
    const auto whole = [](double value) { return std::to_string(static_cast<std::int64_t>(value)); };
    // Days are truncated once and then reused: 10 days gives "1w" and 45 days gives "1mo".
    const double days = static_cast<double>(static_cast<std::int64_t>(seconds / 86'400));
    if (seconds < 60) return "now";
    if (seconds < 3'600) return whole(seconds / 60) + "m";
    if (seconds < 86'400) return whole(seconds / 3'600) + "h";
    if (seconds < 604'800) return whole(days) + "d";
    if (seconds < 2'592'000) return whole(days / 7) + "w";
    if (seconds < 31'104'000) return whole(days / 30) + "mo";
    // From 360 to 364 days, days/365 is below 1, so the result is held at "1y".
    return std::to_string(std::max<std::int64_t>(1, static_cast<std::int64_t>(days / 365))) + "y";
}

}
