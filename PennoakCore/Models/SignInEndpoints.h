#pragma once
// The sign-in calls: the browser's sign-in page, the apps that may receive its callback, the
// exchange of the callback's code and the kept verifier for a token, and revoking the token at
// sign-out. Only `revoke` sends the token.
#include "PennoakCore/Client/PennoakClient.h"
#include "PennoakCore/Models/SignIn.h"

#include <optional>
#include <string>
#include <string_view>

namespace SignInEndpoints {

// The browser sign-in page. Throws `invalid` when the base address is no address.
std::string connectURL(const PennoakClient& client, const PKCE& pkce, std::string_view deviceName,
                       const std::optional<std::string>& app = std::nullopt);
Pennoak::ConnectApps connectApps(const PennoakClient& client);
Pennoak::TokenGrant exchange(const PennoakClient& client, std::string_view code, std::string_view verifier);
void revoke(const PennoakClient& client);

}
