/*
 * Checks how Package is read from JSON, covering its criteria, videos, gates, CI result, changed
 * files, merge order and logs. The key cases mark each key as required, optional or lenient, each
 * paired with a value its type cannot hold. The tests also show three more rules. A null or
 * missing optional list decodes to std::nullopt and is left out on writing, while [] is kept as an
 * empty list. One bad element in a nested list fails the whole package, and the error names its
 * dotted path. A lenient state holding an unknown word reads as `unknown` instead of failing.
 */
#include "PennoakCore/Runs/Package.h"

#include "PennoakCore/ModelCases.h"

#include <gtest/gtest.h>

namespace {

using namespace Pennoak;
using ModelCases::Kind;

// The sample has exactly one element in every list, so element paths such as `/criteria/0/state`
// and `/changes/files/0/path` exist for the key cases. It also fills every optional key so each
// can be probed.
Json::Value package() {
    return Json::parse(R"({"version":2,"summary":"Login fixed",
        "criteria":[{"id":"c1","text":"Logs in","state":"met","evidence":"Test passes",
                     "screenshots":[{"artifact":"a1","caption":"Signed in"}],"log":"KEP-2"}],
        "videos":[{"artifact":"a2","title":"Walkthrough","caption":"Start to end"}],
        "gates":[{"name":"unit","state":"pass","detail":"42 tests"}],
        "ci":{"state":"passing","url":"https://ci.example/1","checks":[{"name":"build","state":"pass","url":"https://ci.example/1/b"}]},
        "changes":{"files":[{"path":"src/a.c","additions":3,"deletions":1,"repo":"web"}],"diff":"--- a",
                   "diffs":[{"repo":"web","diff":"--- a"}]},
        "mergeOrder":["web","api"],"mergeNote":"API first",
        "logs":[{"ref":"KEP-2","state":"built"}]})");
}

TEST(Package, KeyCases) {
    // The `lenient` kind marks the state enums, as for criteria, gates, CI and checks. The test
    // below shows that an unknown word there reads as CriterionState::unknown instead of throwing.
    // Note the URL cases: "" for `/ci/url` and "not a url" for a check's url stand for strings
    // that do not parse as URLs. The numeric cases reject "3" as text and 1.5 as a fraction for
    // line counts.
    ModelCases::check<Package>(package(), {
                                              {"/version", Kind::required, "2"},
                                              {"/summary", Kind::required, 1},
                                              {"/criteria", Kind::required, Json::Value::object()},
                                              {"/criteria/0/id", Kind::required, 1},
                                              {"/criteria/0/text", Kind::required, 1},
                                              {"/criteria/0/state", Kind::lenient, 1},
                                              {"/criteria/0/evidence", Kind::optional, 1},
                                              {"/criteria/0/screenshots", Kind::optional, "a1"},
                                              {"/criteria/0/screenshots/0/artifact", Kind::required, 1},
                                              {"/criteria/0/screenshots/0/caption", Kind::optional, 1},
                                              {"/criteria/0/log", Kind::optional, 1},
                                              {"/videos", Kind::required, "a2"},
                                              {"/videos/0/artifact", Kind::required, 1},
                                              {"/videos/0/title", Kind::required, 1},
                                              {"/videos/0/caption", Kind::optional, 1},
                                              {"/gates", Kind::required, 1},
                                              {"/gates/0/name", Kind::required, 1},
                                              {"/gates/0/state", Kind::lenient, 1},
                                              {"/gates/0/detail", Kind::optional, 1},
                                              {"/ci", Kind::required, "passing"},
                                              {"/ci/state", Kind::lenient, 1},
                                              {"/ci/url", Kind::optional, ""},
                                              {"/ci/checks", Kind::optional, 1},
                                              {"/ci/checks/0/name", Kind::required, 1},
                                              {"/ci/checks/0/state", Kind::lenient, 1},
                                              {"/ci/checks/0/url", Kind::optional, "not a url"},
                                              {"/changes", Kind::required, Json::Value::array()},
                                              {"/changes/files", Kind::required, 1},
                                              {"/changes/files/0/path", Kind::required, 1},
                                              {"/changes/files/0/additions", Kind::required, "3"},
                                              {"/changes/files/0/deletions", Kind::required, 1.5},
                                              {"/changes/files/0/repo", Kind::optional, 1},
                                              {"/changes/diff", Kind::optional, 1},
                                              {"/changes/diffs", Kind::optional, 1},
                                              {"/changes/diffs/0/repo", Kind::required, 1},
                                              {"/changes/diffs/0/diff", Kind::required, 1},
                                              {"/mergeOrder", Kind::optional, "web"},
                                              {"/mergeOrder/0", Kind::required, 1},
                                              {"/mergeNote", Kind::optional, 1},
                                              {"/logs", Kind::optional, 1},
                                              {"/logs/0/ref", Kind::required, 1},
                                          });
}

TEST(Package, AbsentListsStayApartFromEmptyOnes) {
    // This is the smallest package that decodes. Every required list is empty, `ci.checks` is an
    // explicit null, and logs, mergeOrder and the changes' diffs are absent.
    auto bare = Json::parse(R"({"version":1,"summary":"","criteria":[],"videos":[],"gates":[],
                                "ci":{"state":"none","checks":null},"changes":{"files":[]}})");
    auto read = Json::decode<Package>(bare);
    EXPECT_EQ(read.logs, std::nullopt);
    EXPECT_EQ(read.ci.checks, std::nullopt);
    // Writing omits the keys that are std::nullopt, such as checks and logs, but keeps the
    // required empty lists as []. Keys come out alphabetically in the compact form.
    EXPECT_EQ(
        Json::compact(read.toJson()),
        R"({"changes":{"files":[]},"ci":{"state":"none"},"criteria":[],"gates":[],"summary":"","version":1,"videos":[]})");

    // A null logs key reads the same as a missing one, so the package equals `read`. An empty
    // array gives an empty vector instead, which makes the two packages unequal.
    auto nullLogs = Json::decode<Package>(ModelCases::with(bare, "/logs", nullptr));
    auto emptyLogs = Json::decode<Package>(ModelCases::with(bare, "/logs", Json::Value::array()));
    EXPECT_EQ(nullLogs, read);
    EXPECT_EQ(emptyLogs.logs, std::vector<PackageLog>{});
    EXPECT_NE(nullLogs, emptyLogs);
}

TEST(Package, OneBadElementFailsTheWholePackage) {
    auto v = package();
    // The added file has no `additions`, a required count. It is element 1 because the sample
    // already holds one file.
    v["changes"]["files"].push_back(Json::parse(R"({"path":"b.c","deletions":0})"));
    try {
        Json::decode<Package>(v);
        ADD_FAILURE() << "decoded";
    } catch (const Json::DecodeError& e) { EXPECT_EQ(e.path(), "changes.files[1].additions"); }
    // "waived" is not a known criterion state. Because state is lenient, the decode succeeds and
    // keeps the criterion with state `unknown`.
    auto unknownState = Json::decode<Package>(ModelCases::with(package(), "/criteria/0/state", "waived"));
    EXPECT_EQ(unknownState.criteria[0].state, CriterionState::unknown);
}

}
