/*
 * Tests the harness models. HarnessRead, its stages and entries, HarnessVersion and the entry
 * write answer decode leniently from JSON, and together with the write bodies they encode back to
 * JSON. HarnessRead::replacing and reordering each return an updated copy. Decoding drops or
 * defaults what it cannot read and throws Json::DecodeError only for a missing identity or a
 * missing or malformed top-level list. Encoded reads decode back equal.
 */
#include "PennoakCore/Harness/HarnessRead.h"
#include "PennoakCore/Harness/HarnessWrites.h"

#include "Platform/Json.h"

#include <gtest/gtest.h>

using namespace Pennoak;

namespace {

// Dereferences the parse result, so it suits only valid timestamps.
Date at(std::string_view text) { return *Iso8601::parse(text); }

HarnessRead read(std::string_view json) { return Json::decode<HarnessRead>(Json::parse(json)); }

// The stage's name is set equal to its key.
HarnessStage stage(std::string key, std::string kind, std::optional<std::int64_t> position,
                   std::optional<Date> retiredAt = std::nullopt) {
    HarnessStage s{.key = key, .name = key, .kind = kind};
    s.position = position;
    s.retiredAt = retiredAt;
    return s;
}

}

TEST(HarnessReadModels, MissingNullOrMistypedKeysTakeTheirDefaultsAndOnlyTheIdentityFails) {
    // A stage with only a key takes that key as its name and gets the default kind, so it isn't
    // custom.
    auto bare = read(R"({"stages":[{"key":"plan"}],"entries":[{"number":7}]})");
    EXPECT_EQ(bare.stages, (std::vector<HarnessStage>{{.key = "plan", .name = "plan"}}));
    EXPECT_FALSE(bare.stages[0].isCustom());
    EXPECT_EQ(bare.entries, (std::vector<HarnessEntry>{{.number = 7}}));

    // Each mistyped value falls back on its own. "Custom" isn't the custom kind, and one
    // non-string element empties the whole attachesTo list. 1.5 is no position and "yesterday" no
    // date, while 2.0 reads as entry number 2 and every string-typed number or flag is ignored.
    auto odd = read(R"({"stages":[{"key":"c","kind":"Custom","attachesTo":["plan",3],"skills":null,"position":1.5,
                          "createdAt":"yesterday","updatedAt":"2025-03-04T05:06:07Z"}],
                        "entries":[{"number":2.0,"core":"yes","version":"4","chars":"9","tier":7,"stages":"plan"}]})");
    ASSERT_EQ(odd.stages.size(), 1u);
    EXPECT_FALSE(odd.stages[0].isCustom());
    EXPECT_EQ(odd.stages[0].attachesTo, std::vector<std::string>{});
    EXPECT_EQ(odd.stages[0].position, std::nullopt);
    EXPECT_EQ(odd.stages[0].createdAt, std::nullopt);
    EXPECT_EQ(odd.stages[0].updatedAt, at("2025-03-04T05:06:07Z"));
    ASSERT_EQ(odd.entries.size(), 1u);
    EXPECT_EQ(odd.entries[0], (HarnessEntry{.number = 2}));

    // Unreadable entries are dropped, the rest keep their order.
    auto mixed = read(R"({"stages":[{"name":"no key"},{"key":"b"},{"key":"a"}],
                          "entries":[{"number":"1"},{"number":2},3,{"number":2.5},{"number":4}]})");
    // The keyless stage is skipped, as are the entries numbered "1" and 2.5 and the bare 3: only a
    // key or a whole number identifies an element.
    EXPECT_EQ(mixed.stages.size(), 2u);
    EXPECT_EQ(mixed.stages[0].key, "b");
    ASSERT_EQ(mixed.entries.size(), 2u);
    EXPECT_EQ(mixed.entries[0].number, 2);
    EXPECT_EQ(mixed.entries[1].number, 4);

    // A missing stages or entries list, an entries value that isn't an array, or a top level that
    // isn't an object fails the whole read.
    for (auto broken : {R"({"stages":[]})", R"({"entries":[]})", R"({"stages":[],"entries":{}})", "[]"})
        EXPECT_THROW(read(broken), Json::DecodeError) << broken;
}

TEST(HarnessReadModels, AMissingCharsCountsTheBodysUserPerceivedCharacters) {
    struct Case {
        std::string json;
        std::int64_t chars;
    };
    const Case cases[] = {
        {R"({"number":1,"body":"caf\u0065\u0301s"})", 5},  // e and a combining accent are one
        {R"({"number":1,"body":"ok \ud83d\udc4d"})", 4},   // an emoji is one
        {R"({"number":1,"body":"caf\u0065\u0301s","chars":12})", 12},
        {R"({"number":1,"body":"abc","chars":"12"})", 3},
        {R"({"number":1,"chars":null})", 0},
    };
    // A given integer chars is kept, but a string value is ignored and the body counted instead,
    // so "abc" gives 3. With no body and null chars the count is 0.
    for (const auto& c : cases) EXPECT_EQ(Json::decode<HarnessEntry>(Json::parse(c.json)).chars, c.chars) << c.json;
    // Versions follow the same rule: "x" is ignored and the five letters of hello are counted.
    EXPECT_EQ(Json::decode<HarnessVersion>(Json::parse(R"({"version":3,"body":"hello","chars":"x"})")).chars, 5);
    EXPECT_EQ(Json::decode<HarnessVersion>(Json::parse(R"({"version":3,"body":"hello","chars":40})")).chars, 40);
}

