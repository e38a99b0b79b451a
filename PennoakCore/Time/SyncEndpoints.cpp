/*
 * Sends the two sync requests through the client. The GET carries an optional escaped `since`
 * cursor. The POST carries a push body, which is encoded before the request starts.
 */
#include "PennoakCore/Time/SyncEndpoints.h"

#include "PennoakCore/Client/PennoakClientSend.h"
#include "Platform/Url.h"

namespace SyncEndpoints {

namespace {
// Both requests use this one relative path; only the pull adds a query.
constexpr std::string_view path = "api/desktop/sync";
}

SyncPull pull(const PennoakClient& client, const std::optional<std::string>& since) {
    std::string target(path);
    if (since) target += "?since=" + Percent::encode(*since, "");
    return client.send<SyncPull>("GET", target);
}

SyncPushResult push(const PennoakClient& client, const SyncPush& body) {
    // An encoding failure reaches the caller before anything is sent.
    std::string bytes = body.encoded();
    return client.send<SyncPushResult>("POST", path, std::optional<std::string>(std::move(bytes)));
}

}
