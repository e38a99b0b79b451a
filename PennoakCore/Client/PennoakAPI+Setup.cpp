/*
 * Holds the set-up calls of the client: minting keys, creating, renaming and deleting boards, and
 * linking repositories, plus the JSON forms of their answers. Each call builds a JSON body and
 * passes it to `onboarding`. That sends it with the token and turns any non-2xx status into a
 * thrown error: 401 becomes `APIError::unauthorized`, and every other refusal a `SetupError` read
 * from the body by `onboardingRefusal`. A success answer is then decoded by `decodeSetupAnswer`,
 * where a shape mismatch becomes `APIError::server`. Board names reach paths through
 * `pathSegment`, so "", "." and ".." throw before anything is sent.
 */
#include "PennoakCore/Client/PennoakAPI+Setup.h"

#include <ostream>

using namespace Pennoak;

namespace Pennoak {

// The raw `key` member is left out; only the prefix, an ellipsis, the purpose and the label
// appear, e.g. "MintedKey(abc…, <purpose>, <label>)", and `<<` prints the same text.
std::string MintedKey::description() const {
    return "MintedKey(" + prefix + "\u2026, " + std::string(rawValue(purpose)) + ", " + label + ")";
}

std::ostream& operator<<(std::ostream& out, const MintedKey& key) { return out << key.description(); }

// All eight members are required, so a missing or mistyped one throws Json::DecodeError, which
// `decodeSetupAnswer` turns into a server error.
MintedKey MintedKey::fromJson(const Json::Value& v) {
    return {Json::required<std::string>(v, "key"),    Json::required<std::string>(v, "id"),
            Json::required<std::string>(v, "prefix"), Json::required<std::string>(v, "label"),
            Json::required<std::string>(v, "orgId"),  Json::required<KeyPurpose>(v, "purpose"),
            Json::required<std::string>(v, "mcpUrl"), Json::required<Date>(v, "createdAt")};
}

CreatedBoard CreatedBoard::fromJson(const Json::Value& v) {
    return {Json::required<ProjectRef>(v, "project"), Json::required<std::string>(v, "mcpUrl"),
            Json::required<std::vector<Board::Label>>(v, "labels")};
}

Json::Value CreatedBoard::toJson() const {
    return {{"project", project.toJson()}, {"mcpUrl", mcpUrl}, {"labels", Json::encode(labels)}};
}

RepoLink RepoLink::fromJson(const Json::Value& v) {
    return {Json::required<std::string>(v, "repo"), Json::required<bool>(v, "linked"),
            Json::required<std::vector<std::string>>(v, "repos")};
}

Json::Value RepoLink::toJson() const { return {{"repo", repo}, {"linked", linked}, {"repos", Json::encode(repos)}}; }

// The message is kept twice: as the runtime_error's `what()` and as the `message` member.
SetupError::SetupError(int status, std::string code, std::string message, std::optional<ProjectRef> project,
                       std::optional<std::int64_t> retryAfterSeconds)
    : std::runtime_error(message), status(status), code(std::move(code)), message(std::move(message)),
      project(std::move(project)), retryAfterSeconds(retryAfterSeconds) {}

}

std::string PennoakClient::pathSegment(std::string_view board) { return segment(board, "board", true); }

// Reads the refusal body leniently. Only a JSON object is read; if any of its four members has the
// wrong type, all four are dropped together. Missing values fall back, e.g. status 429 with a
// plain-text body gives code "http_429" and the status's reason phrase.
SetupError PennoakClient::onboardingRefusal(int status, std::string_view body) {
    std::optional<std::string> code, message;
    std::optional<ProjectRef> project;
    std::optional<std::int64_t> retryAfterSeconds;
    if (auto json = Json::tryParse(body); json && json->is_object()) {
        try {
            code = Json::optional<std::string>(*json, "error");
            message = Json::optional<std::string>(*json, "message");
            project = Json::optional<ProjectRef>(*json, "project");
            retryAfterSeconds = Json::optional<std::int64_t>(*json, "retryAfterSeconds");
        } catch (const Json::DecodeError&) {
            code = message = std::nullopt;
            project = std::nullopt;
            retryAfterSeconds = std::nullopt;
        }
    }
    return SetupError(status, code.value_or("http_" + std::to_string(status)),
                      message.value_or(HTTPStatus::reasonPhrase(status)), std::move(project), retryAfterSeconds);
}

// Requires the token, so without one `exchange` throws unauthorized before sending. Statuses 200
// to 299 return the answer undecoded; 401 is thrown as `APIError::unauthorized` rather than a
// SetupError.
PennoakClient::Answer PennoakClient::onboarding(std::string_view method, std::string_view path,
                                                const Json::Value& body) const {
    Answer answer = exchange(method, path, Json::compact(body), true, "application/json", defaultTimeout);
    if (answer.status >= 200 && answer.status <= 299) return answer;
    if (answer.status == 401) throw APIError::unauthorized();
    throw onboardingRefusal(answer.status, answer.body);
}

namespace {

// Maps decode failures the same way `send` does: a body that doesn't fit T throws
// `APIError::server` with the answer's status and the decoder's text.
template <class T>
T decodeSetupAnswer(const PennoakClient::Answer& answer) {
    try {
        return PennoakClient::decode<T>(answer.body);
    } catch (const Json::DecodeError& e) {
        throw APIError::server(answer.status, std::string("Unexpected response shape: ") + e.what());
    }
}

}

MintedKey PennoakClient::createKey(std::string_view org, const KeyUse& use,
                                   const std::optional<std::string>& label) const {
    // Rejects both a missing board and an empty one before any request, since `value_or("")` folds
    // the two together.
    if (use.purpose == KeyPurpose::cloudEnvironment && use.board.value_or("").empty())
        throw APIError::invalid("A cloud environment's key has to name a board.");
    Json::Value body{{"orgId", std::string(org)}, {"purpose", std::string(rawValue(use.purpose))}};
    Json::put(body, "board", use.board);
    Json::put(body, "label", label);
    return decodeSetupAnswer<MintedKey>(onboarding("POST", "api/desktop/keys", body));
}

CreatedBoard PennoakClient::createBoard(std::string_view org, std::string_view name,
                                        const std::optional<std::vector<std::string>>& labels) const {
    Json::Value body{{"orgId", std::string(org)}, {"name", std::string(name)}};
    Json::put(body, "labels", labels);
    return decodeSetupAnswer<CreatedBoard>(onboarding("POST", "api/desktop/boards", body));
}

ProjectRef PennoakClient::renameBoard(std::string_view board, std::string_view name) const {
    std::string path = "api/desktop/boards/" + pathSegment(board);
    return decodeSetupAnswer<ProjectRef>(onboarding("PATCH", path, Json::Value{{"name", std::string(name)}}));
}

// Sends the confirmation in the DELETE's body and decodes no answer, so any 2xx status counts as
// done.
void PennoakClient::deleteBoard(std::string_view board, std::string_view confirm) const {
    std::string path = "api/desktop/boards/" + pathSegment(board);
    onboarding("DELETE", path, Json::Value{{"confirm", std::string(confirm)}});
}

RepoLink PennoakClient::linkRepo(std::string_view board, std::string_view repo) const {
    std::string path = "api/desktop/boards/" + pathSegment(board) + "/repos";
    return decodeSetupAnswer<RepoLink>(onboarding("PUT", path, Json::Value{{"repo", std::string(repo)}}));
}
