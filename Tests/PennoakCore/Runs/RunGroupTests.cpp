/*
 * Checks how RunGroup and the records around it decode from and encode to JSON. The records are
 * members, package logs, verdicts, log progress, linked previews and group escalations.
 * ModelCases::check takes a valid sample and rows of JSON pointer, key kind and a value that key
 * can't take, and tests each key's handling. The other tests cover defaults for an empty object,
 * stable ordering of members by position, dropping a malformed epic, and the label words each
 * status enum gives.
 */
#include "PennoakCore/Runs/RunGroup.h"

#include "PennoakCore/ModelCases.h"
#include "Platform/Json.h"
#include "Platform/Lenient.h"

#include <gtest/gtest.h>

namespace {

using namespace Pennoak;
using ModelCases::Kind;

// Builds a minimal valid member. Number and url are the same for every member, so only ref and
// position tell them apart in the sorting test.
Json::Value member(const char* ref, int position) {
    return {{"ref", ref},
            {"number", 1},
            {"title", std::string("Log ") + ref},
            {"url", "https://p.example/b/1"},
            {"position", position},
            {"status", "pending"}};
}

TEST(RunGroup, KeyCases) {
    auto group =
        Json::parse(R"({"kind":"epic","epic":{"ref":"KEP-1","number":1,"title":"Epic","url":"https://p.example/e/1"},
        "items":[{"ref":"KEP-2","number":2,"title":"Two","url":"https://p.example/b/2","position":1,"status":"built",
                  "reason":"Done","criteria":{"met":1,"notMet":0,"disputed":0,"total":1}}]})");
    // Kind::bestEffort on "/kind" pairs with EmptyObjectAndKinds below, where a non-string kind
    // falls back to "set" instead of failing.
    ModelCases::check<RunGroup>(group, {
                                           {"/kind", Kind::bestEffort, 5},
                                           {"/items/0/ref", Kind::required, 1},
                                           {"/items/0/number", Kind::required, "2"},
                                           {"/items/0/title", Kind::required, 1},
                                           {"/items/0/url", Kind::required, ""},
                                           {"/items/0/position", Kind::required, "1"},
                                           {"/items/0/status", Kind::lenient, 1},
                                           {"/items/0/reason", Kind::optional, 1},
                                           {"/items/0/criteria", Kind::optional, 1},
                                           {"/items/0/criteria/disputed", Kind::required, "0"},
                                       });
    // Null, a number, an empty object, an epic with no url and an epic with an empty url all
    // decode as "no epic". The items still decode, so a bad epic is dropped without failing the
    // whole group.
    for (auto epic :
         {Json::Value(nullptr), Json::Value(5), Json::Value::object(),
          ModelCases::with(group["epic"], "/url", std::nullopt), ModelCases::with(group["epic"], "/url", "")}) {
        auto read = Json::decode<RunGroup>(ModelCases::with(group, "/epic", epic));
        EXPECT_EQ(read.epic, std::nullopt) << epic;
        EXPECT_EQ(read.items.size(), 1u) << epic;
    }
    // Items given as a string, or a whole value that is an array rather than an object, are the
    // failures that cannot be recovered from.
    EXPECT_THROW(Json::decode<RunGroup>(ModelCases::with(group, "/items", "KEP-2")), Json::DecodeError);
    EXPECT_THROW(Json::decode<RunGroup>(Json::Value::array()), Json::DecodeError);
}

TEST(RunGroup, EmptyObjectAndKinds) {
    // An empty object is enough, because kind defaults to "set" and items default to empty.
    auto empty = Json::decode<RunGroup>(Json::Value::object());
    EXPECT_EQ(empty, (RunGroup{"set", std::nullopt, {}}));
    // Keys come out in sorted order, and the absent epic writes no key at all.
    EXPECT_EQ(Json::compact(empty.toJson()), R"({"items":[],"kind":"set"})");
    // A non-string kind falls back to "set", but an empty string is kept as given.
    EXPECT_EQ(Json::decode<RunGroup>(Json::parse(R"({"kind":5})")).kind, "set");
    EXPECT_EQ(Json::decode<RunGroup>(Json::parse(R"({"kind":""})")).kind, "");
}

TEST(RunGroup, MembersSortedStablyByPosition) {
    // Positions B=3, C=1, A=3 and D=2 sort to C, D, B, A. B stays ahead of A because it came first
    // among the members with position 3, which shows the sort is stable.
    Json::Value v = {{"items", {member("B", 3), member("C", 1), member("A", 3), member("D", 2)}}};
    auto group = Json::decode<RunGroup>(v);
    std::vector<std::string> refs;
    for (const auto& m : group.items) refs.push_back(m.id());
    EXPECT_EQ(refs, (std::vector<std::string>{"C", "D", "B", "A"}));
    // Encoding and decoding again gives the same group, so the sorted order survives a round trip.
    EXPECT_EQ(Json::decode<RunGroup>(group.toJson()), group);

    // Made in code, the order passed is kept.
    RunGroup made{"set", std::nullopt, {group.items[2], group.items[0]}};
    // items[2] is B with position 3 and items[0] is C with position 1, so any sorting would have
    // put C first.
    EXPECT_EQ(made.items[0].ref, "B");
}

