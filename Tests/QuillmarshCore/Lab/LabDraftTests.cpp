/*
 * Checks LabDraft::decode, which reads JSON into typed fields. Anything but an object fails.
 * Inside an object, a field of the wrong kind falls back to its default, and a list entry without
 * its essential text is dropped. The tests cover status words, scalar kinds, zoned timestamps
 * checked against GNU date, touches and other lists, plan logs and the map flag. A seeded run over
 * random JSON built from the draft's own keys closes the file.
 */
#include "QuillmarshCore/Lab/LabDraft.h"

#include "Platform/Json.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// EXPECT_TRUE records a failed decode without stopping the test. value_or then hands back an empty
// draft so later checks still run.
LabDraft draft(std::string_view json) {
    auto read = LabDraft::decode(json);
    EXPECT_TRUE(read) << json;
    return read.value_or(LabDraft{});
}

TEST(LabDraft, EmptyObjectGivesTheEmptyDraft) {
    auto empty = draft("{}");
    EXPECT_EQ(empty, LabDraft{});
    EXPECT_EQ(empty.title, "");
    // An empty draft has status "other" with nothing carried, which reads "Not started". The shown
    // title falls back to "New session".
    EXPECT_EQ(empty.status.value, LabStatusCase::other);
    EXPECT_EQ(empty.status.carried(), "");
    EXPECT_EQ(empty.status.word(), "Not started");
    EXPECT_EQ(empty.shownTitle(), "New session");
    EXPECT_FALSE(empty.hasTitle());
    EXPECT_FALSE(empty.plan || empty.filed || empty.updatedAt || empty.hasMap || empty.version);
}

TEST(LabDraft, OnlyAnObjectIsADraft) {
    // Arrays, strings, numbers, null, booleans, cut-off or non-JSON text and empty input all fail.
    // Whitespace around an object is accepted.
    for (auto bytes : {"[]", "\"draft\"", "3", "null", "true", "{\"title\":", "not json", ""})
        EXPECT_FALSE(LabDraft::decode(bytes)) << bytes;
    EXPECT_TRUE(LabDraft::decode("  {\"title\": \"x\"}\n"));
}

