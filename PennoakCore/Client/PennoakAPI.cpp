/*
 * Provides the core calls of the client, each a single `send` of a path under "api/desktop/" with
 * the token, a JSON body for writes, and the answer decoded as the returned model. Board names and
 * task and message ids pass through `segment`, so they can't add path segments, and "", "." and
 * ".." are refused before sending. Item numbers, days, limits and counts are written as plain
 * decimals.
 */
#include "PennoakCore/Client/PennoakAPI.h"

#include "Platform/Url.h"

using namespace Pennoak;

namespace {

// This is the prefix of every per-board path; the board's segment is appended right after its
// trailing slash.
constexpr std::string_view boards = "api/desktop/boards/";

// Yields plain decimal text with no grouping, and a negative value keeps its sign, e.g. -3 gives
// "-3".
std::string decimal(std::int64_t n) { return std::to_string(n); }

}

PennoakClient::TimeZoneReport PennoakClient::TimeZoneReport::fromJson(const Json::Value& v) {
    return {Json::required<std::string>(v, "timezone"), Json::required<bool>(v, "timezoneAuto"),
            Json::required<bool>(v, "changed")};
}

Me PennoakClient::me() const { return send<Me>("GET", "api/desktop/me"); }

PennoakClient::TimeZoneReport PennoakClient::reportTimeZone(std::string_view identifier) const {
    return send<TimeZoneReport>("PATCH", "api/desktop/me", Json::Value{{"timezone", std::string(identifier)}});
}

// Keeps only the items of the work page and discards the rest.
std::vector<Item> PennoakClient::work() const { return workPage().items; }

Work PennoakClient::workPage() const { return send<Work>("GET", "api/desktop/work"); }

Board PennoakClient::board(std::string_view board) const {
    // Encodes board names here with `unicodeName` false, so Unicode letters aren't kept as the
    // set-up calls' `pathSegment` keeps them.
    return send<Board>("GET", std::string(boards) + segment(board, "board", false));
}

ItemDetail PennoakClient::item(std::string_view board, std::int64_t number) const {
    return send<ItemDetail>("GET", std::string(boards) + segment(board, "board", false) + "/items/" + decimal(number));
}

// Sends the patch's own JSON as the body, e.g. board "ops" and number 12 go to
// api/desktop/boards/ops/items/12.
Item PennoakClient::update(std::string_view board, std::int64_t number, const ItemPatch& patch) const {
    return send<Item>("PATCH", std::string(boards) + segment(board, "board", false) + "/items/" + decimal(number),
                      patch.toJson());
}

Item PennoakClient::create(std::string_view board, std::string_view title,
                           const std::optional<std::string>& description, const std::optional<Status>& status,
                           std::optional<std::int64_t> epic) const {
    std::string path = std::string(boards) + segment(board, "board", false) + "/items";
    Json::Value body{{"title", std::string(title)}};
    Json::put(body, "description", description);
    // Writes the status through `known`, and leaves the member out entirely when no status is
    // given.
    if (status) Json::put(body, "status", known(*status));
    Json::put(body, "epic", epic);
    return send<Item>("POST", path, body);
}

Item PennoakClient::personalLog(std::string_view title, const std::optional<std::string>& description) const {
    Json::Value body{{"title", std::string(title)}};
    Json::put(body, "description", description);
    return send<Item>("POST", "api/desktop/personal-log", body);
}

Note PennoakClient::addNote(std::string_view board, std::int64_t number, std::string_view body) const {
    std::string path = std::string(boards) + segment(board, "board", false) + "/items/" + decimal(number) + "/notes";
    return send<Note>("POST", path, Json::Value{{"body", std::string(body)}});
}

Task PennoakClient::addTask(std::string_view board, std::int64_t number, std::string_view title) const {
    std::string path = std::string(boards) + segment(board, "board", false) + "/items/" + decimal(number) + "/tasks";
    return send<Task>("POST", path, Json::Value{{"title", std::string(title)}});
}

Task PennoakClient::updateTask(std::string_view board, std::int64_t number, std::string_view taskId,
                               std::optional<bool> done, const std::optional<std::string>& title) const {
    std::string path = std::string(boards) + segment(board, "board", false) + "/items/" + decimal(number) + "/tasks/" +
                       segment(taskId, "task", false);
    // Starts from an empty object so the body is still an object when both done and title are
    // absent.
    Json::Value body = Json::Value::object();
    Json::put(body, "done", done);
    Json::put(body, "title", title);
    return send<Task>("PATCH", path, body);
}

// Places days in the query unchecked, e.g. board "ops" and days 30 give
// api/desktop/boards/ops/contributions?days=30.
Contributions PennoakClient::contributions(std::string_view board, std::int64_t days) const {
    return send<Contributions>("GET", std::string(boards) + segment(board, "board", false) +
                                          "/contributions?days=" + decimal(days));
}

MyContributions PennoakClient::myContributions(std::int64_t days) const {
    return send<MyContributions>("GET", "api/desktop/contributions?days=" + decimal(days));
}

// Builds the query directly from the numbers, e.g. days 7 and limit 50 give
// api/desktop/work/done?days=7&limit=50.
DoneWork PennoakClient::doneWork(std::int64_t days, std::int64_t limit) const {
    return send<DoneWork>("GET", "api/desktop/work/done?days=" + decimal(days) + "&limit=" + decimal(limit));
}

FeedPage PennoakClient::feed(const std::optional<std::string>& after) const {
    std::string path = "api/desktop/feed";
    // A cursor that cannot be encoded is left off, and the first page comes back.
    if (after)
        if (auto cursor = Percent::encode(*after, Percent::Allowed::queryValue)) path += "?after=" + *cursor;
    return send<FeedPage>("GET", path);
}

FeedPage PennoakClient::recentFeed(std::int64_t count) const {
    return send<FeedPage>("GET", "api/desktop/feed?recent=" + decimal(count));
}

Messages PennoakClient::messages() const { return send<Messages>("GET", "api/desktop/messages"); }

Message PennoakClient::sendMessage(std::string_view board, const Recipient& to, std::string_view body,
                                   std::optional<std::int64_t> item) const {
    // Carries the board in the body, not the path, so it doesn't pass through `segment`; `to` is
    // null, the string "me", or the person's id.
    Json::Value recipient;  // null: the whole board
    switch (to.kind()) {
    case Recipient::Kind::board: break;
    case Recipient::Kind::me: recipient = "me"; break;
    case Recipient::Kind::person: recipient = to.personId(); break;
    }
    Json::Value json{{"board", std::string(board)}, {"to", recipient}, {"body", std::string(body)}};
    Json::put(json, "item", item);
    return send<Message>("POST", "api/desktop/messages", json);
}

Message PennoakClient::ackMessage(std::string_view id, const std::optional<std::string>& reply) const {
    // Starts from an empty object so an ack without a reply still sends an object body.
    Json::Value body = Json::Value::object();
    Json::put(body, "reply", reply);
    return send<Message>("POST", "api/desktop/messages/" + segment(id, "message", false) + "/ack", body);
}
