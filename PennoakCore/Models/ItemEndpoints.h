#pragma once
// The calls on logs: one log's detail, the patch that changes it, filing a log on a board or on
// the person's own list, and a log's notes and tasks. Each is one `send` with the token; board
// slugs and task ids go into the path as single segments, and "", "." and ".." are refused with
// `invalid` before anything is sent.
#include "PennoakCore/Client/PennoakClient.h"
#include "PennoakCore/Models/Item.h"
#include "PennoakCore/Models/ItemDetail.h"
#include "PennoakCore/Models/ItemPatch.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ItemEndpoints {

Pennoak::ItemDetail item(const PennoakClient& client, std::string_view board, std::int64_t number);
Pennoak::Item update(const PennoakClient& client, std::string_view board, std::int64_t number,
                     const Pennoak::ItemPatch& patch);
// A catch-all `status` is left out of the body, as an absent one is.
Pennoak::Item create(const PennoakClient& client, std::string_view board, std::string_view title,
                     const std::optional<std::string>& description = std::nullopt,
                     const std::optional<Pennoak::Status>& status = std::nullopt,
                     std::optional<std::int64_t> epic = std::nullopt);
Pennoak::Item personalLog(const PennoakClient& client, std::string_view title,
                          const std::optional<std::string>& description = std::nullopt);
Pennoak::Note addNote(const PennoakClient& client, std::string_view board, std::int64_t number, std::string_view body);
Pennoak::Task addTask(const PennoakClient& client, std::string_view board, std::int64_t number, std::string_view title);
Pennoak::Task updateTask(const PennoakClient& client, std::string_view board, std::int64_t number,
                         std::string_view taskId, std::optional<bool> done = std::nullopt,
                         const std::optional<std::string>& title = std::nullopt);

}
