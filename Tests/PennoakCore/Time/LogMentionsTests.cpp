/*
 * Checks LogSuggestions::mentions, which folds the log items of sessions into one Mention per
 * board and number carrying the strongest action seen. It also checks summary, which renders those
 * mentions as text. The local phrases helper reduces mentions to their phrase strings so the cases
 * can compare readable text.
 */
#include "PennoakCore/Time/LogSuggestions.h"

#include "PlannerSamples.h"

#include <gtest/gtest.h>

using namespace PlannerSamples;
using Schedule::Action;

namespace {
std::vector<std::string> phrases(const std::vector<LogSuggestions::Mention>& mentions) {
    std::vector<std::string> out;
    for (const auto& mention : mentions) out.push_back(mention.phrase());
    return out;
}
}

// These cases show that "done" ranks with "closed", that action words compare without case, and
// that unknown words or no words count as "updated". "created" outranks "commented", and a log
// mentioned in any person's session loses the "(agent)" mark. The same number on two boards gives
// two mentions, and ties keep first-seen order.
TEST(LogMentions, FoldEachLogToItsStrongestActionStrongestFirst) {
    struct Case {
        const char* name;
        std::vector<Schedule::Session> sessions;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"nothing", {session("web", "09:00", "10:00")}, {}},
        {"equal actions keep first-seen order",
         {session("web", "09:00", "10:00", false, {item(1, {"updated"}), item(2, {"closed"})}),
          session("web", "10:00", "11:00", false, {item(3, {"done"})})},
         {"closed KEP-2", "closed KEP-3", "updated KEP-1"}},
        {"words fold without case", {session("web", "09:00", "10:00", false, {item(1, {"updated"})}),
                                     session("web", "11:00", "12:00", false, {item(1, {"Closed"})})},
         {"closed KEP-1"}},
        {"unknown words and none are updates, comments lose to creation",
         {session("web", "09:00", "10:00", false, {item(1, {"poked"}), item(2, {}), item(3, {"commented", "created"})})},
         {"created KEP-3", "updated KEP-1", "updated KEP-2"}},
        {"a person and an agent on one log",
         {session("web", "09:00", "10:00", true, {item(1, {"noted"}), item(2, {})}),
          session("web", "10:00", "11:00", false, {item(1, {})})},
         {"noted KEP-1", "updated KEP-2 (agent)"}},
        {"one number on two boards", {session("web", "09:00", "10:00", false, {item(1, {})}),
                                      session("api", "09:30", "10:00", true, {item(1, {})})},
         {"updated KEP-1", "updated KEP-1 (agent)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(phrases(LogSuggestions::mentions(c.sessions)), c.expected);
    }
}

// The sessions are passed later-first but read by start. So the 09:00 session's "Old title" is
// kept, while the later "closed" still wins as the action over "noted". The person's later session
// also clears the agent flag set by the earlier agent session.
TEST(LogMentions, ReadSessionsByStartAndCountEqualOnesOnce) {
    auto later = session("web", "11:00", "12:00", false, {item(7, {"closed"}, "New title")});
    auto earlier = session("web", "09:00", "10:00", true, {item(7, {"noted"}, "Old title")});
    auto mentions = LogSuggestions::mentions({later, earlier});
    ASSERT_EQ(mentions.size(), 1u);
    EXPECT_EQ(mentions[0], (LogSuggestions::Mention{"web", 7, "KEP-7", "Old title", Action::closed, false}));
    // The link carries the mention's board, number, ref and title, without the action or agent
    // flag.
    EXPECT_EQ(mentions[0].link(), (LogLink{"web", 7, "KEP-7", "Old title"}));

    // A session given twice counts once; a copy that differs in any field counts again.
    auto agent = session("web", "09:00", "10:00", true, {item(1, {})});
    // Passing an identical session twice must not change the result. Turning only its agent flag
    // off makes it a second, different session, which then clears the mention's agent mark.
    EXPECT_EQ(LogSuggestions::mentions({agent, agent}), LogSuggestions::mentions({agent}));
    EXPECT_TRUE(LogSuggestions::mentions({agent, agent})[0].agent);
    auto person = agent;
    person.agent = false;
    EXPECT_FALSE(LogSuggestions::mentions({agent, person})[0].agent);
    // Equal starts keep the order given: the first sets the title.
    auto sameStart = session("web", "09:00", "09:30", true, {item(1, {}, "Second")});
    agent.items[0].title = "First";
    EXPECT_EQ(LogSuggestions::mentions({agent, sameStart})[0].title, "First");
}

// summary joins the first four phrases with ", " and adds "+N more" for the rest. Here six
// mentions give four names and "+2 more", and no mentions give an empty string.
TEST(LogMentions, SummaryNamesFourAndCountsTheRest) {
    std::vector<Schedule::SessionItem> items;
    for (int number = 1; number <= 6; ++number) items.push_back(item(number, {}));
    auto six = LogSuggestions::mentions({session("web", "09:00", "10:00", false, items)});
    EXPECT_EQ(LogSuggestions::summary(six), "updated KEP-1, updated KEP-2, updated KEP-3, updated KEP-4, +2 more");
    six.resize(4);
    EXPECT_EQ(LogSuggestions::summary(six), "updated KEP-1, updated KEP-2, updated KEP-3, updated KEP-4");
    EXPECT_EQ(LogSuggestions::summary({}), "");
}
