/*
 * Carries out the board and key set-up calls through one request routine, `onboarding`, which
 * turns the status into either the answer or an error. Calls that expect a model pass the 2xx
 * answer to `decodeSetupAnswer`. There a body that doesn't decode becomes a server error carrying
 * the answer's status. `refusal` reads a refused call's body into a `SetupError`, filling in
 * anything missing from the status itself.
 */
#include "PennoakCore/Models/SetupEndpoints.h"

#include "PennoakCore/Client/PennoakClientSend.h"

using namespace Pennoak;

namespace {

using Answer = PennoakClient::Answer;

// The set-up calls' request routine: `exchange` with the token, Accept "application/json" and
// 20 seconds; 2xx is handed back, 401 throws `unauthorized`, anything else the set-up refusal.
Answer onboarding(const PennoakClient& client, std::string_view method, std::string_view path,
                  const Json::Value& body) {
    Answer answer =
        client.exchange(method, path, Json::compact(body), true, "application/json", PennoakClient::defaultTimeout);
    // The range is inclusive, so a 204 with an empty body also counts as success; `deleteBoard`
    // never reads the body.
    if (answer.status >= 200 && answer.status <= 299) return answer;
    if (answer.status == 401) throw APIError::unauthorized();
    // Every other status, including 3xx, other 4xx and 5xx, becomes a `SetupError`.
    throw SetupEndpoints::refusal(answer.status, answer.body);
}

template <class T>
T decodeSetupAnswer(const Answer& answer) {
    // The decode error's text is kept after the prefix, and the status passed on is the successful
    // one.
    try {
        return PennoakClient::decode<T>(answer.body);
    } catch (const Json::DecodeError& e) {
        throw APIError::server(answer.status, std::string("Unexpected response shape: ") + e.what());
    }
}

// Every board call builds its path here; `linkRepo` appends "/repos" to it.
std::string boardPath(std::string_view board) { return "api/desktop/boards/" + PennoakClient::pathSegment(board); }

}

namespace SetupEndpoints {

SetupError refusal(int status, std::string_view body) {
    std::optional<std::string> code, message;
    std::optional<ProjectRef> project;
    std::optional<std::int64_t> retryAfterSeconds;
    // Only a JSON object is read. A body that doesn't parse, or parses to an array, string or
    // number, leaves all four fields to their fallbacks.
    if (auto json = Json::tryParse(body); json && json->is_object()) {
        try {
            code = Json::optional<std::string>(*json, "error");
            message = Json::optional<std::string>(*json, "message");
            project = Json::optional<ProjectRef>(*json, "project");
            retryAfterSeconds = Json::optional<std::int64_t>(*json, "retryAfterSeconds");
        } catch (const Json::DecodeError&) {
            // One key of the wrong type discards every key, so a refusal never mixes values read
            // from the body with fallbacks.
            code = message = std::nullopt;
            project = std::nullopt;
            retryAfterSeconds = std::nullopt;
        }
    }
    // Example: a 503 with an empty body gives the code "http_503", the status's reason phrase as
    // the message, and no project or retry time.
    return SetupError(status, code.value_or("http_" + std::to_string(status)),
                      message.value_or(HTTPStatus::reasonPhrase(status)), std::move(project), retryAfterSeconds);
}

MintedKey createKey(const PennoakClient& client, std::string_view org, const KeyUse& use,
                    const std::optional<std::string>& label) {
    // `value_or("")` refuses both a missing board and an empty one. Other purposes may leave the
    // board out.
    if (use.purpose == KeyPurpose::cloudEnvironment && use.board.value_or("").empty())
        throw APIError::invalid("A cloud environment's key has to name a board.");
    Json::Value body{{"orgId", std::string(org)}, {"purpose", std::string(rawValue(use.purpose))}};
    // An absent board or label is left out of the body.
    Json::put(body, "board", use.board);
    Json::put(body, "label", label);
    return decodeSetupAnswer<MintedKey>(onboarding(client, "POST", "api/desktop/keys", body));
}

CreatedBoard createBoard(const PennoakClient& client, std::string_view org, std::string_view name,
                         const std::optional<std::vector<std::string>>& labels) {
    Json::Value body{{"orgId", std::string(org)}, {"name", std::string(name)}};
    Json::put(body, "labels", labels);
    return decodeSetupAnswer<CreatedBoard>(onboarding(client, "POST", "api/desktop/boards", body));
}

ProjectRef renameBoard(const PennoakClient& client, std::string_view board, std::string_view name) {
    return decodeSetupAnswer<ProjectRef>(
        onboarding(client, "PATCH", boardPath(board), Json::Value{{"name", std::string(name)}}));
}

void deleteBoard(const PennoakClient& client, std::string_view board, std::string_view confirm) {
    onboarding(client, "DELETE", boardPath(board), Json::Value{{"confirm", std::string(confirm)}});
}

RepoLink linkRepo(const PennoakClient& client, std::string_view board, std::string_view repo) {
    return decodeSetupAnswer<RepoLink>(
        onboarding(client, "PUT", boardPath(board) + "/repos", Json::Value{{"repo", std::string(repo)}}));
}

}