TEST(HarnessReadModels, WriteNullsWhereTheyMustAndReadBackEqual) {
    HarnessStage bare{.key = "plan", .name = "Plan"};
    // Keys come out sorted, and a stage's absent description, position and retiredAt are written
    // as null, while unset creation and update dates are left out. Kind defaults to "default", and
    // both lists to empty.
    EXPECT_EQ(Json::compact(bare.toJson()),
              R"({"attachesTo":[],"description":null,"key":"plan","kind":"default","name":"Plan","position":null,)"
              R"("retiredAt":null,"skills":[]})");
    HarnessEntry entry{.number = 3, .title = "T", .chars = 9};
    // An entry defaults to kind rule, status active and version 1, with null tier and retiredAt,
    // and its empty body and unset dates are not written.
    EXPECT_EQ(Json::compact(entry.toJson()),
              R"({"chars":9,"core":false,"kind":"rule","number":3,"retiredAt":null,"stages":[],"status":"active",)"
              R"("tier":null,"title":"T","version":1})");

    HarnessStage full = stage("c", "custom", 2, at("2025-03-04T05:06:07.089Z"));
    full.description = "d";
    full.createdAt = at("2025-03-04T05:06:07Z");
    full.attachesTo = {"plan"};
    HarnessEntry rich{.number = 4, .tier = "lint", .core = true, .chars = 2, .body = "hé"};
    rich.updatedAt = at("2025-03-04T05:06:07.089Z");
    HarnessRead all{{bare, full}, {entry, rich}};
    auto text = Json::compact(all.toJson());
    // Dates are written in UTC with three fractional digits: .089 is kept, and a whole second
    // gains .000.
    EXPECT_NE(text.find(R"("retiredAt":"2025-03-04T05:06:07.089Z")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("createdAt":"2025-03-04T05:06:07.000Z")"), std::string::npos) << text;
    // Decoding the encoded text gives back an equal HarnessRead.
    EXPECT_EQ(read(text), all);

    HarnessVersion version{.version = 3};
    // A version's defaults are an empty author and title, change edit, status active and null note
    // and tier.
    EXPECT_EQ(Json::compact(version.toJson()),
              R"({"author":"","change":"edit","chars":0,"core":false,"note":null,"stages":[],"status":"active",)"
              R"("tier":null,"title":"","version":3})");
    // The +01:00 offset is folded into UTC, turning 05:06 into 04:06.
    EXPECT_EQ(HarnessDates::string(at("2025-03-04T05:06:07.089+01:00")), "2025-03-04T04:06:07.089Z");
}

TEST(HarnessWriteModels, VersionsAndWriteAnswersReadLeniently) {
    EXPECT_EQ(Json::decode<HarnessVersion>(Json::parse(R"({"version":3})")), HarnessVersion{.version = 3});
    // Unlike the other fields, the version number admits no fallback: a string value or none at
    // all throws.
    EXPECT_THROW(Json::decode<HarnessVersion>(Json::parse(R"({"version":"3"})")), Json::DecodeError);
    EXPECT_THROW(Json::decode<HarnessVersion>(Json::parse(R"({"title":"t"})")), Json::DecodeError);

    // changed defaults to true and version to nullopt. A version object without a version number
    // also reads as nullopt rather than failing, but a missing entry throws.
    auto only = Json::decode<HarnessEntryWrite>(Json::parse(R"({"entry":{"number":1}})"));
    EXPECT_EQ(only, (HarnessEntryWrite{true, {.number = 1}, std::nullopt}));
    auto unchanged = Json::decode<HarnessEntryWrite>(
        Json::parse(R"({"entry":{"number":1},"changed":false,"version":{"title":"x"}})"));
    EXPECT_EQ(unchanged, (HarnessEntryWrite{false, {.number = 1}, std::nullopt}));
    EXPECT_THROW(Json::decode<HarnessEntryWrite>(Json::parse(R"({"changed":true})")), Json::DecodeError);
}

