/*
 * Tests decoding and encoding of ItemDetail, the item record plus problem, tasks, notes, links,
 * schedule and summary members, and of ItemPatch, the partial update body. fullDetail builds one
 * sample with every detail member filled by merging extra keys into the plain item sample. The
 * key-case tables give ModelCases::check a JSON pointer, a Kind and a replacement value for each
 * key. Other tests decode an item alone, break best-effort members one at a time, and check which
 * keys filed details and patches write. Patch cases compare compact strings, so they also pin key
 * order and omitted fields.
 */
#include "PennoakCore/Models/ItemDetail.h"
#include "PennoakCore/Models/ItemPatch.h"

#include "PennoakCore/ModelCases.h"
#include "PennoakCore/ModelSamples.h"

#include <gtest/gtest.h>

namespace {

using namespace Pennoak;
using ModelCases::Kind;

// Starts from the plain item sample and merges in every detail key, so each detail member is
// present and each table row has a value to replace.
Json::Value fullDetail() {
    Json::Value v = ModelSamples::item();
    // The planned end carries a half-second fraction so a later test can check that milliseconds
    // survive decoding.
    Json::Value extra = Json::parse(R"({
        "problem":"Login fails","description":"Steps...","resolution":"Not yet",
        "tasks":[{"id":"t1","title":"Reproduce","done":true,"doneBy":"Ada"},{"id":"t2","title":"Fix","done":false}],
        "notes":[{"id":"n1","actor":"Ada","body":"Seen on Safari","createdAt":"2026-03-01T09:05:00Z"}],
        "links":[{"kind":"pr","value":"https://github.example/p/1"}],
        "related":[{"number":3,"ref":"KEP-3","title":"Old login","status":"done"}],
        "activity":[{"id":"a1","type":"status","actor":"Ada","message":"moved","createdAt":"2026-03-01T09:00:00Z"}],
        "documents":[{"id":"d1","filename":"trace.txt","author":"Ada","size":120,"createdAt":"2026-03-01T09:00:00Z"}],
        "planned":[{"blockId":"b1","user":{"id":"u1","name":"Ada"},"start":"2026-03-02T09:00:00Z",
                    "end":"2026-03-02T11:00:00.500Z"}],
        "summary":"A login bug","overview":"Overview text","overviewStale":false,
        "overviewUpdatedAt":"2026-03-02T08:00:00Z"})");
    // children holds a whole item sample, which the raw literal above cannot embed, so it is set
    // after parsing.
    extra["children"] = Json::Value::array({ModelSamples::item()});
    v.update(extra);
    return v;
}

// Rows cover required keys, the lenient status enums, optional members and best-effort members,
// including keys inside arrays reached through index paths such as /tasks/1/done and
// /planned/0/user/name.
TEST(ItemDetail, KeyCases) {
    ModelCases::check<ItemDetail>(fullDetail(), {
                                                    {"/id", Kind::required, 1},
                                                    {"/status", Kind::lenient, 3},
                                                    {"/problem", Kind::optional, 1},
                                                    {"/description", Kind::optional, Json::Value::array()},
                                                    {"/resolution", Kind::optional, true},
                                                    {"/tasks", Kind::optional, "t1"},
                                                    {"/tasks/1/done", Kind::required, "no"},
                                                    {"/tasks/0/doneBy", Kind::optional, 1},
                                                    {"/notes", Kind::optional, Json::Value::object()},
                                                    {"/notes/0/createdAt", Kind::required, "today"},
                                                    {"/links", Kind::optional, 1},
                                                    {"/links/0/value", Kind::required, 1},
                                                    {"/children", Kind::optional, Json::Value::object()},
                                                    {"/children/0/url", Kind::required, 1},
                                                    {"/related", Kind::optional, "KEP-3"},
                                                    {"/related/0/status", Kind::lenient, 2},
                                                    {"/activity", Kind::optional, 1},
                                                    {"/activity/0/message", Kind::required, 1},
                                                    {"/documents", Kind::optional, 1},
                                                    {"/documents/0/size", Kind::required, "120"},
                                                    {"/planned", Kind::bestEffort, Json::Value::object()},
                                                    {"/planned/0/user/name", Kind::bestEffort, 1},
                                                    {"/planned/0/end", Kind::bestEffort, "noon"},
                                                    {"/summary", Kind::bestEffort, 1},
                                                    {"/overview", Kind::bestEffort, Json::Value::array()},
                                                    {"/overviewStale", Kind::bestEffort, "yes"},
                                                    {"/overviewUpdatedAt", Kind::bestEffort, "2026-03-02"},
                                                });
}

// Decoded directly, every key of a planned entry is required, unlike inside ItemDetail where the
// whole /planned member is only best effort.
TEST(SchedulePlanned, KeyCases) {
    ModelCases::check<Schedule::Planned>(fullDetail()["planned"][0], {
                                                                         {"/blockId", Kind::required, 1},
                                                                         {"/user", Kind::required, "Ada"},
                                                                         {"/user/id", Kind::required, 1},
                                                                         {"/user/name", Kind::required, false},
                                                                         {"/start", Kind::required, "2026-03-02"},
                                                                         {"/end", Kind::required, 0},
                                                                     });
}

