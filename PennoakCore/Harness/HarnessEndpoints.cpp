/*
 * Carries out the harness calls. Each one builds its path under the board. Reads go through the
 * client's send. Every write goes through harnessWrite, which sends the JSON body itself so that a
 * 409 naming a version conflict or a stage in use comes back as HarnessConflict instead of an
 * ordinary refusal. Small answer structs unwrap the stage and the version list from their keys.
 */
#include "PennoakCore/Harness/HarnessEndpoints.h"

#include "PennoakCore/Client/PennoakClientSend.h"
#include "Platform/Lenient.h"
#include "Platform/Text.h"

namespace {

using namespace Pennoak;

// Only the board is encoded as a segment; suffix is appended as it is, so it may carry further
// segments or a query: harnessPath("b", "/entries") gives "api/desktop/boards/b/harness/entries".
std::string harnessPath(std::string_view board, std::string_view suffix = {}) {
    return "api/desktop/boards/" + PennoakClient::segment(board, "board", false) + "/harness" + std::string(suffix);
}

// The number goes in decimal: entryPath("b", 7, "/versions") ends in "harness/entries/7/versions".
std::string entryPath(std::string_view board, std::int64_t number, std::string_view suffix = {}) {
    return harnessPath(board, "/entries/" + std::to_string(number) + std::string(suffix));
}

// The stage key is encoded as one segment, the same way as the board.
std::string stagePath(std::string_view board, std::string_view key, std::string_view suffix = {}) {
    return harnessPath(board, "/stages/" + PennoakClient::segment(key, "stage", false) + std::string(suffix));
}

struct StageAnswer {
    HarnessStage stage;
    static StageAnswer fromJson(const Json::Value& v) { return {Json::required<HarnessStage>(v, "stage")}; }
};

// Each version is read leniently and only those that read are kept, so one without its "version"
// drops out instead of failing the whole list.
struct VersionsAnswer {
    std::vector<HarnessVersion> versions;
    static VersionsAnswer fromJson(const Json::Value& v) {
        return {Lenient<HarnessVersion>::presentValues(
            Json::required<std::vector<Lenient<HarnessVersion>>>(v, "versions"))};
    }
};

// The service's body with a refused write, read strictly: a key of another type spoils it whole.
struct ConflictBody {
    std::optional<std::string> error;
    std::optional<std::string> message;
    std::optional<std::int64_t> currentVersion;
    std::optional<std::vector<std::int64_t>> entries;

    // Gives nothing when the body is not JSON or not an object, and nothing when any of the four
    // keys has another type. The DecodeError is swallowed, so a malformed body never becomes a
    // conflict.
    static std::optional<ConflictBody> read(std::string_view body) {
        auto json = Json::tryParse(body);
        if (!json || !json->is_object()) return std::nullopt;
        try {
            return ConflictBody{Json::optional<std::string>(*json, "error"),
                                Json::optional<std::string>(*json, "message"),
                                Json::optional<std::int64_t>(*json, "currentVersion"),
                                Json::optional<std::vector<std::int64_t>>(*json, "entries")};
        } catch (const Json::DecodeError&) { return std::nullopt; }
    }
};

// The conflict a 409 names, if it names one the workbench acts on.
std::optional<HarnessConflict> conflict(std::string_view answer) {
    // Without an "error" key there is no conflict, and the caller treats the 409 as an ordinary
    // refusal.
    auto body = ConflictBody::read(answer);
    if (!body || !body->error) return std::nullopt;
    // A blank message would leave the person with an empty refusal.
    std::string message = body->message && !Text::trimmed(*body->message).empty()
                              ? *body->message
                              : std::string(HarnessEndpoints::conflictSentence);
    // "version_conflict" counts only with currentVersion; without it, this falls through to
    // nothing. "stage_in_use" counts with or without entries, which are then empty.
    if (*body->error == "version_conflict" && body->currentVersion)
        return HarnessConflict::version(*body->currentVersion, std::move(message));
    if (*body->error == "stage_in_use")
        return HarnessConflict::stageInUse(body->entries.value_or(std::vector<std::int64_t>{}), std::move(message));
    return std::nullopt;
}

template <class Answer>
Answer harnessWrite(const PennoakClient& client, std::string_view method, const std::string& path,
                    const Json::Value& body) {
    // Calls exchange directly rather than send, so a 409 body can be read here first. The body is
    // compact JSON sent as "application/json" with the client's default timeout.
    auto answer =
        client.exchange(method, path, Json::compact(body), true, "application/json", PennoakClient::defaultTimeout);
    // A 409 the conflict reader does not recognize falls through to the range check below and
    // becomes the client's ordinary refusal.
    if (answer.status == 409)
        if (auto refused = conflict(answer.body)) throw *refused;
    if (answer.status < 200 || answer.status > 299) throw PennoakClient::refusal(answer.status, answer.body);
    // A 2xx answer whose body does not decode is reported as a server error carrying the status
    // and the decoder's message.
    try {
        return PennoakClient::decode<Answer>(answer.body);
    } catch (const Json::DecodeError& e) {
        throw APIError::server(answer.status, std::string("Unexpected response shape: ") + e.what());
    }
}

}

