#pragma once
// The board timeline calls: the whole timeline of a board in one read, and the replacement of
// one item's blockers. One `send` each with the token; the board goes into the path as one
// segment, and "", "." and ".." are refused with `invalid` before anything is sent.
#include "PennoakCore/Client/PennoakClient.h"
#include "PennoakCore/Models/Timeline.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace TimelineEndpoints {

// `days` goes into the query as given; without it there is no query.
Pennoak::Timeline timeline(const PennoakClient& client, std::string_view board,
                           std::optional<std::int64_t> days = std::nullopt);
// Sends the complete new list as given (neither sorted nor checked for cycles: see
// `TimelineGraph::wouldCycle`); returns the list the service now holds.
std::vector<std::int64_t> setDependencies(const PennoakClient& client, std::string_view board, std::int64_t item,
                                          const std::vector<std::int64_t>& blockedBy);

}