TEST(LabDraft, StatusWordsAreExactAndKeptWhenUnfamiliar) {
    struct Case {
        std::string json;
        LabStatusCase value;
        std::string carried;
        std::string word;
    };
    // Statuses are trimmed and then matched exactly: "Asking" is carried as an unfamiliar word,
    // and a number carries nothing. Unfamiliar words turn dashes and underscores into spaces and
    // capitalise the first character, even a non-ASCII one.
    const Case cases[] = {
        {R"(" asking ")", LabStatusCase::asking, "", "Questions"},
        {R"("Asking")", LabStatusCase::other, "Asking", "Asking"},
        {"3", LabStatusCase::other, "", "Not started"},
        {R"("needs-review_now")", LabStatusCase::other, "needs-review_now", "Needs review now"},
        {R"("drafting")", LabStatusCase::drafting, "", "Plan ready"},
        {R"("ready")", LabStatusCase::ready, "", "Filing"},
        {R"("filed")", LabStatusCase::filed, "", "Filed"},
        {R"("\u00e9t\u00e9")", LabStatusCase::other, "\u00e9t\u00e9", "\u00c9t\u00e9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto status = draft(R"({"status": )" + c.json + "}").status;
        EXPECT_EQ(status.value, c.value);
        EXPECT_EQ(status.carried(), c.carried);
        EXPECT_EQ(status.word(), c.word);
        EXPECT_EQ(status.isFiled(), c.value == LabStatusCase::filed);
    }
    // raw() gives back the original text for both familiar and unfamiliar statuses.
    EXPECT_EQ(LabStatus::fromRaw("Asking").raw(), "Asking");
    EXPECT_EQ(LabStatus::fromRaw("filed").raw(), "filed");
}

TEST(LabDraft, ScalarsReadOnlyFromTheirOwnKind) {
    struct Case {
        std::string json;
        std::optional<std::int64_t> version;
    };
    // Only integral numbers below 1e15 in magnitude are kept, so 2.0 reads as 2 while 1e15 and
    // 1000000000000000 do not. Fractions, strings, booleans, null, and values beyond int64 or
    // double range give no version.
    const Case versions[] = {
        {"2.0", 2}, {"2.5", std::nullopt}, {R"("2")", std::nullopt}, {"true", std::nullopt},
        {"1e15", std::nullopt}, {"1000000000000000", std::nullopt}, {"999999999999999", 999999999999999},
        {"-3", -3}, {"-999999999999999.0", -999999999999999}, {"-1e15", std::nullopt},
        {"18446744073709551615", std::nullopt}, {"1e400", std::nullopt}, {"null", std::nullopt},
    };
    for (const auto& c : versions) {
        // nlohmann turns 1e400 into infinity or refuses it; either way no version.
        auto read = LabDraft::decode(R"({"version": )" + c.json + "}");
        EXPECT_EQ(read ? read->version : std::nullopt, c.version) << c.json;
    }
    // A title is read only from a string and is trimmed of whitespace, including Unicode spaces
    // such as U+2003 and no-break space. Whitespace-only text becomes empty.
    for (auto title : {R"("   ")", "7", R"("\n\u2003")", "null", "[\"x\"]"})
        EXPECT_EQ(draft(R"({"title": )" + std::string(title) + "}").title, "") << title;
    EXPECT_EQ(draft(R"({"title": " \u00a0Idea\t"})").title, "Idea");
    // kind() comes from the trimmed "mode" string; an empty one gives none.
    EXPECT_EQ(draft(R"({"mode": ""})").kind(), std::nullopt);
    EXPECT_EQ(draft(R"({"mode": " security "})").kind(), "security");
}

TEST(LabDraft, UpdatedAtIsAnInternetDateTimeWithAZone) {
    using namespace std::chrono;
    struct Case {
        std::string text;
        std::optional<std::string> utc;  // as GNU date prints it
    };
    // Accepted forms need a T separator and a zone: Z or an offset with a colon. For example,
    // 05:06:07.250+01:00 moves back an hour to 04:06:07.250Z, and +00:20 moves 12:00:27.87 back to
    // 11:40:27.870Z. A date alone, no zone, +0100, a space separator and 30 February are all
    // rejected.
    const Case cases[] = {
        {"2025-03-04T05:06:07Z", "2025-03-04T05:06:07Z"},
        {"2025-03-04T05:06:07.250+01:00", "2025-03-04T04:06:07.250Z"},
        {"1985-04-12T23:20:50.52Z", "1985-04-12T23:20:50.520Z"},
        {"1996-12-19T16:39:57-08:00", "1996-12-20T00:39:57Z"},
        {"1990-12-31T23:59:59Z", "1990-12-31T23:59:59Z"},
        {"1990-12-31T15:59:59-08:00", "1990-12-31T23:59:59Z"},
        {"1937-01-01T12:00:27.87+00:20", "1937-01-01T11:40:27.870Z"},
        {"2025-03-04", std::nullopt},
        {"2025-03-04T05:06:07", std::nullopt},
        {"2025-03-04T05:06:07+0100", std::nullopt},
        {"2025-03-04 05:06:07Z", std::nullopt},
        {"2025-02-30T05:06:07Z", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto read = draft(R"({"updated_at": ")" + c.text + "\"}").updatedAt;
        ASSERT_EQ(read.has_value(), c.utc.has_value());
        if (!read) continue;
        // A fraction is printed only when the instant has a non-zero millisecond part, so
        // whole-second times match the expected text without ".000".
        auto fractional = read->time_since_epoch() % seconds(1) != milliseconds(0);
        EXPECT_EQ(Iso8601::format(*read, fractional), *c.utc);
        // GNU date is the oracle for the instant itself.
        auto oracle = TestSupport::shell("TZ=UTC date -u -d '" + c.text + "' +%Y-%m-%dT%H:%M:%S.%3NZ").output;
        // GNU date ends its output with a line feed, and the fraction is always printed here to
        // match its %3N field.
        EXPECT_EQ(Iso8601::format(*read, true) + "\n", oracle);
    }
}

TEST(LabDraft, TouchesNeedAPlaceToLand) {
    // A touches value that is not an array gives no touches.
    EXPECT_TRUE(draft(R"({"touches": {"repo": "api", "node": "x"}})").touches.empty());
    // A touch is kept only with non-blank why text or at least one non-empty path string. Repo and
    // change alone are not enough, bare strings are dropped, and duplicate paths survive. Three of
    // the six entries remain.
    auto read = draft(R"({"touches": [
        {"repo": "api", "change": "new"},
        {"why": "  "},
        "src/a",
        {"paths": ["", 7, "src/a"]},
        {"repo": "web", "node": "auth", "change": "changed", "why": "login", "paths": ["a", "a"]},
        {"why": "because", "change": "Rewritten"}
    ]})");
    ASSERT_EQ(read.touches.size(), 3u);
    LabTouch pathOnly;
    pathOnly.paths = {"src/a"};
    EXPECT_EQ(read.touches[0], pathOnly);
    // With no change given, a touch reads "touched"; an unfamiliar change such as "Rewritten" is
    // shown as written.
    EXPECT_EQ(read.touches[0].change.word(), "touched");
    EXPECT_EQ(read.touches[1], (LabTouch{"web", "auth", LabChangeCase::changed, "login", {"a", "a"}}));
    EXPECT_EQ(read.touches[1].change.word(), "changed");
    EXPECT_EQ(read.touches[2].change.word(), "Rewritten");
}

