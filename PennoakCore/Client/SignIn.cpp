/*
 * Sets up the desktop sign-in. A PKCE value holds a random verifier, its SHA-256 challenge and a
 * random state. connectURL puts the challenge, state and device name in the address of the
 * service's connect page. exchange trades a code and the verifier for a token and its user, and
 * revoke sends DELETE for the token. Connect apps and the token grant are read strictly, with
 * every key required.
 */
#include "PennoakCore/Client/SignIn.h"

#include "Platform/Crypto.h"
#include "Platform/Url.h"

namespace {

// Random bytes as base64url text; the verifier takes 32 bytes and the state 16.
std::string randomText(size_t bytes) { return Crypto::base64url(Crypto::randomBytes(bytes)); }

}

PKCE::PKCE() : PKCE(randomText(32), randomText(16)) {}

// challenge reads the member rather than the moved-from parameter. Members start in declaration
// order, so this needs verifier declared before challenge.
PKCE::PKCE(std::string verifier, std::string state)
    : verifier(std::move(verifier)), challenge(challengeFor(this->verifier)), state(std::move(state)) {}

// The challenge is the base64url text of the raw SHA-256 digest of the verifier's characters.
std::string PKCE::challengeFor(std::string_view verifier) {
    auto digest = Crypto::sha256(verifier);
    return Crypto::base64url(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

namespace Pennoak {

ConnectApp ConnectApp::fromJson(const Json::Value& v) {
    return {Json::required<std::string>(v, "id"), Json::required<std::string>(v, "name"),
            Json::required<std::string>(v, "callback")};
}

Json::Value ConnectApp::toJson() const { return {{"id", id}, {"name", name}, {"callback", callback}}; }

ConnectApps ConnectApps::fromJson(const Json::Value& v) { return {Json::required<std::vector<ConnectApp>>(v, "apps")}; }

Json::Value ConnectApps::toJson() const { return {{"apps", Json::encode(apps)}}; }

TokenGrant TokenGrant::fromJson(const Json::Value& v) {
    return {Json::required<std::string>(v, "token"), Json::required<Me::User>(v, "user")};
}

Json::Value TokenGrant::toJson() const { return {{"token", token}, {"user", user.toJson()}}; }

}

std::string PennoakClient::connectURL(const PKCE& pkce, std::string_view deviceName,
                                      const std::optional<std::string>& app) const {
    static constexpr std::string_view page = "desktop/connect";
    std::vector<std::pair<std::string, std::string>> query{
        {"challenge", pkce.challenge}, {"state", pkce.state}, {"device", std::string(deviceName)}};
    if (app) query.emplace_back("app", *app);
    auto address = Url::resolve(baseURL, page);
    // A base URL that does not resolve with the page, or a query that cannot be added to it, ends
    // in invalid naming the page.
    auto withQuery = address ? Url::withQuery(*address, query) : std::nullopt;
    if (!withQuery) throw APIError::invalid("Bad path " + std::string(page));
    return *withQuery;
}

Pennoak::ConnectApps PennoakClient::connectApps() const {
    return send<Pennoak::ConnectApps>("GET", "api/desktop/apps", std::nullopt, false);
}

Pennoak::TokenGrant PennoakClient::exchange(std::string_view code, std::string_view verifier) const {
    Json::Value body{{"code", std::string(code)}, {"verifier", std::string(verifier)}};
    return send<Pennoak::TokenGrant>("POST", "api/desktop/token", body, false);
}

void PennoakClient::revoke() const { send<Empty>("DELETE", "api/desktop/token"); }
