/*
 * Turns a board choice into a usable key. `prepare` resolves or creates the board, then reuses a
 * kept key unless the probe refuses it, and otherwise mints a new key, keeps it and syncs it to
 * the profile. `failure` normalises errors from the client into Failure values, each carrying a
 * sentence for the person. `mcpURL`, `usableURL` and `mayCarryKey` decide where a key may go.
 * `storeAccount` names the keystore entry per server host and organisation, and both `prepare` and
 * `terminalEnvironment` read that entry.
 */
#include "QuillmarshCore/Setup/PennoakWiring.h"

#include "Platform/Text.h"
#include "PennoakCore/Client/PennoakClient.h"
#include "QuillmarshCore/Setup/ShellProfile.h"

#include <unicode/uchar.h>
#include <unistd.h>

#include <climits>

namespace PennoakWiring {
namespace {

// The name under which `terminalEnvironment` exposes the kept key.
constexpr std::string_view keyVariable = "PENNOAK_MCP_KEY";

bool hasHost(const Url& url) { return url.host && !url.host->empty(); }

std::string comparableHost(const std::string& host) {
    auto lower = Text::lowercased(host);
    if (lower.starts_with("www.")) lower.erase(0, 4);
    return lower;
}

std::string rateSentence(const std::optional<std::int64_t>& wait) {
    if (!wait) return "Pennoak has made too many keys for you in the last hour. Try again shortly.";
    return "Pennoak has made too many keys for you in the last hour. Try again in " + std::to_string(*wait) +
           " seconds.";
}

}

Failure::Failure(Kind kind, std::optional<std::int64_t> retryAfter, std::string text)
    : kind_(kind), retryAfter_(retryAfter), text_(std::move(text)) {
    // The sentence is fixed once at construction. A refused failure shows its text unchanged, and
    // an offline failure wraps the description in brackets.
    switch (kind_) {
    case Kind::rateLimited: sentence_ = rateSentence(retryAfter_); break;
    case Kind::offline: sentence_ = "Pennoak didn't answer (" + text_ + "). Check your connection and retry."; break;
    case Kind::refused: sentence_ = text_; break;
    case Kind::signedOut:
        sentence_ = "Quillmarsh isn't signed in to Pennoak any more. Sign in again, then retry.";
        break;
    }
}

Failure Failure::rateLimited(std::optional<std::int64_t> retryAfterSeconds) {
    return Failure(Kind::rateLimited, retryAfterSeconds, {});
}
Failure Failure::offline(std::string description) {
    return Failure(Kind::offline, std::nullopt, std::move(description));
}
Failure Failure::refused(std::string sentence) { return Failure(Kind::refused, std::nullopt, std::move(sentence)); }
Failure Failure::signedOut() { return Failure(Kind::signedOut, std::nullopt, {}); }

// For a server with host h and organisation o the account is "mcp:h#o". A server without a host
// falls back to its full text.
std::string storeAccount(const Url& server, std::string_view org) {
    return "mcp:" + (hasHost(server) ? *server.host : server.text) + "#" + std::string(org);
}

Url mcpURL(const Url& server) {
    // The standard resolution of a relative reference keeps the base's path only up to its last
    // "/"; `Url::resolve` reads every base as a folder, so the base is cut there first.
    std::string base = server.scheme.empty() ? std::string() : server.scheme + ":";
    // The port, when present, is kept so the derived endpoint stays on the same origin.
    if (server.host) base += "//" + *server.host + (server.port ? ":" + *server.port : std::string());
    auto path = server.path;
    // For example, the path "/base/app" is cut to "/base/", so "api/mcp" resolves to
    // "/base/api/mcp"; a path without any "/" becomes "/".
    auto slash = path.rfind('/');
    path = slash == std::string::npos ? std::string("/") : path.substr(0, slash + 1);
    auto resolved = Url::resolve(base + path, "api/mcp");
    if (resolved)
        if (auto url = Url::parse(*resolved)) return *url;
    // When resolution or parsing fails, the endpoint is placed at the root of the server.
    return *Url::parse(base + "/api/mcp");
}

bool mayCarryKey(const Url& url) {
    if (!hasHost(url)) return false;
    auto scheme = Text::lowercased(url.scheme);
    if (scheme == "https") return true;
    if (scheme != "http") return false;
    auto host = Text::lowercased(*url.host);
    return host == "localhost" || host == "127.0.0.1" || host == "::1" || host == "[::1]";
}

// An offered address is taken only if it may carry a key and has the same comparable host as the
// server. Otherwise the address is derived from the server, for example when the offer uses HTTP
// to a non-loopback host.
Url usableURL(const std::optional<std::string>& offered, const Url& server) {
    if (offered)
        if (auto url = Url::parse(*offered);
            url && mayCarryKey(*url) && hasHost(server) && comparableHost(*url->host) == comparableHost(*server.host))
            return *url;
    return mcpURL(server);
}

Failure failure(const std::exception_ptr& error) {
    // Rethrows so the first matching handler sorts the error by type. A Failure passes through
    // unchanged, and a rate-limited refusal keeps its retry delay.
    try {
        std::rethrow_exception(error);
    } catch (const Failure& known) { return known; } catch (const Pennoak::SetupError& refusal) {
        if (refusal.isRateLimited()) return Failure::rateLimited(refusal.retryAfterSeconds);
        return Failure::refused(refusal.message);
    } catch (const APIError& api) {
        if (auto network = api.as<APIError::Network>()) return Failure::offline(network->text);
        if (api.as<APIError::Unauthorized>()) return Failure::signedOut();
        return Failure::refused(api.errorDescription());
    } catch (const std::exception& other) { return Failure::refused(other.what()); } catch (...) {
        return Failure::refused("Something went wrong.");
    }
}

Prepared prepare(const BoardChoice& choice, const Preparation& with) {
    Pennoak::ProjectRef board;
    // An existing board is used as given; only the Create choice calls the service.
    if (auto existing = std::get_if<BoardChoice::Existing>(&choice.value)) {
        board = existing->board;
    } else {
        const auto& create = std::get<BoardChoice::Create>(choice.value);
        try {
            board = with.api->createBoard(create.orgId, create.name, std::nullopt).project;
        } catch (const Pennoak::SetupError& refusal) {
            // A "board exists" refusal that names the project reuses that board, so a second
            // attempt at the same create still succeeds. Any other error becomes a Failure.
            if (!refusal.isBoardExists() || !refusal.project) throw failure(std::current_exception());
            board = *refusal.project;
        } catch (...) { throw failure(std::current_exception()); }
    }
    auto account = storeAccount(with.server, board.orgId);

    // A kept key is reused when no probe is given, or when the probe accepts it or cannot reach
    // the service. Only a refusal leads to minting a new key.
    if (!with.newKey) {
        auto kept = with.store->kept(account);
        if (auto key = kept ? SetupSecret::make(kept->key) : std::nullopt) {
            auto address = usableURL(kept->mcpURL, with.server);
            if (!with.probe || with.probe->check(*key, address).kind != MCPProbeResult::Kind::refused)
                return {board, *key, address, false};
        }
    }

    Pennoak::MintedKey minted;
    try {
        minted = with.api->createKey(board.orgId, Pennoak::KeyUse::claudeCode(), with.label);
    } catch (...) { throw failure(std::current_exception()); }
    auto key = SetupSecret::make(minted.key);
    // A minted key that SetupSecret rejects is never stored or returned.
    if (!key)
        throw Failure::refused(
            "Pennoak sent a key Quillmarsh can't use safely. Make one in Settings › API keys and tell us.");
    auto address = usableURL(minted.mcpUrl, with.server);
    // The key must be kept before the profile is synced, so the key file never names a key the
    // keystore lacks.
    if (!with.store->keep(key->value(), address.text, account))
        throw Failure::refused(
            "Quillmarsh couldn't keep the new key in your Keychain. Retry, and allow access if macOS asks.");
    if (with.profileKeyFile) {
        try {
            ShellProfile::syncKey(*key, board.orgId, *with.profileKeyFile);
        } catch (...) {
            // The key is kept; a key file that cannot be rewritten now is rewritten by the next install.
        }
    }
    // The last field is true only for a newly minted key and false for a reused one.
    return {board, *key, address, true};
}

// Resolves a linked slug against the person's boards and adopts the single team board or the
// personal board. Choose, Create, Unknown, a personal plan without a board and an unmatched slug
// all yield nothing.
std::optional<BoardChoice> automaticChoice(const FirstRun::BoardPlan& plan, const std::optional<Pennoak::Me>& me) {
    if (auto linked = plan.as<FirstRun::BoardPlan::Linked>()) {
        if (!me) return std::nullopt;
        for (const auto& project : me->projects)
            if (project.slug == linked->slug) return BoardChoice{BoardChoice::Existing{project}};
        return std::nullopt;
    }
    if (auto adopt = plan.as<FirstRun::BoardPlan::Adopt>()) return BoardChoice{BoardChoice::Existing{adopt->board}};
    if (auto personal = plan.as<FirstRun::BoardPlan::PersonalOnly>(); personal && personal->board)
        return BoardChoice{BoardChoice::Existing{*personal->board}};
    return std::nullopt;
}

// Uses the first space-separated word of the name: "first second" gives "first's board". A missing
// or blank name gives the fallback.
std::string suggestedBoardName(const std::optional<Pennoak::Me::User>& user) {
    if (user) {
        auto words = Text::nonEmptyPieces(user->name, " ");
        if (!words.empty()) return words.front() + "'s board";
    }
    return "My board";
}

// Drops ill-formed sequences, control, format and unassigned characters and noncharacters, and
// splits on whitespace so runs of it become one space. For example, "Work\tMac" followed by a
// zero-width space gives "Work Mac".
std::optional<std::string> keyLabel(const std::optional<std::string>& machine) {
    if (!machine) return std::nullopt;
    std::vector<std::string> words;
    std::string word;
    const std::string& text = *machine;
    Text::forEachScalar(text, [&](std::size_t start, std::size_t end, UChar32 scalar) {
        if (scalar < 0) return true;  // an ill-formed sequence is no character of a name
        auto type = u_charType(scalar);
        if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR || type == U_UNASSIGNED ||
            u_hasBinaryProperty(scalar, UCHAR_NONCHARACTER_CODE_POINT))
            return true;
        if (u_isUWhiteSpace(scalar)) {
            if (!word.empty()) words.push_back(std::exchange(word, {}));
            return true;
        }
        word.append(text, start, end - start);
        return true;
    });
    if (!word.empty()) words.push_back(word);
    auto label = Text::joined(words, " ");
    if (label.empty()) return std::nullopt;
    // The cut can end on a space, so the result is trimmed after cutting.
    if (Text::characterCount(label) > maximumLabelLength)
        label = Text::trimmedSpaces(Text::firstCharacters(label, maximumLabelLength));
    return label;
}

std::optional<std::string> currentMacName() {
    char name[HOST_NAME_MAX + 1] = {};
    // Passing one byte less than the buffer keeps a final NUL even if the name is truncated.
    if (::gethostname(name, sizeof name - 1) != 0) return std::nullopt;
    std::string host(name);
    // Removes every ".local" occurrence; for example "Studio.local" becomes "Studio".
    for (auto at = host.find(".local"); at != std::string::npos; at = host.find(".local")) host.erase(at, 6);
    if (host.empty()) return std::nullopt;
    return host;
}

std::map<std::string, std::string> terminalEnvironment(SetupKeyStore* store, const Url& server,
                                                       const std::optional<std::string>& org) {
    // Returns an empty map when there is no store or organisation, or when no kept key passes
    // SetupSecret. Otherwise the map has a single entry for the key variable.
    if (!store || !org) return {};
    auto kept = store->kept(storeAccount(server, *org));
    auto key = kept ? SetupSecret::make(kept->key) : std::nullopt;
    if (!key) return {};
    return {{std::string(keyVariable), key->value()}};
}

}