HarnessRead HarnessEndpoints::harness(const PennoakClient& client, std::string_view board) {
    return client.send<HarnessRead>("GET", harnessPath(board));
}

HarnessRead HarnessEndpoints::harness(const PennoakClient& client, std::string_view board, HarnessReadStatus status) {
    if (status == HarnessReadStatus::active) return harness(client, board);
    // The status word is appended unencoded after the path: retired gives
    // "…/harness?status=retired".
    return client.send<HarnessRead>("GET", harnessPath(board, "?status=" + std::string(rawValue(status))));
}

HarnessEntry HarnessEndpoints::harnessEntry(const PennoakClient& client, std::string_view board, std::int64_t number) {
    return client.send<HarnessEntry>("GET", entryPath(board, number));
}

std::vector<HarnessVersion> HarnessEndpoints::harnessVersions(const PennoakClient& client, std::string_view board,
                                                              std::int64_t number) {
    return client.send<VersionsAnswer>("GET", entryPath(board, number, "/versions")).versions;
}

HarnessEntryWrite HarnessEndpoints::createHarnessEntry(const PennoakClient& client, std::string_view board,
                                                       const HarnessNewEntry& entry) {
    // Every entry write decodes HarnessEntryWrite; only the method and path differ. Retiring and
    // restoring send the same body type.
    return harnessWrite<HarnessEntryWrite>(client, "POST", harnessPath(board, "/entries"), entry.toJson());
}

HarnessEntryWrite HarnessEndpoints::editHarnessEntry(const PennoakClient& client, std::string_view board,
                                                     std::int64_t number, const HarnessEntryPatch& patch) {
    return harnessWrite<HarnessEntryWrite>(client, "PATCH", entryPath(board, number), patch.toJson());
}

HarnessEntryWrite HarnessEndpoints::retireHarnessEntry(const PennoakClient& client, std::string_view board,
                                                       std::int64_t number, const HarnessRetire& retire) {
    return harnessWrite<HarnessEntryWrite>(client, "POST", entryPath(board, number, "/retire"), retire.toJson());
}

HarnessEntryWrite HarnessEndpoints::unretireHarnessEntry(const PennoakClient& client, std::string_view board,
                                                         std::int64_t number, const HarnessRetire& retire) {
    return harnessWrite<HarnessEntryWrite>(client, "POST", entryPath(board, number, "/unretire"), retire.toJson());
}

HarnessStage HarnessEndpoints::createHarnessStage(const PennoakClient& client, std::string_view board,
                                                  const HarnessNewStage& stage) {
    // Stage writes answer with the stage under "stage", which is unwrapped here.
    return harnessWrite<StageAnswer>(client, "POST", harnessPath(board, "/stages"), stage.toJson()).stage;
}

HarnessStage HarnessEndpoints::editHarnessStage(const PennoakClient& client, std::string_view board,
                                                std::string_view key, const HarnessStagePatch& patch) {
    return harnessWrite<StageAnswer>(client, "PATCH", stagePath(board, key), patch.toJson()).stage;
}

HarnessStage HarnessEndpoints::retireHarnessStage(const PennoakClient& client, std::string_view board,
                                                  std::string_view key) {
    // Retiring a stage sends an empty JSON object as its body.
    return harnessWrite<StageAnswer>(client, "POST", stagePath(board, key, "/retire"), Json::Value::object()).stage;
}
