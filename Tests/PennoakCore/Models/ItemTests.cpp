/*
 * Tests the Item model: how each key of the item sample decodes, how status and priority words map
 * to enums and back, which optional keys are left out on writing, how references to another item
 * on the same board are built, epic detection and progress fractions, the locally made pending
 * placeholder, and equality. Most tests start from ModelSamples::item() and change one key with
 * ModelCases::with before decoding.
 */
#include "PennoakCore/Models/Item.h"

#include "PennoakCore/ModelCases.h"
#include "PennoakCore/ModelSamples.h"

#include <gtest/gtest.h>

namespace {

using namespace Pennoak;
using ModelCases::Kind;

// Status and priority are the only lenient keys in this table; every other key either fails
// decoding when given the listed value or is optional.
TEST(Item, KeyCases) {
    ModelCases::check<Item>(ModelSamples::item(), {
                                                      {"/id", Kind::required, 1},
                                                      {"/ref", Kind::required, 1},
                                                      {"/number", Kind::required, "12"},
                                                      {"/title", Kind::required, false},
                                                      {"/status", Kind::lenient, 3},
                                                      {"/priority", Kind::lenient, true},
                                                      {"/kind", Kind::required, 1},
                                                      {"/labels", Kind::required, "auth"},
                                                      {"/labels/1", Kind::required, 3},
                                                      {"/assignees", Kind::required, Json::Value::object()},
                                                      {"/assignees/0/name", Kind::required, 1},
                                                      {"/project", Kind::required, "alpha"},
                                                      {"/project/personal", Kind::required, "no"},
                                                      {"/project/accent", Kind::optional, 7},
                                                      {"/sortOrder", Kind::required, "1.5"},
                                                      {"/createdAt", Kind::required, "2026-03-01"},
                                                      {"/updatedAt", Kind::required, 0},
                                                      {"/doneAt", Kind::optional, "yesterday"},
                                                      {"/url", Kind::required, ""},
                                                      {"/dueOn", Kind::optional, 20260307},
                                                      {"/epic", Kind::optional, "7"},
                                                      {"/progress", Kind::optional, Json::Value::array()},
                                                      {"/progress/in_progress", Kind::required, "2"},
                                                      {"/createdBy", Kind::optional, Json::Value::object()},
                                                  });
}

// Only the exact lower-case words map to real statuses; other case, spacing, camel case or an
// empty string become unknown, as does the word "unknown" itself.
TEST(Item, StatusAndPriorityWords) {
    struct Case {
        const char* word;
        Status status;
    };
    const Case cases[] = {
        {"backlog", Status::backlog},     {"in_progress", Status::inProgress}, {"stuck", Status::stuck},
        {"done", Status::done},           {"unknown", Status::unknown},        {"IN_PROGRESS", Status::unknown},
        {"in progress", Status::unknown}, {"inProgress", Status::unknown},     {"", Status::unknown},
    };
    for (const auto& c : cases) {
        auto v = ModelCases::with(ModelSamples::item(), "/status", c.word);
        auto item = Json::decode<Item>(v);
        EXPECT_EQ(item.status, c.status) << c.word;
        // Writing back uses the raw value of the decoded status, so an unrecognised word is not
        // echoed but replaced by the raw value of unknown.
        EXPECT_EQ(item.toJson()["status"], std::string(rawValue(c.status))) << c.word;
    }
    // Priority follows the same rule: a capitalised word decodes to unknown.
    EXPECT_EQ(Json::decode<Item>(ModelCases::with(ModelSamples::item(), "/priority", "Urgent")).priority,
              Priority::unknown);
    // fromRawValue returns nullopt for a word it does not know instead of falling back, but
    // accepts "unknown" for Status.
    EXPECT_EQ(fromRawValue<Status>("unknown"), Status::unknown);
    EXPECT_EQ(fromRawValue<Priority>("HIGH"), std::nullopt);
    EXPECT_EQ(label(Status::inProgress), "In progress");
    EXPECT_EQ(label(Priority::urgent), "Urgent");
    EXPECT_EQ(label(Priority::unknown), "Unknown");
    // Index 2 is done in statusColumns and stuck in allStatuses, so the two orders are not
    // interchangeable.
    EXPECT_EQ(statusColumns[2], Status::done);
    EXPECT_EQ(allStatuses[2], Status::stuck);
}

TEST(Item, AbsentOptionalsAreLeftOutWhenWritten) {
    auto v = ModelSamples::item();
    // Keys set to JSON null decode as absent and must then be left out of the written object, not
    // written back as null.
    for (auto key : {"doneAt", "dueOn", "epic", "progress", "createdBy"}) v[key] = nullptr;
    auto item = Json::decode<Item>(v);
    auto written = item.toJson();
    for (auto key : {"doneAt", "dueOn", "epic", "progress", "createdBy"}) EXPECT_FALSE(written.contains(key)) << key;
    // The written updatedAt keeps its milliseconds.
    EXPECT_EQ(written["updatedAt"], "2026-03-02T10:30:00.250Z");
    EXPECT_EQ(written["progress"], nullptr) << "was it absent?";
}

// refOnThisBoard keeps the item's ref up to and including its last dash and appends the number, so
// "A-B-3" gives "A-B-7" and "KEP-" gives "KEP-7"; a ref with no dash, even an empty one, gives "#"
// and the number.
TEST(Item, ReferencesOnTheSameBoard) {
    struct Case {
        const char* ref;
        const char* seven;
    };
    const Case cases[] = {{"", "#7"}, {"KEP12", "#7"}, {"KEP-12", "KEP-7"}, {"KEP-", "KEP-7"}, {"A-B-3", "A-B-7"}};
    for (const auto& c : cases) {
        Item item;
        item.ref = c.ref;
        EXPECT_EQ(item.refOnThisBoard(7), c.seven) << c.ref;
    }
    Item item;
    item.ref = "KEP-12";
    EXPECT_EQ(item.epicRef(), std::nullopt);
    // Epic 0 still counts as set and yields "KEP-0".
    item.epic = 0;
    EXPECT_EQ(item.epicRef(), "KEP-0");
}

TEST(Item, EpicsAndProgress) {
    Item item;
    // isEpic compares kind with "epic" exactly, so case and a trailing space matter.
    for (auto [kind, epic] : {std::pair{"epic", true}, {"Epic", false}, {"epic ", false}, {"log", false}}) {
        item.kind = kind;
        EXPECT_EQ(item.isEpic(), epic) << kind;
    }
    // The fraction is the third member over the fifth: 3 of 4 gives 0.75, and a fifth member of
    // zero gives 0 rather than a division by zero.
    EXPECT_EQ((EpicProgress{0, 0, 5, 0, 0}.fractionDone()), 0.0);
    EXPECT_EQ((EpicProgress{0, 0, 3, 0, 4}.fractionDone()), 0.75);
    auto camel = Json::parse(R"({"backlog":1,"inProgress":2,"done":3,"stuck":0,"total":6})");
    // The progress object must use the snake-case in_progress key, as in the item sample; camel
    // case fails decoding.
    EXPECT_THROW(Json::decode<EpicProgress>(camel), Json::DecodeError);
}

// pending builds a local placeholder; two calls at the same instant still get different ids, so
// the id is generated per call.
TEST(Item, PendingPlaceholder) {
    auto project = ProjectRef::fromJson(ModelSamples::project());
    Date now = *Iso8601::parse("2026-03-01T09:00:00Z");
    auto a = Item::pending("New", Status::backlog, project, 2.0, "Ada", *Url::parse("https://x/y"), 7, now);
    auto b = Item::pending("New", Status::backlog, project, 2.0, std::nullopt, *Url::parse("https://x/y"), {}, now);
    EXPECT_NE(a.id, b.id);
    // Each id is 44 characters, starts with pendingPrefix, holds only upper-case hex digits and
    // dashes from index 8 on, and has a dash at index 16.
    for (const auto& id : {a.id, b.id}) {
        EXPECT_EQ(id.size(), 44u);
        EXPECT_TRUE(id.starts_with(Item::pendingPrefix));
        EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF-", 8), std::string::npos) << id;
        EXPECT_EQ(id[16], '-');
    }
    // A placeholder has an empty ref, medium priority and kind "log", both timestamps equal now,
    // and the epic is taken from the argument.
    EXPECT_EQ(a.ref, "");
    EXPECT_EQ(a.priority, Priority::medium);
    EXPECT_EQ(a.kind, "log");
    EXPECT_EQ(a.createdAt, now);
    EXPECT_EQ(a.updatedAt, now);
    EXPECT_EQ(a.epic, 7);
    EXPECT_EQ(b.createdBy, std::nullopt);
    EXPECT_FALSE(a.doneAt || a.dueOn || a.progress);
}

// A one-millisecond change in updatedAt makes two items unequal despite the same id, so equality
// is not by id alone.
TEST(Item, EqualityTakesEveryField) {
    auto a = Json::decode<Item>(ModelSamples::item());
    auto b = a;
    b.updatedAt += std::chrono::milliseconds(1);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.id, b.id);
}

}