TEST(LabDraft, EntriesWithoutTheirEssentialTextAreDropped) {
    // Questions need non-blank text; a blank answer leaves a question unanswered, non-string
    // options are dropped, and a round of 2.0 reads as 2. Readiness needs an id or a title.
    // Assumptions need text. Risks need a note. Filed logs need a key and a non-blank ref.
    auto read = draft(R"({
        "questions": [{"text": " "}, {"text": "Which?", "answer": "  ", "round": 2.0, "options": ["a", 1]},
                      {"text": "Why?", "answer": "Because"}],
        "readiness": [{"id": "data-model"}, {"title": "Auth"}, {"state": "code"},
                      {"id": "API_keys", "state": "person", "evidence": "said so"}],
        "assumptions": [{"readiness": "x"}, {"text": "It scales", "readiness": "data-model"}],
        "risks": [{"level": "high"}, {"note": "Slow", "level": "watch"}, {"note": "Odd", "level": ""}],
        "filed": {"epic": "KEP-1", "logs": [{"key": "a", "ref": " "}, {"key": "b", "ref": "KEP-2"}, {"ref": "KEP-3"}]}
    })");
    ASSERT_EQ(read.questions.size(), 2u);
    LabQuestion which;
    which.round = 2, which.text = "Which?", which.options = {"a"};
    EXPECT_EQ(read.questions[0], which);
    EXPECT_FALSE(read.questions[0].isAnswered());
    EXPECT_TRUE(read.questions[1].isAnswered());

    ASSERT_EQ(read.readiness.size(), 3u);
    // A missing title is derived from the id: "data-model" becomes "Data model", while "API_keys"
    // is kept as written.
    EXPECT_EQ(read.readiness[0], (LabReadiness{"data-model", "Data model", {}, ""}));
    EXPECT_EQ(read.readiness[0].state.word(), "Open");
    EXPECT_EQ(read.readiness[1], (LabReadiness{"", "Auth", {}, ""}));
    EXPECT_EQ(read.readiness[2].title, "API_keys");
    EXPECT_EQ(read.readiness[2].evidence, "said so");

    EXPECT_EQ(read.assumptions, (std::vector<LabAssumption>{{"data-model", "It scales"}}));
    ASSERT_EQ(read.risks.size(), 2u);
    EXPECT_EQ(read.risks[0].level.word(), "watch");
    EXPECT_EQ(read.risks[1].level, LabRiskLevel(LabRiskLevelCase::other));  // "" trims to missing
    EXPECT_EQ(read.risks[1].level.word(), "risk");
    EXPECT_EQ(read.filed, (LabFiled{"KEP-1", {{"b", "KEP-2"}}}));
    // An empty filed object still gives a filed value, equal to the default one.
    EXPECT_EQ(draft(R"({"filed": {}})").filed, LabFiled{});
}

