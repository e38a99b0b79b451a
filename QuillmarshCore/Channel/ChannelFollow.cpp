#include "QuillmarshCore/Channel/ChannelFollow.h"

#include <algorithm>
#include <cmath>

std::optional<double> ChannelFollow::after(const TarnSessions::Step& step, double seconds) {
    if (auto* read = std::get_if<TarnSessions::Step::Read>(&step.value)) {
        failures = 0;
        return read->count == 0 && seconds < 1 ? idleDelay : 0;
    }
    if (std::holds_alternative<TarnSessions::Step::Stopped>(step.value)) return std::nullopt;
    auto before = failures++;
    // Past five doublings the pause is at its longest; the power is never taken of a large count.
    if (before >= 5) return longestDelay;
    return std::min(firstDelay * std::exp2(double(before)), longestDelay);
}
