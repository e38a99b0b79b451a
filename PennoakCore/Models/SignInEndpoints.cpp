/*
 * Builds the browser's connect address locally and sends the three sign-in calls. The address
 * carries the proof's challenge and state, never its verifier. The verifier goes out only in
 * `exchange`.
 */
#include "PennoakCore/Models/SignInEndpoints.h"

#include "PennoakCore/Client/PennoakClientSend.h"
#include "Platform/Url.h"

#include <utility>
#include <vector>

namespace SignInEndpoints {

std::string connectURL(const PennoakClient& client, const PKCE& pkce, std::string_view deviceName,
                       const std::optional<std::string>& app) {
    static constexpr std::string_view page = "desktop/connect";
    // Query order: challenge, state and device, then the app only when one is given.
    std::vector<std::pair<std::string, std::string>> query{
        {"challenge", pkce.challenge}, {"state", pkce.state}, {"device", std::string(deviceName)}};
    if (app) query.emplace_back("app", *app);
    auto address = Url::resolve(client.baseURL, page);
    // A failure either to resolve the page against `baseURL` or to add the query gives the same
    // `invalid` error naming the page.
    auto withQuery = address ? Url::withQuery(*address, query) : std::nullopt;
    if (!withQuery) throw APIError::invalid("Bad path " + std::string(page));
    return *withQuery;
}

Pennoak::ConnectApps connectApps(const PennoakClient& client) {
    // `connectApps` and `exchange` pass false as `send`'s last argument, while `revoke` leaves it
    // at its default.
    return client.send<Pennoak::ConnectApps>("GET", "api/desktop/apps", std::nullopt, false);
}

Pennoak::TokenGrant exchange(const PennoakClient& client, std::string_view code, std::string_view verifier) {
    Json::Value body{{"code", std::string(code)}, {"verifier", std::string(verifier)}};
    return client.send<Pennoak::TokenGrant>("POST", "api/desktop/token", body, false);
}

void revoke(const PennoakClient& client) { client.send<PennoakClient::Empty>("DELETE", "api/desktop/token"); }

}
