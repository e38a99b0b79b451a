#pragma once
// The board call: one board with its columns, members and labels. One `send` with the token; the
// slug goes into the path as one segment, and "", "." and ".." are refused with `invalid` before
// anything is sent. Creating, renaming and deleting boards are set-up calls (SetupEndpoints.h).
#include "PennoakCore/Client/PennoakClient.h"
#include "PennoakCore/Models/Boards.h"

#include <string_view>

namespace BoardEndpoints {

Pennoak::Board board(const PennoakClient& client, std::string_view board);

}
