/*
 * Checks the word-to-enum mapping of run and related states, along with their labels and
 * predicates. It also checks the agentPathSafe segment encoder, the organisation feature lookup on
 * Me, and strict decoding of CriteriaCounts. Most tests walk a table in a loop and attach the
 * input word to each failure. One test streams a Unicode fixture of code point ranges and compares
 * agentPathSafe, for every assigned code point, against an expected verdict of kept or encoded.
 */
#include "PennoakCore/Runs/CriteriaCounts.h"
#include "PennoakCore/Models/Person.h"
#include "PennoakCore/Runs/RunStatus.h"

#include "PennoakCore/ModelCases.h"
#include "Platform/Json.h"
#include "Platform/Lenient.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <fstream>
#include <sstream>

namespace {

using namespace Pennoak;
using ModelCases::Kind;

TEST(RunStatus, WordsLabelsAndTheTwoQuestions) {
    struct Case {
        const char* word;
        RunStatus status;
        const char* label;
        bool active;
        bool inFlight;
    };
    // Words must match exactly: capitalised, padded or unrecognised words decode to unknown.
    // Active covers queued through approved, while only queued, building and reviewing are in
    // flight.
    const Case cases[] = {
        {"queued", RunStatus::queued, "Queued", true, true},
        {"building", RunStatus::building, "Building", true, true},
        {"reviewing", RunStatus::reviewing, "Agent review", true, true},
        {"awaiting_review", RunStatus::awaitingReview, "Awaiting you", true, false},
        {"approved", RunStatus::approved, "Approved", true, false},
        {"merged", RunStatus::merged, "Merged", false, false},
        {"failed", RunStatus::failed, "Failed", false, false},
        {"cancelled", RunStatus::cancelled, "Cancelled", false, false},
        {"unknown", RunStatus::unknown, "Unknown", false, false},
        {"Queued", RunStatus::unknown, "Unknown", false, false},
        {"paused", RunStatus::unknown, "Unknown", false, false},
        {"awaiting_review ", RunStatus::unknown, "Unknown", false, false},
    };
    for (const auto& c : cases) {
        auto status = Json::decode<RunStatus>(c.word);
        EXPECT_EQ(status, c.status) << c.word;
        EXPECT_EQ(label(status), c.label) << c.word;
        EXPECT_EQ(isActive(status), c.active) << c.word;
        EXPECT_EQ(isInFlight(status), c.inFlight) << c.word;
        // Encoding writes the raw word of the expected status, so any unrecognised word re-encodes
        // as unknown.
        EXPECT_EQ(Json::encode(status), std::string(rawValue(c.status))) << c.word;
    }
    EXPECT_EQ(Json::encode(Json::decode<RunStatus>("paused")), "unknown");
    // Unlike decode, fromRawValue gives no value for an unrecognised word and yields unknown only
    // when that word is spelled out.
    EXPECT_EQ(fromRawValue<RunStatus>("unknown"), RunStatus::unknown);
    EXPECT_EQ(fromRawValue<RunStatus>("paused"), std::nullopt);
    // known strips the unknown case, leaving an empty optional.
    EXPECT_EQ(known(RunStatus::unknown), std::nullopt);
    EXPECT_EQ(allRunStatuses.front(), RunStatus::queued);
    EXPECT_EQ(allRunStatuses.back(), RunStatus::unknown);
}

TEST(RunStatus, OtherWordsAreLenientAboutTheWordNotTheType) {
    EXPECT_EQ(Json::decode<Verdict>("changes_requested"), Verdict::changesRequested);
    // The hyphenated spelling is not taken as an alias and becomes unknown.
    EXPECT_EQ(Json::decode<Verdict>("changes-requested"), Verdict::unknown);
    EXPECT_EQ(Json::decode<CheckState>("fail"), CheckState::fail);
    EXPECT_EQ(Json::decode<GateState>("skip"), GateState::skip);
    EXPECT_EQ(Json::decode<CriterionState>("not_met"), CriterionState::notMet);
    EXPECT_EQ(label(CriterionState::notMet), "Not met");
    // Decoding is case sensitive, so Met gives the unknown state, whose label is Unknown.
    EXPECT_EQ(label(Json::decode<CriterionState>("Met")), "Unknown");

    struct Case {
        const char* word;
        const char* label;
    };
    // The unknown CI state and any unrecognised word share the No CI label with none.
    const Case ci[] = {{"pending", "CI running"}, {"passing", "CI passing"}, {"failing", "CI failing"},
                       {"none", "No CI"},         {"unknown", "No CI"},      {"green", "No CI"}};
    for (const auto& c : ci) EXPECT_EQ(label(Json::decode<CIState>(c.word)), c.label) << c.word;

    // Leniency covers only the word: a number, null or object is still a DecodeError.
    for (const Json::Value& v : {Json::Value(3), Json::Value(nullptr), Json::Value::object()}) {
        EXPECT_THROW(Json::decode<RunStatus>(v), Json::DecodeError) << v;
        EXPECT_THROW(Json::decode<CIState>(v), Json::DecodeError) << v;
    }
}

TEST(RunStatus, AgentPathSafeMakesOneSegment) {
    struct Case {
        std::string text;
        std::string safe;
    };
    // The text must become a single path segment. Space, slash and question mark are
    // percent-encoded, while -._~ stay as they are. A percent sign becomes %25, so %2F is not
    // later read as a slash, and .. passes through unchanged. Some non-ASCII text stays whole
    // while other text is encoded byte by byte, and the invalid byte \xff is left as it is.
    const Case cases[] = {
        {"a b/c?d", "a%20b%2Fc%3Fd"},
        {"run 7/a", "run%207%2Fa"},
        {"Az09-._~", "Az09-._~"},
        {"", ""},
        {"\u00E9", "\u00E9"},
        {"\u20AC", "%E2%82%AC"},
        {"e\u0301", "e\u0301"},
        {"\u0663", "\u0663"},
        {"%2F", "%252F"},
        {"..", ".."},
        {"bad\xff", "bad\xff"},
    };
    for (const auto& c : cases) EXPECT_EQ(agentPathSafe(c.text), c.safe) << c.text;
}

// Over every code point that both ICU and Python's unicodedata know, exactly the letters, marks
// and numbers (by Python's reading) and "-._~" pass unencoded.
TEST(RunStatus, AgentPathSafeKeepsExactlyLettersMarksAndNumbers) {
    // Each fixture line holds a first and last code point in hex and a kind word; empty lines and
    // lines starting with # are skipped.
    std::ifstream file(std::string(QM_FIXTURES) + "/Unicode/name-characters.txt");
    ASSERT_TRUE(file) << "fixture";
    std::string line;
    int checked = 0;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        UChar32 first = 0, last = 0;
        std::string kind;
        // std::hex stays set on the stream, so both first and last are read as hex.
        fields >> std::hex >> first >> last >> kind;
        for (UChar32 c = first; c <= last; ++c) {
            // Code points ICU doesn't assign are skipped, so only points known to both sides are
            // compared.
            if (u_charType(c) == U_UNASSIGNED) continue;
            // Four bytes hold the longest UTF-8 sequence, which U8_APPEND_UNSAFE needs because it
            // writes without a bounds check.
            char bytes[4];
            int32_t length = 0;
            U8_APPEND_UNSAFE(bytes, length, c);
            std::string text(bytes, size_t(length));
            // A point must stay unencoded exactly when the fixture kind is k, or when it is one of
            // the ASCII characters -._~.
            bool expectKept =
                kind == "k" || (c < 128 && std::string_view("-._~").find(char(c)) != std::string_view::npos);
            bool kept = agentPathSafe(text) == text;
            if (kept != expectKept)
                ADD_FAILURE() << std::hex << "U+" << c << (expectKept ? " was encoded" : " was kept");
            ++checked;
        }
    }
    // The count guards against an empty or truncated fixture passing with nothing checked.
    EXPECT_GT(checked, 140000);
}

