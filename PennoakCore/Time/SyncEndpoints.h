#pragma once
// The sync endpoint, "api/desktop/sync": a GET pulls one page of changes since a cursor, a POST
// pushes the outbox. Each is one `send` with the token; every `APIError` reaches the caller unchanged.
#include "PennoakCore/Client/PennoakClient.h"
#include "PennoakCore/Time/SyncWire.h"

#include <optional>
#include <string>

namespace SyncEndpoints {

// The cursor goes out with everything but ASCII letters and digits escaped.
SyncPull pull(const PennoakClient& client, const std::optional<std::string>& since);
SyncPushResult push(const PennoakClient& client, const SyncPush& body);

// The service client as the sync engine's transport; it holds its own copy of the client.
class Transport : public SyncTransport {
public:
    explicit Transport(PennoakClient client) : client_(std::move(client)) {}
    SyncPull pull(const std::optional<std::string>& since) const override { return SyncEndpoints::pull(client_, since); }
    SyncPushResult push(const SyncPush& body) const override { return SyncEndpoints::push(client_, body); }

private:
    PennoakClient client_;
};

}
