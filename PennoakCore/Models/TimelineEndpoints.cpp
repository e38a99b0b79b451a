/*
 * Builds the board-scoped paths for the timeline calls and hands each one to `send`, which decodes
 * the answer into the timeline models.
 */
#include "PennoakCore/Models/TimelineEndpoints.h"

#include "PennoakCore/Client/PennoakClientSend.h"

#include <string>

namespace TimelineEndpoints {

namespace {

std::string boardPath(std::string_view board) { return "api/desktop/boards/" + PennoakClient::pathSegment(board); }

}

Pennoak::Timeline timeline(const PennoakClient& client, std::string_view board, std::optional<std::int64_t> days) {
    std::string path = boardPath(board) + "/timeline";
    // With days 30 the path ends "/timeline?days=30"; a negative number is sent as written.
    if (days) path += "?days=" + std::to_string(*days);
    return client.send<Pennoak::Timeline>("GET", path);
}

std::vector<std::int64_t> setDependencies(const PennoakClient& client, std::string_view board, std::int64_t item,
                                          const std::vector<std::int64_t>& blockedBy) {
    // The list the reply carries is returned, not the one sent; item 7 goes to
    // ".../items/7/dependencies".
    auto body = Pennoak::Dependencies{blockedBy}.toJson();
    return client
        .send<Pennoak::Dependencies>("PUT", boardPath(board) + "/items/" + std::to_string(item) + "/dependencies", body)
        .blockedBy;
}

}
