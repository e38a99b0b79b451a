#pragma once
// Signing in through the browser with a proof key (PKCE, method S256): the proof itself, and the
// models of the sign-in calls (`SignInEndpoints`: `connectURL`, `connectApps`,
// `exchange(code, verifier)` and `revoke`).
//
// The account makes a `PKCE`, keeps it while the browser shows `connectURL`, checks the callback's
// state against it, exchanges the callback's code and the kept verifier for a token, and revokes
// the token at sign-out.
#include "PennoakCore/Models/Person.h"
#include "Platform/JsonFwd.h"

#include <string>
#include <string_view>
#include <vector>

struct PKCE {
    std::string
        verifier;  // 43 base64url characters from 32 random bytes; never leaves this machine but in the exchange
    std::string challenge;  // base64url (no padding) of the verifier's SHA-256 digest
    std::string state;      // 22 base64url characters from 16 random bytes; travels with the callback

    PKCE();                                         // fresh random verifier and state
    PKCE(std::string verifier, std::string state);  // a kept proof; the challenge is computed again

    static std::string challengeFor(std::string_view verifier);
    bool operator==(const PKCE&) const = default;
};

namespace Pennoak {

// An app that may receive the browser's callback.
struct ConnectApp {
    std::string id;
    std::string name;
    std::string callback;

    static ConnectApp fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const ConnectApp&) const = default;
};

struct ConnectApps {
    std::vector<ConnectApp> apps;

    static ConnectApps fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const ConnectApps&) const = default;
};

// The answer to the token exchange. The token is opaque: nothing of it is interpreted.
struct TokenGrant {
    std::string token;
    Me::User user;

    static TokenGrant fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const TokenGrant&) const = default;
};

}
