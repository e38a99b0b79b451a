/*
 * Checks ActivityRecorder, which credits elapsed time either to the front app or to away time and
 * hands over the tally on each drain. It also checks EntryActivity, the per-app seconds and away
 * seconds that a drain returns, including merging, ranking and a JSON round trip.
 */
#include "PennoakCore/Time/EntryActivity.h"

#include "Platform/Json.h"

#include <gtest/gtest.h>

namespace {

// An instant of Monday 2 March 2026, UTC, written "HH:MM".
Date monday(std::string_view clock) { return *Iso8601::parse("2026-03-02T" + std::string(clock) + ":00Z"); }

const ActivityRecorder::FrontApp appA{"com.example.a", "A"};
const ActivityRecorder::FrontApp appB{"com.example.b", "B"};

}

// A is credited 10:00 to 10:05, which is 300 s, and B 10:05 to 10:08, which is 180 s. A second
// drain at the same instant is empty. Away time from 10:10 to 10:25 gives 900 s. B then gets 10:08
// to 10:10 plus 10:25 to 10:30, which is 420 s.
TEST(ActivityRecorder, CreditsTheFrontAppAndAwayTimeUpToEachDrain) {
    ActivityRecorder recorder(appA, monday("10:00"));
    recorder.appActivated(appB, monday("10:05"));
    EXPECT_EQ(recorder.drain(monday("10:08")),
              (EntryActivity{{{"com.example.a", "A", 300}, {"com.example.b", "B", 180}}, 0}));
    EXPECT_TRUE(recorder.drain(monday("10:08")).isEmpty());

    recorder.awayBegan(monday("10:10"));
    recorder.awayBegan(monday("10:12"));  // already away: nothing
    EXPECT_TRUE(recorder.isAway());
    EXPECT_EQ(recorder.awayStart(), monday("10:10"));
    EXPECT_EQ(recorder.awayEnded(monday("10:25")), DateInterval::between(monday("10:10"), monday("10:25")));
    EXPECT_EQ(recorder.awayEnded(monday("10:26")), std::nullopt);
    EXPECT_EQ(recorder.drain(monday("10:30")), (EntryActivity{{{"com.example.b", "B", 420}}, 900}));
}

// A moment earlier than the last credited one switches the front app but credits nothing. An
// awayEnded earlier than its awayBegan gives an empty interval at the begin time. With no front
// app, present time is dropped and only the 300 s away are kept.
TEST(ActivityRecorder, MomentsBeforeTheCreditedTimeCountNothing) {
    ActivityRecorder recorder(appA, monday("10:00"));
    recorder.appActivated(appB, monday("09:00"));  // switches, credits nothing
    EXPECT_TRUE(recorder.drain(monday("09:30")).isEmpty());
    EXPECT_EQ(recorder.drain(monday("10:01")), (EntryActivity{{{"com.example.b", "B", 60}}, 0}));

    recorder.awayBegan(monday("10:05"));
    EXPECT_EQ(recorder.awayEnded(monday("10:00")), DateInterval::between(monday("10:05"), monday("10:05")));

    ActivityRecorder unknown(std::nullopt, monday("10:00"));
    unknown.awayBegan(monday("10:10"));  // present time without a front app is dropped
    unknown.awayEnded(monday("10:15"));
    EXPECT_EQ(unknown.drain(monday("10:20")), (EntryActivity{{}, 300}));
}

// add ignores zero and negative seconds, and keeps an app's first name. merge adds away seconds
// even when they are negative. Worked: a 5.5 + b 9 + c 5.5 + e 1 = 21. d has zero seconds and is
// left out. ranked sorts by seconds, largest first, and keeps insertion order on ties.
TEST(EntryActivity, AddsMergesAndRanks) {
    EntryActivity activity;
    activity.add("a", "A", 0);
    activity.add("a", "A", -3);
    EXPECT_TRUE(activity.isEmpty());
    activity.add("a", "A", 5);
    activity.add("b", "B", 9);
    activity.add("c", "C", 5);
    activity.add("a", "Renamed", 0.5);
    EXPECT_EQ(activity.apps[0].name, "A");
    activity.merge({{{"c", "C2", 0.5}, {"d", "D", 0}, {"e", "E", 1}}, -2});
    EXPECT_EQ(activity.activeSeconds(), 21);
    EXPECT_EQ(activity.awaySeconds, -2);
    std::vector<std::string> ranked;
    for (const auto& app : activity.ranked()) ranked.push_back(app.bundleId);
    EXPECT_EQ(ranked, (std::vector<std::string>{"b", "a", "c", "e"}));  // a and c tie at 5.5: a came first
    EXPECT_EQ(EntryActivity::fromJson(Json::parse(Json::compact(activity.toJson()))), activity);
}
