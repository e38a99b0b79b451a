// The feed and messages.
#include "PennoakCore/Models/Feed.h"
#include "PennoakCore/Models/Messages.h"

#include "PennoakCore/ModelCases.h"

#include <gtest/gtest.h>

namespace {

using namespace Pennoak;
using ModelCases::Kind;

// One page holds a fully populated status-change event with a nested item and epic, plus a message
// event whose type is not a known kind and which has no item. One createdAt carries milliseconds
// and the other does not.
const char* feedPage = R"({"cursor":"c 42","events":[
    {"id":"e1","type":"status_changed","message":"Ada moved KEP-12","actor":"Ada",
     "createdAt":"2026-03-02T10:30:00.250Z","project":{"slug":"alpha","name":"Alpha"},"isMessage":false,
     "item":{"number":12,"ref":"KEP-12","title":"Fix login","kind":"log","status":"in_progress",
             "epic":{"number":7,"ref":"KEP-7","title":"Auth"}}},
    {"id":"e2","type":"a_kind_from_the_future","message":"Hi","actor":"Bo",
     "createdAt":"2026-03-02T10:31:00Z","project":{"slug":"alpha","name":"Alpha"},"isMessage":true}]})";

// Each row pairs a JSON pointer with its Kind (required or optional) and a replacement value of
// the wrong JSON type for that key, such as a number for the cursor or an object for the events
// array. ModelCases::check runs these against FeedPage decoding.
TEST(Feed, KeyCases) {
    ModelCases::check<FeedPage>(Json::parse(feedPage), {
                                                           {"/cursor", Kind::required, 42},
                                                           {"/events", Kind::required, Json::Value::object()},
                                                           {"/events/0/id", Kind::required, 1},
                                                           {"/events/0/type", Kind::required, 1},
                                                           {"/events/0/message", Kind::required, 1},
                                                           {"/events/0/actor", Kind::required, 1},
                                                           {"/events/0/createdAt", Kind::required, "2026-03-02"},
                                                           {"/events/0/project", Kind::required, "alpha"},
                                                           {"/events/0/project/slug", Kind::required, 1},
                                                           {"/events/0/item", Kind::optional, 12},
                                                           {"/events/0/item/number", Kind::required, "12"},
                                                           {"/events/0/item/kind", Kind::optional, 1},
                                                           {"/events/0/item/status", Kind::optional, 1},
                                                           {"/events/0/item/epic", Kind::optional, 7},
                                                           {"/events/0/item/epic/title", Kind::required, 1},
                                                           {"/events/0/isMessage", Kind::required, "false"},
                                                       });
}

// Encoding must keep the millisecond fraction as written, and decoding the output must give an
// equal page. An event with no item writes no item key, and an item with no kind, status or epic
// writes only its number, ref and title.
TEST(Feed, PageRoundTripsWithFractionalSeconds) {
    auto page = Json::decode<FeedPage>(Json::parse(feedPage));
    auto text = Json::compact(page.toJson());
    EXPECT_NE(text.find("\"2026-03-02T10:30:00.250Z\""), std::string::npos) << text;
    EXPECT_EQ(Json::decode<FeedPage>(Json::parse(text)), page);
    EXPECT_EQ(page.cursor, "c 42");
    EXPECT_FALSE(page.events[1].toJson().contains("item"));
    FeedEvent::ItemLite bare{1, "KEP-1", "T"};
    EXPECT_EQ(Json::compact(bare.toJson()), R"({"number":1,"ref":"KEP-1","title":"T"})");
    // An empty events array decodes to an empty list rather than failing.
    EXPECT_TRUE(Json::decode<FeedPage>(Json::parse(R"({"cursor":"c","events":[]})")).events.empty());
}