TEST(RunStatus, OrganisationsWithUnattendedRuns) {
    // Builds an org with the given id and optional feature list; the name and the boolean are
    // fixed.
    auto org = [](const char* id, std::optional<std::vector<std::string>> features) {
        return Me::Org{id, "Org", false, std::move(features)};
    };
    Me me;
    // o1 appears twice but counts once, while o2's capitalised feature word and o3's missing
    // feature list don't enable runs.
    me.orgs = {org("o1", std::vector<std::string>{"agent_runs"}), org("o2", std::vector<std::string>{"Agent_Runs"}),
               org("o3", std::nullopt), org("o1", std::vector<std::string>{"x", "agent_runs"})};
    EXPECT_EQ(me.agentRunOrgIds(), (std::set<std::string>{"o1"}));
    EXPECT_TRUE(me.agentRunsEnabled());
    EXPECT_TRUE(me.agentRunsEnabled("o1"));
    EXPECT_FALSE(me.agentRunsEnabled("o2"));
    // Org ids are matched case sensitively.
    EXPECT_FALSE(me.agentRunsEnabled("O1"));

    me.orgs.push_back(org("o4", std::vector<std::string>{"agent_runs"}));
    EXPECT_EQ(me.agentRunOrgIds(), (std::set<std::string>{"o1", "o4"}));

    // With no qualifying org the set is empty and the check without an argument is false.
    me.orgs = {org("o2", std::vector<std::string>{"Agent_Runs"}), org("o3", std::nullopt)};
    EXPECT_TRUE(me.agentRunOrgIds().empty());
    EXPECT_FALSE(me.agentRunsEnabled());
}

TEST(CriteriaCounts, EveryKeyIsRequired) {
    auto valid = Json::parse(R"({"met":2,"notMet":1,"disputed":0,"total":4})");
    // All four counts are required integers, so a string, a fraction, a boolean or an array in any
    // one of them fails.
    ModelCases::check<CriteriaCounts>(valid, {
                                                 {"/met", Kind::required, "2"},
                                                 {"/notMet", Kind::required, 1.5},
                                                 {"/disputed", Kind::required, true},
                                                 {"/total", Kind::required, Json::Value::array()},
                                             });
    auto zero = Json::decode<CriteriaCounts>(Json::parse(R"({"met":0,"notMet":0,"disputed":0,"total":0})"));
    // Zero counts are still written, and the compact output lists the keys in this order.
    EXPECT_EQ(Json::compact(zero.toJson()), R"({"disputed":0,"met":0,"notMet":0,"total":0})");
    // Equality compares every field, total included.
    EXPECT_NE(zero, (CriteriaCounts{0, 0, 0, 1}));
}

}