// The same word decoded as three different enums gives each enum's own label. Words outside an
// enum read as its unknown case, and matching is case-sensitive, so "Pending" is unknown
// everywhere.
TEST(RunGroup, WordLabels) {
    struct Case {
        const char* word;
        const char* member;
        const char* progress;
        const char* relation;
    };
    const Case cases[] = {
        {"pending", "Not built yet", "Up next", "Linked"},
        {"needs_person", "Needs a person", "Needs a person", "Linked"},
        {"skipped", "Skipped", "Skipped", "Linked"},
        {"epic_sibling", "Unknown", "Unknown", "Same epic"},
        {"blocks", "Unknown", "Unknown", "Waiting on it"},
        {"Pending", "Unknown", "Unknown", "Linked"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(label(Json::decode<MemberStatus>(c.word)), c.member) << c.word;
        EXPECT_EQ(label(Json::decode<LogProgressState>(c.word)), c.progress) << c.word;
        EXPECT_EQ(label(Json::decode<LinkRelation>(c.word)), c.relation) << c.word;
    }
    // The active state has no row above, because its label is checked directly.
    EXPECT_EQ(label(LogProgressState::active), "Working");
    // There are five relations with unknown last. An unrecognised word like "parent_of" decodes to
    // unknown and encodes as "unknown", so the original word is lost.
    EXPECT_EQ(allLinkRelations.size(), 5u);
    EXPECT_EQ(allLinkRelations.back(), LinkRelation::unknown);
    EXPECT_EQ(Json::encode(Json::decode<LinkRelation>("parent_of")), "unknown");
}

TEST(RunGroup, LogRecordsKeyCases) {
    ModelCases::check<PackageLog>(
        Json::parse(R"({"ref":"KEP-2","state":"built","summary":"S","reason":"R","commits":["abc"]})"),
        {
            {"/ref", Kind::required, 1},
            {"/state", Kind::lenient, 1},
            {"/summary", Kind::optional, 1},
            {"/reason", Kind::optional, 1},
            {"/commits", Kind::optional, "abc"},
            {"/commits/0", Kind::required, 1},
        });
    // A missing commits key and an empty commits array decode to unequal records, so the two cases
    // stay distinct.
    auto noCommits = Json::decode<PackageLog>(Json::parse(R"({"ref":"KEP-2","state":"built"})"));
    auto emptyCommits = Json::decode<PackageLog>(Json::parse(R"({"ref":"KEP-2","state":"built","commits":[]})"));
    EXPECT_NE(noCommits, emptyCommits);

    ModelCases::check<LogVerdict>(
        Json::parse(R"({"ref":"KEP-2","verdict":"changes_requested","requiredChanges":["Add a test"]})"),
        {
            {"/ref", Kind::required, 1},
            {"/verdict", Kind::lenient, 1},
            {"/requiredChanges", Kind::optional, "Add a test"},
        });
    // A verdict with no requiredChanges still encodes them as an empty array, unlike the
    // PackageLog distinction above.
    auto bare = Json::decode<LogVerdict>(Json::parse(R"({"ref":"KEP-2","verdict":"pass"})"));
    EXPECT_EQ(Json::compact(bare.toJson()), R"({"ref":"KEP-2","requiredChanges":[],"verdict":"pass"})");

    // "now" is a string that is not a date, which is what makes it a bad value for the optional
    // "/at".
    ModelCases::check<LogProgress>(
        Json::parse(R"({"ref":"KEP-2","title":"Two","state":"active","at":"2026-03-01T09:00:00Z"})"),
        {
            {"/ref", Kind::required, 1},
            {"/title", Kind::required, 1},
            {"/state", Kind::lenient, 1},
            {"/at", Kind::optional, "now"},
        });
}

TEST(RunGroup, LinkedLogsAndEscalationKeyCases) {
    // The preview includes activeRunId, so its optional row has a value to test.
    auto preview = Json::parse(R"({"ref":"KEP-1","hint":"Two more","linked":[{"ref":"KEP-2","number":2,"title":"Two",
        "relation":"blocked_by","of":"KEP-1","status":"backlog","activeRunId":"r9"}]})");
    ModelCases::check<LinkedPreview>(preview, {
                                                  {"/ref", Kind::required, 1},
                                                  {"/linked", Kind::required, Json::Value::object()},
                                                  {"/linked/0/ref", Kind::required, 1},
                                                  {"/linked/0/number", Kind::required, "2"},
                                                  {"/linked/0/title", Kind::required, 1},
                                                  {"/linked/0/relation", Kind::lenient, 1},
                                                  {"/linked/0/of", Kind::required, 1},
                                                  {"/linked/0/status", Kind::required, 1},
                                                  {"/linked/0/activeRunId", Kind::optional, 1},
                                                  {"/hint", Kind::optional, 1},
                                              });

    auto escalation = Json::parse(R"({"runId":"r1","status":"queued","logs":["KEP-2"],
        "skipped":[{"ref":"KEP-3","reason":"Done","activeRunId":"r0"}],"hint":"H"})");
    // The escalation reuses the preview's linked entries, so the "/linked/0/of" row checks the
    // same record type inside an escalation.
    escalation["linked"] = preview["linked"];
    ModelCases::check<GroupEscalation>(escalation, {
                                                       {"/runId", Kind::required, 1},
                                                       {"/status", Kind::lenient, 1},
                                                       {"/logs", Kind::required, "KEP-2"},
                                                       {"/skipped", Kind::optional, "KEP-3"},
                                                       {"/skipped/0/reason", Kind::required, 1},
                                                       {"/skipped/0/activeRunId", Kind::optional, 1},
                                                       {"/linked", Kind::optional, 1},
                                                       {"/linked/0/of", Kind::required, 1},
                                                       {"/hint", Kind::optional, 1},
                                                   });
    // "paused" is not a known status, so it decodes as unknown. Encoding fills linked and skipped
    // with empty arrays and writes "unknown".
    auto bare = Json::decode<GroupEscalation>(Json::parse(R"({"runId":"r1","status":"paused","logs":[]})"));
    EXPECT_EQ(bare.status, RunStatus::unknown);
    EXPECT_EQ(Json::compact(bare.toJson()), R"({"linked":[],"logs":[],"runId":"r1","skipped":[],"status":"unknown"})");
}

}