// isEpic matches the kind text exactly, case included. currentStatus does not depend on the kind:
// in_progress and unknown map to statuses, while review and a capitalised Done give nullopt, as
// does an item with no status at all.
TEST(Feed, ItemCopiesAndIdentity) {
    FeedEvent::ItemLite item{1, "KEP-1", "T"};
    EXPECT_FALSE(item.isEpic());
    EXPECT_EQ(item.currentStatus(), std::nullopt);
    struct Case {
        const char* kind;
        const char* status;
        bool epic;
        std::optional<Status> current;
    };
    const Case cases[] = {
        {"epic", "in_progress", true, Status::inProgress},
        {"Epic", "unknown", false, Status::unknown},
        {"log", "review", false, std::nullopt},
        {"log", "Done", false, std::nullopt},
    };
    for (const auto& c : cases) {
        item.kind = c.kind;
        item.status = c.status;
        EXPECT_EQ(item.isEpic(), c.epic) << c.kind;
        EXPECT_EQ(item.currentStatus(), c.current) << c.status;
    }
    // Equality compares every field, not just the id, so a copy with only isMessage changed is
    // unequal although its id matches.
    auto page = Json::decode<FeedPage>(Json::parse(feedPage));
    auto changed = page.events[0];
    changed.isMessage = true;
    EXPECT_NE(changed, page.events[0]);
    EXPECT_EQ(changed.id, page.events[0].id);
}

// Holds one unread message with every optional field present. Because ackedAt is set, isRead holds
// for it even though it sits in the unread list.
const char* messages = R"({"total":2,"read":[],"unread":[
    {"id":"m1","body":"Can you look?","from":"Ada","fromSession":"s1","scope":"direct","informational":false,
     "ackedAt":"2026-03-02T10:00:00Z","createdAt":"2026-03-02T09:00:00.500Z",
     "project":{"slug":"alpha","name":"Alpha"},"item":{"number":12,"ref":"KEP-12"},"replyToId":"m0"}]})";

// Rows follow the feed scheme. scope is lenient, which matches the later check that an
// unrecognised scope decodes as unknown instead of failing the message.
TEST(Messages, KeyCases) {
    ModelCases::check<Messages>(Json::parse(messages), {
                                                           {"/total", Kind::required, "2"},
                                                           {"/read", Kind::required, 1},
                                                           {"/unread", Kind::required, 1},
                                                           {"/unread/0/id", Kind::required, 1},
                                                           {"/unread/0/body", Kind::required, 1},
                                                           {"/unread/0/from", Kind::required, 1},
                                                           {"/unread/0/fromSession", Kind::optional, 1},
                                                           {"/unread/0/scope", Kind::lenient, 1},
                                                           {"/unread/0/informational", Kind::required, "no"},
                                                           {"/unread/0/ackedAt", Kind::optional, "now"},
                                                           {"/unread/0/createdAt", Kind::required, 1},
                                                           {"/unread/0/project", Kind::required, "alpha"},
                                                           {"/unread/0/item", Kind::optional, 12},
                                                           {"/unread/0/item/ref", Kind::required, 12},
                                                           {"/unread/0/replyToId", Kind::optional, 1},
                                                       });
}

// Read state follows ackedAt alone, and clearing it also makes the copy unequal. Replying is
// refused once a message is informational.
TEST(Messages, ReadStateScopeAndRecipients) {
    auto message = Json::decode<Messages>(Json::parse(messages)).unread[0];
    EXPECT_TRUE(message.isRead());
    EXPECT_TRUE(message.canReply());
    auto unread = message;
    unread.ackedAt.reset();
    EXPECT_FALSE(unread.isRead());
    EXPECT_NE(unread, message);
    unread.informational = true;
    EXPECT_FALSE(unread.canReply());

    // ModelCases::with swaps in a scope string that is not known; decoding maps it to unknown.
    // allMessageScopes holds three scopes.
    auto channel = ModelCases::with(message.toJson(), "/scope", "channel");
    EXPECT_EQ(Json::decode<Message>(channel).scope, MessageScope::unknown);
    EXPECT_EQ(allMessageScopes.size(), 3u);

    // Optional fields left empty are omitted from the written JSON rather than written as null.
    Message bare = message;
    bare.fromSession.reset();
    bare.ackedAt.reset();
    bare.item.reset();
    bare.replyToId.reset();
    auto written = bare.toJson();
    for (auto key : {"fromSession", "ackedAt", "item", "replyToId"}) EXPECT_FALSE(written.contains(key)) << key;

    // Board, me and person recipients all differ, and persons compare equal only when their ids
    // match.
    EXPECT_NE(Recipient::board(), Recipient::me());
    EXPECT_NE(Recipient::me(), Recipient::person("u1"));
    EXPECT_EQ(Recipient::person("u1"), Recipient::person("u1"));
    EXPECT_NE(Recipient::person("u1"), Recipient::person("u2"));
}

}
