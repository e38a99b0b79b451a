#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// Points in time as the system stores and sends them: UTC, millisecond resolution.
using Date = std::chrono::sys_time<std::chrono::milliseconds>;

namespace Iso8601 {

enum class Fraction { required, forbidden, optional };

// Reads an internet date-time: "YYYY-MM-DDTHH:MM:SS", fractional seconds as `fraction` allows,
// then "Z" or an offset written "+HHMM" or "+HH:MM". Nothing when the text is anything else.
std::optional<Date> parse(std::string_view text, Fraction fraction = Fraction::optional);

// "2026-03-01T14:05:09Z", or with `fractional` "2026-03-01T14:05:09.250Z".
std::string format(Date date, bool fractional = false);

Date now();

}
