/*
 * Makes the sign-in proof key and reads and writes the sign-in models. A fresh `PKCE` draws random
 * bytes for its verifier and state and encodes them as base64url. The challenge is always derived
 * from the verifier, whether the proof is new or kept.
 */
#include "PennoakCore/Models/SignIn.h"

#include "Platform/Crypto.h"
#include "Platform/Json.h"

namespace {

std::string randomText(size_t bytes) { return Crypto::base64url(Crypto::randomBytes(bytes)); }

}

PKCE::PKCE() : PKCE(randomText(32), randomText(16)) {}

// The challenge is computed from the member `this->verifier`, because the parameter has already
// been moved from by then. This relies on `verifier` being declared before `challenge`.
PKCE::PKCE(std::string verifier, std::string state)
    : verifier(std::move(verifier)), challenge(challengeFor(this->verifier)), state(std::move(state)) {}

std::string PKCE::challengeFor(std::string_view verifier) {
    auto digest = Crypto::sha256(verifier);
    // The raw 32 digest bytes are encoded, not a hex form of them.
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
