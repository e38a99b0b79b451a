/*
 * Tests the Schedule models and endpoints. A Block needs only an id and two dates; most other keys
 * fall back to defaults when missing or of the wrong type, and a Page skips and counts the blocks
 * and sessions it cannot read. Patches and inputs write only what is set, and an applied patch
 * keeps guest answers and items already on the block. The endpoint table checks method, path,
 * percent-escaping and body for each call, and ids that would leave the blocks path are refused
 * before any request.
 */
#include "PennoakCore/Models/Schedule.h"
#include "PennoakCore/Models/ScheduleEndpoints.h"

#include "PennoakCore/Client/EndpointTable.h"
#include "PennoakCore/ModelSamples.h"
#include "Platform/CurlHTTPSession.h"
#include "Platform/Json.h"
#include "Support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using namespace Schedule;
using Pennoak::Status;
using TestSupport::LoopbackServer;
using TestSupport::Reply;

namespace {

using ModelSamples::at;

// Splices extra keys in before the closing brace, so extra must be empty or start with a comma.
Block block(const std::string& extra) {
    return Json::decode<Block>(Json::parse(
        R"({"id":"b1","start":"2025-03-04T09:00:00Z","end":"2025-03-04T10:00:00.5Z")" + extra + "}"));
}

// Every key a block can carry, used as the base for failure and round-trip tests.
const char* fullBlock = R"({"id":"b1","user":{"id":"u1","name":"Ada"},"start":"2025-03-04T09:00:00Z",
    "end":"2025-03-04T10:00:00.250Z","title":"Plan","clientKey":"K","orgId":"o1",
    "items":[{"board":"web","number":12,"ref":"WEB-12","title":"Fix","status":"done"}],
    "createdBy":"Bo","createdAt":"2025-03-01T00:00:00Z","updatedAt":"2025-03-02T00:00:00Z","billable":false,
    "guests":[{"email":"Cy@x.org","name":"Cy","response":"accepted","optional":true}],"notifyGuests":false,
    "google":{"eventId":"e1","calendarId":"c1","htmlLink":"https://cal.example/e1"},"googleSyncError":"Quota"})";

}

// A minimal block has an empty user and title, no items or guests, billable and notifyGuests true,
// and no optional members.
TEST(ScheduleBlock, AnIdAndTwoDatesAreABlockAndEveryOtherKeyFallsBack) {
    Block b = block("");
    EXPECT_EQ(b.user, Person{});
    EXPECT_EQ(b.title, "");
    EXPECT_TRUE(b.items.empty() && b.guests.empty());
    EXPECT_TRUE(b.billable && b.notifyGuests);
    EXPECT_FALSE(b.clientKey || b.orgId || b.createdBy || b.createdAt || b.updatedAt || b.google || b.googleSyncError);

    struct Case {
        std::string extra;
        std::function<bool(const Block&)> holds;
    };
    // Wrong-type flags keep their defaults, a null title reads as empty, a user or createdBy
    // object without a name is dropped to its default, and an empty googleSyncError counts as
    // absent. A google object with only calendarId is dropped, while a wrong-type htmlLink loses
    // only that member. One item missing its number drops the whole items list; a ref is built as
    // "KEP-" and the number, even for -3, and status words must be exact.
    const Case cases[] = {
        {R"(,"billable":"no","notifyGuests":null)", [](auto& b) { return b.billable && b.notifyGuests; }},
        {R"(,"billable":false,"notifyGuests":false)", [](auto& b) { return !b.billable && !b.notifyGuests; }},
        {R"(,"title":null)", [](auto& b) { return b.title.empty(); }},
        {R"(,"user":{"id":"u1"})", [](auto& b) { return b.user == Person{}; }},
        {R"(,"createdBy":{"id":"u1","name":"Ada"})", [](auto& b) { return b.createdBy == "Ada"; }},
        {R"(,"createdBy":{"id":"u1"})", [](auto& b) { return !b.createdBy; }},
        {R"(,"createdBy":7,"clientKey":7,"createdAt":"soon")", [](auto& b) { return !b.createdBy && !b.clientKey && !b.createdAt; }},
        {R"(,"googleSyncError":"")", [](auto& b) { return !b.googleSyncError; }},
        {R"(,"google":{"calendarId":"c1"})", [](auto& b) { return !b.google; }},
        {R"(,"google":{"eventId":"e1","calendarId":"c1","htmlLink":5})",
         [](auto& b) { return b.google == GoogleEvent{"e1", "c1", std::nullopt}; }},
        {R"(,"items":[{"board":"web","number":12},{"board":"web"}])", [](auto& b) { return b.items.empty(); }},
        {R"(,"items":[{"board":"web","number":12}])",
         [](auto& b) { return b.items == std::vector{BlockItem{"web", 12, "KEP-12", "", std::nullopt}}; }},
        {R"(,"items":[{"board":"w","number":-3,"status":"in_progress"},{"board":"w","number":4,"status":"In_Progress"}])",
         [](auto& b) { return b.items.at(0).ref == "KEP--3" && b.items.at(0).status == Status::inProgress && !b.items.at(1).status; }},
        {R"(,"guests":[{"email":"a@x"},{"email":"b@x","response":"Accepted","name":"","optional":"yes"}])",
         [](auto& b) {
             // A capitalised response reads as needsAction, an empty name as absent, "yes" as not
             // optional, and the label falls back to the email before its "@".
             return b.guests.size() == 2 && b.guests[1].response == Guest::Response::needsAction && !b.guests[1].name &&
                    !b.guests[1].optional && b.guests[1].label() == "b";
         }},
        {R"(,"guests":[{"email":"a@x"},{"name":"No address"}])", [](auto& b) { return b.guests.empty(); }},
    };
    for (const auto& c : cases) EXPECT_TRUE(c.holds(block(c.extra))) << c.extra;
}

