/*
 * Checks how Decision and AnsweredDecision are read from JSON, how an unanswered decision writes
 * back, and how DecisionAnswer picks a headline and a detail. The key-case lists give each key's
 * kind, paired with a value its type cannot hold. The decode tests show that a null answer leaves
 * the decision open. They also show that absent options and an empty options list stay different
 * values. The table test traces headline() and detail() over every mix of empty and non-empty
 * answer and note.
 */
#include "PennoakCore/Runs/Decisions.h"

#include "PennoakCore/ModelCases.h"

#include <gtest/gtest.h>

namespace {

using namespace Pennoak;
using ModelCases::Kind;

// A fully answered decision with options, shared by the key cases and the isOpen check. Its `at`
// carries milliseconds, so the date reader must accept fractions of a second.
const char* decisionJson =
    R"({"id":"d1","question":"Which cache?","context":"Two are in use","options":["redis","none"],
    "answer":{"answer":"redis","note":"Faster","by":"Ada","at":"2026-03-01T09:00:00.250Z"}})";

TEST(Decision, KeyCases) {
    // Each third value is the wrong shape for its key, such as a number for a string, a string for
    // a list or a word for a date. `/answer` is optional, so leaving it out is allowed and only a
    // bad value counts.
    ModelCases::check<Decision>(Json::parse(decisionJson), {
                                                               {"/id", Kind::required, 1},
                                                               {"/question", Kind::required, false},
                                                               {"/context", Kind::required, Json::Value::array()},
                                                               {"/options", Kind::optional, "redis"},
                                                               {"/options/0", Kind::required, 3},
                                                               {"/answer", Kind::optional, "redis"},
                                                               {"/answer/answer", Kind::required, 1},
                                                               {"/answer/note", Kind::required, 1},
                                                               {"/answer/by", Kind::required, Json::Value::object()},
                                                               {"/answer/at", Kind::required, "yesterday"},
                                                           });
    // AnsweredDecision is the flat form with answer and note beside id and question. An empty note
    // is still a present string, so `/note` can stay required.
    ModelCases::check<AnsweredDecision>(Json::parse(R"({"id":"d1","question":"Q","answer":"A","note":""})"),
                                        {
                                            {"/id", Kind::required, 1},
                                            {"/question", Kind::required, 1},
                                            {"/answer", Kind::required, 1},
                                            {"/note", Kind::required, 1},
                                        });
}

TEST(Decision, OpenAnsweredAndAbsentOptions) {
    // A null answer decodes as open, and the missing options key stays std::nullopt. On writing,
    // both keys are left out, so the compact form holds only context, id and question, listed
    // alphabetically.
    auto open = Json::decode<Decision>(Json::parse(R"({"id":"d1","question":"Q","context":"","answer":null})"));
    EXPECT_TRUE(open.isOpen());
    EXPECT_EQ(open.options, std::nullopt);
    EXPECT_EQ(Json::compact(open.toJson()), R"({"context":"","id":"d1","question":"Q"})");
    // An explicit [] decodes to an empty vector rather than std::nullopt, so `open` and `empty`
    // compare unequal even though neither has any options.
    auto empty = Json::decode<Decision>(Json::parse(R"({"id":"d1","question":"Q","context":"","options":[]})"));
    EXPECT_EQ(empty.options, std::vector<std::string>{});
    EXPECT_NE(open, empty);
    EXPECT_FALSE(Json::decode<Decision>(Json::parse(decisionJson)).isOpen());
}

TEST(Decision, HeadlineAndDetail) {
    struct Case {
        const char* answer;
        const char* note;
        const char* headline;
        std::optional<std::string> detail;
    };
    // Worked through the table: headline is the answer, or the note when the answer is empty.
    // Detail is the note only when both are non-empty, so ("a","n") gives detail "n", while
    // ("a","") and ("","n") give none.
    const Case cases[] = {
        {"a", "n", "a", "n"},       {"a", "", "a", std::nullopt}, {"", "n", "n", std::nullopt},
        {"", "", "", std::nullopt}, {" ", " ", " ", " "},  // blanks are text: nothing is trimmed
    };
    for (const auto& c : cases) {
        // The author and the default Date play no part in headline() or detail(); only answer and
        // note vary across the cases.
        DecisionAnswer answer{c.answer, c.note, "Ada", Date{}};
        EXPECT_EQ(answer.headline(), c.headline) << c.answer << "/" << c.note;
        EXPECT_EQ(answer.detail(), c.detail) << c.answer << "/" << c.note;
    }
}

}
