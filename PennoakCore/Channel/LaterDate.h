#pragma once
// The later of two moments that may be missing, as the work view and the channel timeline both
// take the latest sign of life from events and sessions.
#include "Platform/Iso8601.h"

#include <algorithm>
#include <optional>

namespace Pennoak {

// Either one alone when the other is missing; nothing when both are.
inline std::optional<Date> later(std::optional<Date> a, std::optional<Date> b) {
    if (!a) return b;
    if (!b) return a;
    return std::max(*a, *b);
}

}