// Only id, start, end and title fail the whole block; a null title falls back, but a number there
// throws.
TEST(ScheduleBlock, OnlyTheKeysThatIdentifyAndPlaceItFailIt) {
    auto base = Json::parse(fullBlock);
    for (auto [key, value] : {std::pair<const char*, Json::Value>{"id", 5}, {"start", "noon"}, {"end", nullptr},
                              {"title", 3}}) {
        auto v = base;
        v[key] = value;
        EXPECT_THROW(Json::decode<Block>(v), Json::DecodeError) << key;
    }
    auto v = base;
    v["start"] = "noon";
    try {
        Json::decode<Block>(v);
    } catch (const Json::DecodeError& e) { EXPECT_NE(std::string(e.what()).find("Bad date noon"), std::string::npos) << e.what(); }
}

TEST(ScheduleBlock, WritesExactlyAndReadsBackEqual) {
    Block b = Json::decode<Block>(Json::parse(fullBlock));
    EXPECT_EQ(b.guestCount(Guest::Response::accepted), 1u);
    // A guest's id is its email lower-cased.
    EXPECT_EQ(b.guests[0].id(), "cy@x.org");
    EXPECT_EQ(Json::decode<Block>(Json::encode(b)), b);

    // On writing, absent optionals are left out, createdBy becomes the plain name string read from
    // the object, an unknown item status is left out, and guests are written as an empty array.
    Block bare = block(R"(,"createdBy":{"id":"u","name":"Ada"},"items":[{"board":"w","number":1,"status":"unknown"}])");
    auto written = Json::encode(bare);
    EXPECT_FALSE(written.contains("google") || written.contains("clientKey") || written.contains("googleSyncError"));
    EXPECT_EQ(written["createdBy"], "Ada");
    EXPECT_FALSE(written["items"][0].contains("status"));
    EXPECT_EQ(written["guests"], Json::Value::array());
    // A missing calendarId is left out of the written event.
    EXPECT_EQ(Json::encode(GoogleEvent{"e1", std::nullopt, Url::parse("https://x/e")}),
              Json::parse(R"({"eventId":"e1","htmlLink":"https://x/e"})"));

    Block backwards = block("");
    backwards.end = backwards.start - std::chrono::minutes(1);
    // An end before the start gives a zero-length interval from the start rather than a negative
    // one.
    EXPECT_EQ(backwards.interval(), (DateInterval{backwards.start, {}}));
}

TEST(SchedulePage, SkipsAndCountsWhatItCannotReadAndKeepsTheRest) {
    // b2 has no dates and is skipped; the second session has no end and is skipped; the third,
    // with an end before its start and a string agent flag, is kept, but its items list is dropped
    // whole because one entry has a numeric ref.
    auto page = Json::decode<Page>(Json::parse(R"({
        "blocks":[{"id":"b1","start":"2025-03-04T09:00:00Z","end":"2025-03-04T10:00:00Z"},{"id":"b2"}],
        "activity":[
          {"start":"1970-01-01T00:01:30.700Z","end":"1970-01-01T00:05:00Z","board":{"slug":"web","name":null},"agent":true,
           "items":[{"number":12,"actions":["Commented","Filed"]}]},
          {"start":"1970-01-01T00:01:30Z","board":{"slug":"web"}},
          {"start":"1970-01-01T00:01:30Z","end":"1970-01-01T00:00:00Z","board":{"slug":"app","name":"App"},"agent":"yes",
           "items":[{"number":1},{"number":2,"ref":3}]}]})"));
    ASSERT_EQ(page.blocks.size(), 1u);
    EXPECT_EQ(page.skippedBlocks, 1u);
    ASSERT_EQ(page.activity.size(), 2u);
    EXPECT_EQ(page.skippedSessions, 1u);

    const Session& web = page.activity[0];
    // The id joins the board slug, the start in whole seconds since the epoch (00:01:30.700 gives
    // 90, the fraction dropped) and "a" when agent is true, otherwise "p"; the string "yes" gives
    // "p".
    EXPECT_EQ(web.id(), "web|90|a");
    // A null board name falls back to the slug.
    EXPECT_EQ(web.board.name, "web");
    EXPECT_EQ(web.items, (std::vector{SessionItem{12, "KEP-12", "", {"Commented", "Filed"}}}));
    // "Filed" ranks above "Commented", so the headline is created.
    EXPECT_EQ(web.items[0].headline(), Action::created);
    const Session& app = page.activity[1];
    EXPECT_EQ(app.id(), "app|90|p");
    EXPECT_TRUE(app.items.empty());
    // End before start gives zero duration here too.
    EXPECT_EQ(app.interval().duration, std::chrono::milliseconds(0));

    // Skip counts are not written, so the reread page counts none, yet compares equal: equality
    // leaves the counts out.
    Page reread = Json::decode<Page>(Json::encode(page));
    EXPECT_EQ(reread, page);
    EXPECT_EQ(reread.skippedSessions, 0u);
    EXPECT_FALSE(Json::encode(page).contains("skippedBlocks"));
    EXPECT_EQ(Json::decode<Page>(Json::Value::object()), Page{});
    EXPECT_THROW(Json::decode<Page>(Json::Value::array()), Json::DecodeError);
    // A board name of the wrong type fails a Session decoded directly, whereas a null name fell
    // back to the slug.
    EXPECT_THROW(Json::decode<Session>(Json::parse(
                     R"({"start":"2025-03-04T09:00:00Z","end":"2025-03-04T09:00:00Z","board":{"slug":"w","name":5}})")),
                 Json::DecodeError);
}

TEST(SchedulePage, ANumberBeyondRangeFailsOnlyItsRecord) {
    LoopbackServer server;
    PennoakClient client(server.url(), "tok", std::make_shared<CurlHTTPSession>());
    // 1e999 exceeds the range of a double: b2's bad start skips the block like any bad start,
    // while b3's createdAt only falls back to absent.
    server.answer(Reply{200, R"({"blocks":[{"id":"b1","start":"2025-03-04T09:00:00Z","end":"2025-03-04T10:00:00Z"},
        {"id":"b2","start":1e999,"end":"2025-03-04T10:00:00Z"},
        {"id":"b3","start":"2025-03-04T11:00:00Z","end":"2025-03-04T12:00:00Z","createdAt":-1e999}],
        "activity":[{"start":"1970-01-01T00:01:30Z","end":"1970-01-01T00:05:00Z","board":{"slug":"web"}}]})"});
    auto page = ScheduleEndpoints::schedule(client, {}, {}, "u");
    // A key read leniently falls back, as it does for a value of another type.
    ASSERT_EQ(page.blocks.size(), 2u);
    EXPECT_EQ(page.blocks[0].id, "b1");
    EXPECT_EQ(page.blocks[1].id, "b3");
    EXPECT_EQ(page.blocks[1].createdAt, std::nullopt);
    EXPECT_EQ(page.skippedBlocks, 1u);
    EXPECT_EQ(page.activity.size(), 1u);
    EXPECT_EQ(page.skippedSessions, 0u);
}

// Words are lower-cased before matching, so "DONE" is closed, but a leading space is kept and the
// word falls through to updated, as do unknown and empty words.
TEST(ScheduleAction, WordsAreLowerCasedButNotTrimmed) {
    const std::pair<const char*, Action> cases[] = {
        {"Closed", Action::closed}, {"DONE", Action::closed},    {"Resolved", Action::closed},
        {" closed", Action::updated}, {"reopened", Action::updated}, {"update", Action::updated},
        {"", Action::updated},      {"Filed", Action::created},  {"Commented", Action::noted},
    };
    for (auto [w, expected] : cases) EXPECT_EQ(action(w), expected) << w;
    // With both "done" and "created" the headline is closed; with no actions it is updated.
    EXPECT_EQ(SessionItem::make(1, std::nullopt, "", {"done", "created"}).headline(), Action::closed);
    EXPECT_EQ(SessionItem::make(1).headline(), Action::updated);
    EXPECT_EQ(actionFromRawValue(2), Action::noted);
    // 4 and -1 have no action.
    EXPECT_FALSE(actionFromRawValue(4) || actionFromRawValue(-1));
    EXPECT_EQ(word(Action::noted), "noted");
}

TEST(ScheduleEdits, BodiesLeaveOutWhatIsAbsent) {
    // iso drops the fraction by truncating: .750 still gives the same whole second.
    EXPECT_EQ(iso(at("2025-03-04T09:30:00.750Z")), "2025-03-04T09:30:00Z");
    EXPECT_EQ(BlockPatch{}.toJson(), Json::Value::object());
    // clearsClientKey overrides a set clientKey and writes null.
    BlockPatch clearing{.clientKey = "K"};
    clearing.clearsClientKey = true;
    EXPECT_EQ(clearing.toJson(), Json::parse(R"({"clientKey":null})"));
    BlockPatch emptied{.guests = std::vector<GuestInput>{}};
    EXPECT_EQ(emptied.toJson(), Json::parse(R"({"guests":[]})"));
    // Guests without a name or with optional false leave those keys out of the body.
    BlockInput input{at("2025-03-04T09:00:00Z"), at("2025-03-04T10:00:00Z"), "Plan"};
    input.itemRefs = std::vector{ItemRef{"web", 12}};
    input.guests = std::vector{GuestInput{"a@x", std::nullopt, false}, GuestInput{"b@x", "Bo", true}};
    EXPECT_EQ(input.toJson(), Json::parse(R"({"start":"2025-03-04T09:00:00Z","end":"2025-03-04T10:00:00Z",
        "title":"Plan","itemRefs":[{"board":"web","number":12}],
        "guests":[{"email":"a@x"},{"email":"b@x","name":"Bo","optional":true}]})"));
    // Decoding falls back for a wrong-type name or optional flag but requires email.
    EXPECT_EQ(Json::decode<GuestInput>(Json::parse(R"({"email":"a@x","name":5,"optional":"yes"})")),
              (GuestInput{"a@x", std::nullopt, false}));
    EXPECT_THROW(Json::decode<GuestInput>(Json::parse(R"({"name":"A"})")), Json::DecodeError);
}

TEST(ScheduleEdits, APatchAppliedKeepsAnswersAndItemsAlreadyOnTheBlock) {
    Block b = Json::decode<Block>(Json::parse(fullBlock));
    // An empty patch leaves the block unchanged.
    EXPECT_EQ(BlockPatch{}.applied(b), b);

    // Guests match existing ones by email regardless of case, keeping the stored name and response
    // but taking the patch's email spelling and optional flag; new guests start as needsAction.
    // The existing web item keeps its full entry while the app item is added bare, in patch order;
    // invite sets notifyGuests, and the clear flag beats "other".
    BlockPatch patch{.title = "", .clientKey = "other", .itemRefs = std::vector{ItemRef{"app", 3}, ItemRef{"web", 12}},
                     .guests = std::vector{GuestInput{"cy@X.ORG", std::nullopt, false}, GuestInput{"new@x", "New", true}},
                     .invite = true};
    patch.clearsClientKey = true;
    Block changed = patch.applied(b);
    EXPECT_EQ(changed.title, "");
    EXPECT_FALSE(changed.clientKey);
    EXPECT_TRUE(changed.notifyGuests);
    EXPECT_EQ(changed.guests, (std::vector{Guest{"cy@X.ORG", "Cy", Guest::Response::accepted, false},
                                           Guest{"new@x", "New", Guest::Response::needsAction, true}}));
    EXPECT_EQ(changed.items, (std::vector{BlockItem::make("app", 3), b.items[0]}));
    EXPECT_EQ(changed.google, b.google);
    EXPECT_EQ(changed.id, b.id);
}

// A rename sends the whole list as inputs with the flag; a change only in response and flag sends
// just the flag; no change sends nothing, and with no guests on either side a flag change also
// sends nothing.
TEST(ScheduleEdits, GuestChangesCarryTheWholeListOrOnlyTheFlag) {
    std::vector<Guest> one{{"a@x", "A", Guest::Response::accepted, false}};
    std::vector<Guest> renamed{{"a@x", "Ann", Guest::Response::accepted, false}};
    std::vector<Guest> answered{{"a@x", "A", Guest::Response::declined, false}};
    std::vector<GuestInput> renamedInputs{{"a@x", "Ann", false}};
    EXPECT_EQ(guestChanges(one, true, renamed, true), (GuestChanges{renamedInputs, true}));
    EXPECT_EQ(guestChanges(one, false, answered, true), (GuestChanges{std::nullopt, true}));
    EXPECT_EQ(guestChanges(one, true, one, true), GuestChanges{});
    EXPECT_EQ(guestChanges({}, false, {}, true), GuestChanges{});
}

TEST(ScheduleEndpoints, SendTheirPathsAndBodies) {
    const std::string blockJson = R"({"id":"b1","start":"2025-03-04T09:00:00Z","end":"2025-03-04T10:00:00Z"})";
    const Date from = at("2025-03-04T09:30:00.750Z"), to = at("2025-03-05T00:00:00Z");
    // Each row names a call, the method, path and body it must send, and the reply to serve. The
    // query truncates the fraction and percent-encodes "+", "&" and "=" in the user, and an empty
    // user is still sent; a slash in a block id becomes %2F, an existing %2F has its "%" escaped
    // to %25, and deleteBlock accepts a reply that is not JSON.
    const EndpointTable::Endpoint endpoints[] = {
        {"schedule", [&](auto& c) { EXPECT_EQ(ScheduleEndpoints::schedule(c, from, to, "a+b&c=d").blocks.size(), 1u); },
         "GET", "/api/desktop/schedule?from=2025-03-04T09:30:00Z&to=2025-03-05T00:00:00Z&user=a%2Bb%26c%3Dd",
         std::nullopt, R"({"blocks":[)" + blockJson + "]}"},
        {"schedule, no user", [&](auto& c) { ScheduleEndpoints::schedule(c, from, to, ""); }, "GET",
         "/api/desktop/schedule?from=2025-03-04T09:30:00Z&to=2025-03-05T00:00:00Z&user=", std::nullopt, "{}"},
        {"createBlock",
         [&](auto& c) { EXPECT_EQ(ScheduleEndpoints::createBlock(c, {from, to, "Plan", "K"}).id, "b1"); }, "POST",
         "/api/desktop/schedule/blocks",
         R"({"start":"2025-03-04T09:30:00Z","end":"2025-03-05T00:00:00Z","title":"Plan","clientKey":"K"})", blockJson},
        {"updateBlock", [&](auto& c) { ScheduleEndpoints::updateBlock(c, "a/b", BlockPatch{.billable = false}); },
         "PATCH", "/api/desktop/schedule/blocks/a%2Fb", R"({"billable":false})", blockJson},
        {"updateBlock, escapes stay escaped", [&](auto& c) { ScheduleEndpoints::updateBlock(c, "..%2F..%2Fgoogle", {}); },
         "PATCH", "/api/desktop/schedule/blocks/..%252F..%252Fgoogle", "{}", blockJson},
        {"deleteBlock", [&](auto& c) { ScheduleEndpoints::deleteBlock(c, "b1"); }, "DELETE",
         "/api/desktop/schedule/blocks/b1", std::nullopt, "not json"},
    };
    EndpointTable::check(endpoints);
}

TEST(ScheduleEndpoints, RefuseIdsThatStepAwayAndPassFailuresOn) {
    LoopbackServer server;
    PennoakClient client(server.url(), "tok", std::make_shared<CurlHTTPSession>());
    // Ids with "..", "." steps, slashes or nothing at all are refused as Invalid before any
    // request, so the server log stays empty.
    for (const char* id : {"../../google", "..", "", "a/./b"}) {
        try {
            ScheduleEndpoints::updateBlock(client, id, {});
            ADD_FAILURE() << "sent " << id;
        } catch (const APIError& e) { EXPECT_TRUE(e.as<APIError::Invalid>()) << id; }
    }
    EXPECT_THROW(ScheduleEndpoints::deleteBlock(client, "../../google"), APIError);
    EXPECT_TRUE(server.requests().empty());

    // A 404 maps to notFound, and a 200 whose body is an array is a server error whose text starts
    // with the shape message.
    server.answer(Reply{404, ""});
    try {
        ScheduleEndpoints::deleteBlock(client, "b1");
        ADD_FAILURE();
    } catch (const APIError& e) { EXPECT_EQ(e, APIError::notFound()); }
    server.answer(Reply{200, "[]"});
    try {
        ScheduleEndpoints::schedule(client, {}, {}, "u");
        ADD_FAILURE();
    } catch (const APIError& e) {
        ASSERT_TRUE(e.as<APIError::Server>());
        EXPECT_TRUE(e.as<APIError::Server>()->text.starts_with("Unexpected response shape: ")) << e.what();
    }
}
