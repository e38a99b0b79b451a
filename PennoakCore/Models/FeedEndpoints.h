#pragma once
// The feed calls: a page of the person's feed, from the start or continued after a cursor, and
// the most recent events. Each is one `send` with the token.
#include "PennoakCore/Client/PennoakClient.h"
#include "PennoakCore/Models/Feed.h"

#include <cstdint>
#include <optional>
#include <string>

namespace FeedEndpoints {

// A cursor that cannot be encoded is left off, and the first page comes back.
Pennoak::FeedPage feed(const PennoakClient& client, const std::optional<std::string>& after = std::nullopt);
Pennoak::FeedPage recentFeed(const PennoakClient& client, std::int64_t count);

}
