/*
 * Builds each call's path and JSON body and hands them to client.send, whose template argument
 * names the type the answer is decoded into. Every path starts with "api/desktop/". A board slug
 * or task id enters a path only through PennoakClient::segment.
 */
#include "PennoakCore/Models/ItemEndpoints.h"

using namespace Pennoak;

namespace {

// Every board path is built here, so a slug always passes through segment before it reaches the
// request.
std::string boardPath(std::string_view board) {
    return "api/desktop/boards/" + PennoakClient::segment(board, "board", false);
}

// The number is written in decimal: board "kep" and number 12 give the board path followed by
// "/items/12".
std::string itemPath(std::string_view board, std::int64_t number) {
    return boardPath(board) + "/items/" + std::to_string(number);
}

}

namespace ItemEndpoints {

ItemDetail item(const PennoakClient& client, std::string_view board, std::int64_t number) {
    return client.send<ItemDetail>("GET", itemPath(board, number));
}

Item update(const PennoakClient& client, std::string_view board, std::int64_t number, const ItemPatch& patch) {
    return client.send<Item>("PATCH", itemPath(board, number), patch.toJson());
}

// The title is always sent. known(*status) keeps a catch-all status out of the body, the same as
// an absent one.
Item create(const PennoakClient& client, std::string_view board, std::string_view title,
            const std::optional<std::string>& description, const std::optional<Status>& status,
            std::optional<std::int64_t> epic) {
    std::string path = boardPath(board) + "/items";
    Json::Value body{{"title", std::string(title)}};
    Json::put(body, "description", description);
    if (status) Json::put(body, "status", known(*status));
    Json::put(body, "epic", epic);
    return client.send<Item>("POST", path, body);
}

// The path is fixed and has no board segment, so only title and description vary.
Item personalLog(const PennoakClient& client, std::string_view title, const std::optional<std::string>& description) {
    Json::Value body{{"title", std::string(title)}};
    Json::put(body, "description", description);
    return client.send<Item>("POST", "api/desktop/personal-log", body);
}

Note addNote(const PennoakClient& client, std::string_view board, std::int64_t number, std::string_view body) {
    return client.send<Note>("POST", itemPath(board, number) + "/notes", Json::Value{{"body", std::string(body)}});
}

Task addTask(const PennoakClient& client, std::string_view board, std::int64_t number, std::string_view title) {
    return client.send<Task>("POST", itemPath(board, number) + "/tasks", Json::Value{{"title", std::string(title)}});
}

// The body starts as an empty object, so a call with neither done nor title still sends a JSON
// object.
Task updateTask(const PennoakClient& client, std::string_view board, std::int64_t number, std::string_view taskId,
                std::optional<bool> done, const std::optional<std::string>& title) {
    std::string path = itemPath(board, number) + "/tasks/" + PennoakClient::segment(taskId, "task", false);
    Json::Value body = Json::Value::object();
    Json::put(body, "done", done);
    Json::put(body, "title", title);
    return client.send<Task>("PATCH", path, body);
}

}
