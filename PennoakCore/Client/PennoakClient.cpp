/*
 * Builds the client's requests and its errors. `exchange` resolves the path, adds Accept, the
 * bearer token and Content-Type, refuses any header value holding CR, LF or NUL, and hands the
 * request to the session. `refusal` turns a non-2xx status and its body into an `APIError`, and
 * the error's case selects the sentence `describe` writes once when it is constructed. `segment`
 * is the shared guard for every piece of a path.
 */
#include "PennoakCore/Client/PennoakClient.h"

#include "Platform/Url.h"

namespace {

// Writes one sentence per case: Invalid, AlreadyRunning and AlreadyMerged show the service's own
// text, while Server prefixes the status, e.g. 500 with "boom" gives "pennoak returned an error
// (500): boom".
std::string describe(const APIError::Case& value) {
    struct Sentence {
        std::string operator()(const APIError::Invalid& e) const { return e.text; }
        std::string operator()(const APIError::Server& e) const {
            return "pennoak returned an error (" + std::to_string(e.status) + "): " + e.text;
        }
        std::string operator()(const APIError::AlreadyRunning& e) const { return e.message; }
        std::string operator()(const APIError::AlreadyMerged& e) const { return e.message; }
        std::string operator()(const APIError::Network& e) const { return "Couldn't reach pennoak: " + e.text; }
        std::string operator()(const APIError::Unauthorized&) const {
            return "Your Mac is no longer connected to pennoak. Connect it again in Settings.";
        }
        std::string operator()(const APIError::NotFound&) const {
            return "That board or log doesn't exist, or you're no longer a member.";
        }
    };
    return std::visit(Sentence{}, value);
}

// The body the service sends with a refusal. A body that is not JSON, or whose members have other
// types, counts as no body at all.
struct ErrorBody {
    std::optional<std::string> error;
    std::optional<std::string> message;
    std::optional<std::string> activeRunId;
    std::optional<std::vector<Pennoak::MergedPR>> prs;

    // A wrong type in any one member empties the whole body, so a malformed prs also discards
    // error and message.
    static ErrorBody read(std::string_view body) {
        auto json = Json::tryParse(body);
        if (!json || !json->is_object()) return {};
        try {
            return {Json::optional<std::string>(*json, "error"), Json::optional<std::string>(*json, "message"),
                    Json::optional<std::string>(*json, "activeRunId"),
                    Json::optional<std::vector<Pennoak::MergedPR>>(*json, "prs")};
        } catch (const Json::DecodeError&) { return {}; }
    }
};

}

// Computes the description from `value_` after the move, because `value` is moved-from by then;
// `value_` is declared first, so it is already set.
APIError::APIError(Case value) : value_(std::move(value)), description_(describe(value_)) {}

PennoakClient::Answer PennoakClient::exchange(std::string_view method, std::string_view path,
                                              const std::optional<std::string>& json, bool authorized,
                                              std::string_view accept, std::chrono::milliseconds timeout) const {
    auto address = Url::resolve(baseURL, path);
    if (!address) throw APIError::invalid("Bad path " + std::string(path));

    HTTPRequest request{std::string(method), std::move(*address), {{"Accept", std::string(accept)}}, json, timeout};
    if (authorized) {
        // The token is checked only for authorized calls, and a missing one throws before the
        // session is touched.
        if (!token) throw APIError::unauthorized();
        request.headers.emplace_back("Authorization", "Bearer " + *token);
    }
    if (json) request.headers.emplace_back("Content-Type", "application/json");
    // A value that ends its line would let the rest of it (a token from a hostile answer, say) add
    // headers of its own.
    for (const auto& [name, value] : request.headers)
        if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            throw APIError::invalid("The request's " + name +
                                    " header holds a line break or NUL character, so it wasn't sent.");

    // Only a transport failure throws here, as `network`; every HTTP status, including refusals,
    // is returned for the caller to judge.
    auto response = session->perform(request);
    if (!response) throw APIError::network(response.error().description);
    return {std::move(response->body), response->status};
}

APIError PennoakClient::refusal(int status, std::string_view body) {
    ErrorBody read = ErrorBody::read(body);
    // Prefers the message, then the error code, then the reason phrase, e.g. a 422 with
    // {"error":"bad_title"} gives Invalid "bad_title".
    std::string text = read.message ? *read.message : read.error ? *read.error : HTTPStatus::reasonPhrase(status);
    switch (status) {
    case 400:
    case 422: return APIError::invalid(text);
    case 401: return APIError::unauthorized();
    case 404: return APIError::notFound();
    case 409:
        // A 409 becomes alreadyRunning only with both the code and a run id, and alreadyMerged
        // with the code alone (an absent prs gives an empty list); every other 409 falls through
        // to server.
        if (read.error == "already_running" && read.activeRunId)
            return APIError::alreadyRunning(*read.activeRunId, text);
        if (read.error == "already_merged")
            return APIError::alreadyMerged(read.prs.value_or(std::vector<Pennoak::MergedPR>{}), text);
        break;
    }
    return APIError::server(status, text);
}

std::string PennoakClient::segment(std::string_view text, std::string_view what, bool unicodeName) {
    // Picks the article from the first letter of `what`, so segment("..", "task", false) throws
    // "\"..\" isn't a task.".
    if (text.empty() || text == "." || text == "..")
        throw APIError::invalid("\"" + std::string(text) + "\" isn't " + (what.starts_with('a') ? "an " : "a ") +
                                std::string(what) + ".");
    auto encoded = Percent::encode(text, unicodeName ? Percent::Allowed::name : Percent::Allowed::segment);
    // When the encoding fails, the fallback encodes the text byte by byte, keeping only "-._~"
    // unescaped.
    return encoded ? *encoded : Percent::encode(text, "-._~");
}

std::string PennoakClient::pathSegment(std::string_view board) { return segment(board, "board", true); }
