#include "PennoakCore/Reports/WorkReport.h"

#include "ReportSamples.h"

#include <gtest/gtest.h>

namespace {

using ReportSamples::at;
using namespace std::chrono_literals;

const Date now = at("2026-03-20T12:00:00Z");

DateInterval startingAgo(std::chrono::milliseconds ago) { return {now - ago, 1h}; }

}

TEST(WorkReportFeed, DaysToAskForAtTheBoundaries) {
    struct Case {
        std::chrono::milliseconds ago;
        std::optional<int> days;
    };
    for (auto [ago, days] : std::vector<Case>{{0h, 1},
                                              {-30 * 24h, 1},  // a period that has not begun
                                              {5h, 2},
                                              {7 * 24h, 8},
                                              {7 * 24h + 1ms, 9},
                                              {std::chrono::milliseconds(std::int64_t(6.2 * 86'400'000)), 8},
                                              {std::chrono::milliseconds(std::int64_t(58.5 * 86'400'000)), 60},
                                              {59 * 24h, 60},
                                              {59 * 24h + 1ms, std::nullopt},
                                              {60 * 24h, std::nullopt}})
        EXPECT_EQ(WorkReport::feedDays(startingAgo(ago), now), days) << ago.count() << " ms ago";
}

TEST(WorkReportFeed, ReachesBackExactlySoManyDays) {
    EXPECT_TRUE(WorkReport::feed(7, now, startingAgo(6 * 24h)));
    EXPECT_TRUE(WorkReport::feed(7, now, startingAgo(7 * 24h)));
    EXPECT_FALSE(WorkReport::feed(7, now, startingAgo(7 * 24h + 1s)));
    EXPECT_TRUE(WorkReport::feed(1, now, startingAgo(-24h)));
}