TEST(HarnessWriteModels, BodiesWriteOnlyWhatTheyCarry) {
    struct Case {
        std::string name;
        Json::Value body;
        std::string json;
    };
    // Unset optionals are left out of every body. A new entry always carries stages and core, a
    // new stage always carries attachesTo, and keys come out sorted.
    const Case cases[] = {
        {"new entry", HarnessNewEntry{"rule", "T", "B", {}, std::nullopt, false, std::nullopt}.toJson(),
         R"({"body":"B","core":false,"kind":"rule","stages":[],"title":"T"})"},
        {"new entry, tier and note", HarnessNewEntry{"doc", "T", "B", {"plan"}, "lint", true, "n"}.toJson(),
         R"({"body":"B","core":true,"kind":"doc","note":"n","stages":["plan"],"tier":"lint","title":"T"})"},
        {"patch, expected version only", HarnessEntryPatch{.expectedVersion = 3}.toJson(), R"({"expectedVersion":3})"},
        {"patch, everything", HarnessEntryPatch{"T", "B", std::vector<std::string>{}, "lint", false, "n", 4}.toJson(),
         R"({"body":"B","core":false,"expectedVersion":4,"note":"n","stages":[],"tier":"lint","title":"T"})"},
        {"retire, nothing", HarnessRetire{}.toJson(), "{}"},
        {"retire", HarnessRetire{"gone", 2}.toJson(), R"({"expectedVersion":2,"note":"gone"})"},
        {"new stage", HarnessNewStage{"QA", {}, std::nullopt}.toJson(), R"({"attachesTo":[],"name":"QA"})"},
        {"stage patch, clearing", HarnessStagePatch{.clearsDescription = true}.toJson(), R"({"description":null})"},
        {"stage patch, description wins", HarnessStagePatch{.description = "d", .clearsDescription = true}.toJson(),
         R"({"description":"d"})"},
        {"stage patch", HarnessStagePatch{"N", std::vector<std::string>{"plan"}, std::nullopt, false, 0}.toJson(),
         R"({"attachesTo":["plan"],"name":"N","position":0})"},
    };
    // In a stage patch a set description wins over clearsDescription, which alone writes
    // description as null. Position 0 is written because it is set.
    for (const auto& c : cases) EXPECT_EQ(Json::compact(c.body), c.json) << c.name;

    // isEmpty ignores note and expectedVersion, so a patch carrying only those changes nothing. A
    // core set to false, or clearsDescription on a stage patch, counts as a change.
    EXPECT_TRUE((HarnessEntryPatch{.note = "n", .expectedVersion = 3}.isEmpty()));
    EXPECT_FALSE((HarnessEntryPatch{.core = false}.isEmpty()));
    EXPECT_TRUE(HarnessStagePatch{}.isEmpty());
    EXPECT_FALSE((HarnessStagePatch{.clearsDescription = true}.isEmpty()));
    // A conflict's what() is the message it was built with.
    EXPECT_STREQ(HarnessConflict::stageInUse({1}, "In use").what(), "In use");
}

TEST(HarnessReadChanges, ReplacingPutsEntriesInNumberOrderAndRetiredStagesLast) {
    HarnessRead base{{stage("plan", "default", std::nullopt), stage("a", "custom", 0), stage("b", "custom", 1),
                      stage("c", "custom", 2)},
                     {{.number = 1}, {.number = 3}}};
    // A new number is inserted in number order, here between 1 and 3; an existing number is
    // replaced where it stands.
    auto added = base.replacing(HarnessEntry{.number = 2, .title = "new"});
    ASSERT_EQ(added.entries.size(), 3u);
    EXPECT_EQ(added.entries[1].title, "new");
    auto edited = base.replacing(HarnessEntry{.number = 3, .title = "edited"});
    ASSERT_EQ(edited.entries.size(), 2u);
    EXPECT_EQ(edited.entries[1].title, "edited");

    // A stage with a known key is replaced where it stands, so b stays at index 2 after plan and
    // a.
    auto renamed = base.replacing(HarnessStage{.key = "b", .name = "B", .kind = "custom", .position = 1});
    EXPECT_EQ(renamed.stages[2].name, "B");
    // Retiring a moves it after the active stages with its old position 0 kept. The remaining
    // custom stages are renumbered from 0, so b becomes 0 and c becomes 1, while the default plan
    // keeps no position.
    auto retired = base.replacing(stage("a", "custom", 0, at("2025-03-04T05:06:07Z")));
    std::vector<std::pair<std::string, std::optional<std::int64_t>>> keys;
    for (const auto& s : retired.stages) keys.emplace_back(s.key, s.position);
    EXPECT_EQ(keys, (decltype(keys){{"plan", std::nullopt}, {"b", 0}, {"c", 1}, {"a", 0}}));
    // A key not yet present is appended at the end.
    auto fresh = base.replacing(stage("d", "custom", std::nullopt));
    EXPECT_EQ(fresh.stages.back().key, "d");
}

TEST(HarnessReadChanges, ReorderingNumbersTheActiveCustomStagesInPlace) {
    HarnessRead base{{stage("a", "custom", 0), stage("plan", "default", 5), stage("n", "custom", std::nullopt),
                      stage("b", "custom", 1), stage("old", "custom", 9, at("2025-03-04T05:06:07Z")),
                      stage("c", "custom", 2)},
                     {}};
    // c is listed, so it takes 0. The other active custom stages follow in their old position
    // order with the unpositioned n last, giving a 1, b 2 and n 3. The default plan keeps 5 and
    // the retired old keeps 9, and no stage changes place in the list.
    auto moved = base.reordering({"c"});
    std::vector<std::optional<std::int64_t>> positions;
    for (const auto& s : moved.stages) positions.push_back(s.position);
    EXPECT_EQ(positions, (std::vector<std::optional<std::int64_t>>{1, 5, 3, 2, 9, 0}));
}