TEST(LabDraft, PlanLogsMoveUpWhenOneIsDropped) {
    // An epic with only a summary and a non-array logs value still give a plan, equal to the
    // default plan; a plan given as an array gives none.
    EXPECT_EQ(draft(R"({"plan": {"epic": {"summary": "s"}, "logs": {}}})").plan, LabPlan{});
    EXPECT_FALSE(draft(R"({"plan": []})").plan);
    // blocked_by keeps only integral numbers (1 and 0 here). The untitled second log is dropped,
    // so "Two" moves up to index 1.
    auto plan = draft(R"({"plan": {
        "epic": {"title": "Epic", "key": "E"},
        "logs": [{"title": "One", "blocked_by": ["1", 1, true, 1.5, null, 0]}, {"summary": "no title"},
                 {"title": "Two", "key": "k", "size": "S", "labels": ["x"], "repo": "api", "acceptance": ["ok"]}]
    }})").plan;
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->epic, (LabPlan::Epic{"E", "Epic", ""}));
    ASSERT_EQ(plan->logs.size(), 2u);
    EXPECT_EQ(plan->logs[0].blockedBy, (std::vector<std::int64_t>{1, 0}));
    EXPECT_EQ(plan->logs[1], (LabPlanLog{"k", "Two", "", "S", {"x"}, "api", {}, {"ok"}}));
}

TEST(LabDraft, MapIsOnlyABoolean) {
    // Only a boolean under the "map" key sets hasMap; a string, or the key "has_map", leaves it
    // unset.
    EXPECT_EQ(draft(R"({"map": false})").hasMap, false);
    EXPECT_EQ(draft(R"({"map": true})").hasMap, true);
    EXPECT_EQ(draft(R"({"map": "yes"})").hasMap, std::nullopt);
    EXPECT_EQ(draft(R"({"has_map": true})").hasMap, std::nullopt);
}

// Random JSON values, objects favoured and the draft's own keys used, must read without a fault.
Json::Value randomValue(std::mt19937& random, int depth) {
    static const char* keys[] = {"version", "title", "status", "touches", "paths", "questions", "text",
                                 "readiness", "id", "plan", "epic", "logs", "blocked_by", "filed", "key",
                                 "ref", "map", "updated_at", "risks", "note", "assumptions", "change"};
    // Past depth 4 only cases 0 to 5 can be drawn, which are all scalars, so nesting always ends.
    // Below that, 6 builds an array and 7 falls to the object case.
    switch (std::uniform_int_distribution<int>(0, depth > 4 ? 5 : 7)(random)) {
    case 0: return nullptr;
    case 1: return bool(random() % 2);
    // The difference of two 32-bit draws gives integers of either sign.
    case 2: return std::int64_t(random()) - std::int64_t(random());
    case 3: return std::uniform_real_distribution<double>(-1e16, 1e16)(random);
    // Either a padded word or a valid timestamp, so the string fields are sometimes readable.
    case 4: return std::string(random() % 3 ? " x-y_z " : "2025-03-04T05:06:07Z");
    // Shifting a 32-bit draw left by 32 gives unsigned values that can exceed the int64 range.
    case 5: return std::uint64_t(random()) << 32;
    case 6: {
        auto array = Json::Value::array();
        for (int n = random() % 4; n > 0; --n) array.push_back(randomValue(random, depth + 1));
        return array;
    }
    default: {
        auto object = Json::Value::object();
        // Keys are drawn from the draft's own names; a repeated key overwrites its earlier value.
        for (int n = random() % 6; n > 0; --n) object[keys[random() % std::size(keys)]] = randomValue(random, depth + 1);
        return object;
    }
    }
}

TEST(LabDraft, RandomValuesNeverFault) {
    std::mt19937 random(77);
    for (int round = 0; round < 3000; ++round) {
        auto value = randomValue(random, 0);
        auto read = LabDraft::decode(Json::compact(value));
        // Decoding must succeed exactly when the top-level value is an object. shownTitle() is
        // then called on whatever was read.
        EXPECT_EQ(read.has_value(), value.is_object());
        if (read) (void)read->shownTitle();
    }
}

}