TEST(ItemDetail, DefaultsForAnItemAlone) {
    auto detail = Json::decode<ItemDetail>(ModelSamples::item());
    // An item with no detail keys must equal what filed builds from the same item with an empty
    // description, so problem, description and resolution default to empty text.
    EXPECT_EQ(detail, ItemDetail::filed(Json::decode<Item>(ModelSamples::item()), ""));
    EXPECT_TRUE(detail.tasks.empty() && detail.notes.empty() && detail.links.empty());
    // Optional collections stay disengaged, not empty, when their key is missing.
    EXPECT_FALSE(detail.children || detail.related || detail.activity || detail.documents || detail.planned ||
                 detail.summary || detail.overview || detail.overviewStale || detail.overviewUpdatedAt);

    // An explicit empty array gives an engaged but empty children vector, so absent and empty stay
    // distinguishable.
    auto empty = Json::decode<ItemDetail>(ModelCases::with(ModelSamples::item(), "/children", Json::Value::array()));
    ASSERT_TRUE(empty.children);
    EXPECT_TRUE(empty.children->empty());

    // Item keys wrapped under an "item" key are not unwrapped; the decoder expects them at the top
    // level and throws.
    Json::Value nested = {{"item", ModelSamples::item()}};
    EXPECT_THROW(Json::decode<ItemDetail>(nested), Json::DecodeError);
}

// A planned entry missing its required blockId drops the whole planned list, a malformed date
// drops overviewUpdatedAt, and a string "true" is not a boolean; each failure stays in its own
// member while the other members decode.
TEST(ItemDetail, BestEffortMembersFailAloneAndTheRestStands) {
    auto v = fullDetail();
    v["planned"][0].erase("blockId");
    v["overviewUpdatedAt"] = "not a date";
    v["overviewStale"] = "true";
    auto detail = Json::decode<ItemDetail>(v);
    EXPECT_EQ(detail.planned, std::nullopt);
    EXPECT_EQ(detail.overviewUpdatedAt, std::nullopt);
    EXPECT_EQ(detail.overviewStale, std::nullopt);
    EXPECT_EQ(detail.summary, "A login bug");
    EXPECT_EQ(detail.overview, "Overview text");
    EXPECT_EQ(detail.tasks.size(), 2u);

    auto full = Json::decode<ItemDetail>(fullDetail());
    ASSERT_TRUE(full.planned);
    // With the second argument true the formatter writes milliseconds, so the expected .500 shows
    // the half second was kept.
    EXPECT_EQ(Iso8601::format((*full.planned)[0].end, true), "2026-03-02T11:00:00.500Z");
}

// filed writes the core text members as empty strings and the three lists as empty arrays, while
// every optional member is left out rather than written as null.
TEST(ItemDetail, FiledDetailWritesEmptyCoreMembersAndNoOptionals) {
    auto written = ItemDetail::filed(Json::decode<Item>(ModelSamples::item()), "Steps").toJson();
    EXPECT_EQ(written["problem"], "");
    EXPECT_EQ(written["resolution"], "");
    EXPECT_EQ(written["description"], "Steps");
    for (auto key : {"tasks", "notes", "links"}) EXPECT_EQ(written[key], Json::Value::array()) << key;
    for (auto key : {"children", "related", "activity", "documents", "planned", "summary", "overview", "overviewStale",
                     "overviewUpdatedAt"})
        EXPECT_FALSE(written.contains(key)) << key;
}

// Each case sets a few fields and compares compact output, checking both which keys appear and
// their order.
TEST(ItemPatch, EachFieldLeftOutSetOrCleared) {
    struct Case {
        ItemPatch patch;
        const char* json;
    };
    // Clearable::clear() writes an explicit null, unlike an unset epic, which writes nothing.
    auto cleared = [] {
        ItemPatch p;
        p.epic = Clearable<std::int64_t>::clear();
        return p;
    };
    // Unknown status and priority are left out like unset ones, an empty labels vector is still
    // written as [], assignee ids keep their given order, and the last case expects keys
    // alphabetically rather than in the order they are set.
    std::vector<Case> cases = {
        {{}, "{}"},
        {{.status = Status::inProgress}, R"({"status":"in_progress"})"},
        {{.status = Status::unknown}, "{}"},
        {{.priority = Priority::unknown}, "{}"},
        {{.priority = Priority::urgent}, R"({"priority":"urgent"})"},
        {cleared(), R"({"epic":null})"},
        {{.epic = Clearable<std::int64_t>::set(4)}, R"({"epic":4})"},
        {{.dueOn = Clearable<std::string>::clear()}, R"({"dueOn":null})"},
        {{.dueOn = Clearable<std::string>::set("2026-03-07")}, R"({"dueOn":"2026-03-07"})"},
        {{.labels = std::vector<std::string>{}}, R"({"labels":[]})"},
        {{.assigneeIds = std::vector<std::string>{"u2", "u1"}}, R"({"assigneeIds":["u2","u1"]})"},
        {{.title = "New", .sortOrder = 2.5, .resolution = ""}, R"({"resolution":"","sortOrder":2.5,"title":"New"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(Json::compact(c.patch.toJson()), c.json);

    // Positional initialisation fills all nine fields in declaration order; the two cleared
    // Clearables still write null keys, so every field yields a key and the object has nine.
    ItemPatch all{Status::done,
                  Priority::low,
                  std::vector<std::string>{"u1"},
                  "T",
                  1.0,
                  Clearable<std::string>::clear(),
                  "R",
                  std::vector<std::string>{"a"},
                  Clearable<std::int64_t>::clear()};
    EXPECT_EQ(all.toJson().size(), 9u);
}

}
