/*
 * Checks how a Round is read, together with its instructions, its builder and reviewer results,
 * and its head commits. The round comes from the shared run sample. The key cases give each key's
 * kind, paired with a value its type cannot hold. Instructions choose their case by an exact,
 * case-sensitive match on `source`. Any other word becomes Other, which keeps only the word, and
 * each case writes back and reads again unchanged. The reviewer's perLog list is best-effort, so
 * one bad element empties that list without failing the rest. Heads keep absent and empty apart.
 */
#include "PennoakCore/Runs/Rounds.h"

#include "PennoakCore/ModelCases.h"
#include "RunSamples.h"

#include <gtest/gtest.h>

namespace {

using namespace Pennoak;
using ModelCases::Kind;

// Uses the first round of the full run sample, so these cases follow whatever that sample fills
// in.
Json::Value round() { return RunSamples::detail()["rounds"][0]; }

TEST(Rounds, KeyCases) {
    // Count and duration keys reject numeric strings, and `/builder/turns` rejects 1.5, so turns
    // must be a whole number. `/reviewer/perLog` is `bestEffort`: a bad value there is expected to
    // be dropped rather than to fail the round, as the test below traces.
    ModelCases::check<Round>(round(), {
                                          {"/round", Kind::required, "1"},
                                          {"/startedAt", Kind::required, 1},
                                          {"/endedAt", Kind::optional, "later"},
                                          {"/instructions", Kind::optional, "person"},
                                          {"/instructions/source", Kind::required, 1},
                                          {"/instructions/by", Kind::optional, 3},
                                          {"/instructions/decisions", Kind::optional, "d1"},
                                          {"/instructions/decisions/0/answer", Kind::required, 1},
                                          {"/instructions/comments/0/author", Kind::required, Json::Value::object()},
                                          {"/builder", Kind::optional, 1},
                                          {"/builder/durationMs", Kind::required, "1000"},
                                          {"/builder/turns", Kind::required, 1.5},
                                          {"/builder/model", Kind::required, 1},
                                          {"/builder/costUsd", Kind::required, "0.5"},
                                          {"/builder/summary", Kind::optional, 1},
                                          {"/reviewer", Kind::optional, 1},
                                          {"/reviewer/durationMs", Kind::required, "500"},
                                          {"/reviewer/model", Kind::required, 1},
                                          {"/reviewer/costUsd", Kind::required, true},
                                          {"/reviewer/verdict", Kind::lenient, 1},
                                          {"/reviewer/summary", Kind::required, 1},
                                          {"/reviewer/requiredChanges", Kind::optional, "Add a test"},
                                          {"/reviewer/requiredChanges/0", Kind::required, 1},
                                          {"/reviewer/advice", Kind::optional, "a"},
                                          {"/reviewer/perLog", Kind::bestEffort, "KEP-13"},
                                          {"/heads", Kind::optional, 1},
                                          {"/heads/0/repo", Kind::required, 1},
                                          {"/heads/0/branch", Kind::required, 1},
                                          {"/heads/0/headSha", Kind::required, 1},
                                      });
}

TEST(Rounds, InstructionsByTheirExactSource) {
    struct Case {
        const char* json;
        Instructions expected;
    };
    // The mapping is traced case by case. "reviewer" gives Reviewer, and a null requiredChanges
    // becomes an empty list. "person" gives Person. Any other word, even "Reviewer" with a
    // capital, gives Other holding that word, and its other keys go unread, so `[1]` and `note`
    // cause no error.
    const Case cases[] = {
        {R"({"source":"reviewer","requiredChanges":["Add a test"]})", {Instructions::Reviewer{{"Add a test"}}}},
        {R"({"source":"reviewer","requiredChanges":null})", {Instructions::Reviewer{}}},
        {R"({"source":"person"})", {Instructions::Person{}}},
        {R"({"source":"Reviewer","requiredChanges":[1]})", {Instructions::Other{"Reviewer"}}},
        {R"({"source":"ci","note":"x"})", {Instructions::Other{"ci"}}},
    };
    for (const auto& c : cases) {
        auto read = Json::decode<Instructions>(Json::parse(c.json));
        EXPECT_EQ(read, c.expected) << c.json;
        // Each decoded value must survive writing and reading again, which ties toJson's output to
        // the decoder's rules.
        EXPECT_EQ(Json::decode<Instructions>(read.toJson()), read) << c.json;
    }
    // Person writes all of its fields, with empty defaults, while Other writes only its source
    // word.
    EXPECT_EQ(Json::compact(Instructions{Instructions::Person{}}.toJson()),
              R"({"by":"","comments":[],"decisions":[],"note":"","source":"person"})");
    EXPECT_EQ(Json::compact(Instructions{Instructions::Other{"ci"}}.toJson()), R"({"source":"ci"})");
    // An `other` made in code with a known word reads back as that case.
    EXPECT_EQ(Json::decode<Instructions>(Instructions{Instructions::Other{"person"}}.toJson()),
              Instructions{Instructions::Person{}});

    // These fail to decode: source missing, source null, a reviewer change that is not a string,
    // and a person `by` given as a number. Unlike Other, known cases check their own fields.
    for (const char* bad : {R"({"requiredChanges":[]})", R"({"source":null})",
                            R"({"source":"reviewer","requiredChanges":[1]})", R"({"source":"person","by":3})"})
        EXPECT_THROW(Json::decode<Instructions>(Json::parse(bad)), Json::DecodeError) << bad;

    // Because instructions are optional, a null value leaves the round with no instructions at
    // all.
    auto noInstructions = Json::decode<Round>(ModelCases::with(round(), "/instructions", nullptr));
    EXPECT_EQ(noInstructions.instructions, std::nullopt);
}

TEST(Rounds, ReviewerPerLogFailureIsDropped) {
    auto v = round()["reviewer"];
    // The extra perLog entry has only a ref, which is enough to make that element fail.
    v["perLog"].push_back(Json::parse(R"({"ref":"KEP-14"})"));
    auto read = Json::decode<ReviewerResult>(v);
    // The whole perLog list is dropped rather than just the bad entry. The reviewer's other fields
    // still decode as usual.
    EXPECT_TRUE(read.perLog.empty());
    EXPECT_EQ(read.requiredChanges, std::vector<std::string>{"Add a test"});
    EXPECT_EQ(read.verdict, Verdict::changesRequested);

    // This ReviewerResult holds only the required keys. On writing, every list comes out as [] and
    // costUsd 0 comes out as 0.0, so the output always has the same set of keys.
    auto bare = Json::decode<ReviewerResult>(
        Json::parse(R"({"durationMs":1,"turns":1,"model":"m","costUsd":0,"verdict":"pass","summary":"S"})"));
    EXPECT_EQ(
        Json::compact(bare.toJson()),
        R"({"advice":[],"costUsd":0.0,"durationMs":1,"model":"m","perLog":[],"requiredChanges":[],"summary":"S","turns":1,"unsure":[],"verdict":"pass"})");
}

TEST(Rounds, HeadsKeepAbsentApartFromEmpty) {
    auto bare = Json::decode<Round>(Json::parse(R"({"round":1,"startedAt":"2026-03-01T09:00:00Z"})"));
    // A Round built from just its number and start time equals the bare decode, so the remaining
    // fields default to absent.
    EXPECT_EQ(bare, (Round{1, *Iso8601::parse("2026-03-01T09:00:00Z")}));
    auto empty = Json::decode<Round>(Json::parse(R"({"round":1,"startedAt":"2026-03-01T09:00:00Z","heads":[]})"));
    EXPECT_EQ(empty.heads, std::vector<Round::Head>{});
    EXPECT_NE(bare, empty);
    // id() returns the round number.
    EXPECT_EQ(empty.id(), 1);
}

}
