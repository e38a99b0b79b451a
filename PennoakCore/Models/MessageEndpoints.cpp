/*
 * Wraps the message calls as single client sends. The send body is built here from the board, the
 * recipient, the text and the optional log number, and the ack puts the message id into the path.
 */
#include "PennoakCore/Models/MessageEndpoints.h"

using namespace Pennoak;

namespace MessageEndpoints {

Messages messages(const PennoakClient& client) { return client.send<Messages>("GET", "api/desktop/messages"); }

Message sendMessage(const PennoakClient& client, std::string_view board, const Recipient& to, std::string_view body,
                    std::optional<std::int64_t> item) {
    // A board recipient stays JSON null; "me" and a person id go out as strings, e.g.
    // Recipient::person("p1") sends "to": "p1".
    Json::Value recipient;  // null: the whole board
    switch (to.kind()) {
    case Recipient::Kind::board: break;
    case Recipient::Kind::me: recipient = "me"; break;
    case Recipient::Kind::person: recipient = to.personId(); break;
    }
    Json::Value json{{"board", std::string(board)}, {"to", recipient}, {"body", std::string(body)}};
    Json::put(json, "item", item);
    return client.send<Message>("POST", "api/desktop/messages", json);
}

Message ackMessage(const PennoakClient& client, std::string_view id, const std::optional<std::string>& reply) {
    // Starts as an empty object, so the body is still an object when no reply is added.
    Json::Value body = Json::Value::object();
    Json::put(body, "reply", reply);
    return client.send<Message>("POST", "api/desktop/messages/" + PennoakClient::segment(id, "message", false) + "/ack",
                                body);
}

}
