/*
 * Fetches one board with a GET, its slug sent as one checked path segment.
 */
#include "PennoakCore/Models/BoardEndpoints.h"

#include <string>

namespace BoardEndpoints {

Pennoak::Board board(const PennoakClient& client, std::string_view board) {
    return client.send<Pennoak::Board>("GET", "api/desktop/boards/" + PennoakClient::segment(board, "board", false));
}

}
