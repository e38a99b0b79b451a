#pragma once
// The message calls: the person's messages, sending one to a board, the person or someone on the
// board, and acknowledging one, with a reply or without. Each is one `send` with the token; a
// message id goes into the path as one segment, and "", "." and ".." are refused with `invalid`
// before anything is sent.
#include "PennoakCore/Client/PennoakClient.h"
#include "PennoakCore/Models/Messages.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace MessageEndpoints {

Pennoak::Messages messages(const PennoakClient& client);
Pennoak::Message sendMessage(const PennoakClient& client, std::string_view board, const Pennoak::Recipient& to,
                             std::string_view body, std::optional<std::int64_t> item = std::nullopt);
Pennoak::Message ackMessage(const PennoakClient& client, std::string_view id,
                            const std::optional<std::string>& reply = std::nullopt);

}
