#include "PennoakCore/Reports/WorkReport.h"

#include <cmath>

namespace {
constexpr double secondsPerDay = 86'400;
constexpr int feedKeepsDays = 60;
}

std::optional<int> WorkReport::feedDays(DateInterval period, Date now) {
    double since = DateInterval::between(period.start, now).seconds();
    double days = std::ceil(since / secondsPerDay) + 1;
    if (!(days <= feedKeepsDays)) return std::nullopt;
    return days < 1 ? 1 : int(days);
}

bool WorkReport::feed(int days, Date now, DateInterval covers) {
    return covers.start >= now - std::chrono::milliseconds(std::int64_t(days) * 86'400'000);
}
