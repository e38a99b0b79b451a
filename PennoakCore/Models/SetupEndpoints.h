#pragma once
// The set-up calls: minting the keys agents and cloud environments use to reach the service's MCP
// endpoint, creating, renaming and deleting boards, and linking a repository to a board. Each is
// one request with the token, a JSON body, Accept "application/json" and 20 seconds. A refused
// call throws `Pennoak::SetupError`; a 401 throws `APIError::unauthorized`, and an answer that does
// not decode `APIError::server`. Board slugs go into the path as one segment, Unicode letters kept;
// "", "." and ".." are refused with `invalid` before anything is sent.
#include "PennoakCore/Models/PennoakAPI+Setup.h"
#include "PennoakCore/Client/PennoakClient.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace SetupEndpoints {

// A cloud environment's key without a board is refused with `invalid` before anything is sent.
Pennoak::MintedKey createKey(const PennoakClient& client, std::string_view org, const Pennoak::KeyUse& use,
                             const std::optional<std::string>& label = std::nullopt);
Pennoak::CreatedBoard createBoard(const PennoakClient& client, std::string_view org, std::string_view name,
                                  const std::optional<std::vector<std::string>>& labels = std::nullopt);
Pennoak::ProjectRef renameBoard(const PennoakClient& client, std::string_view board, std::string_view name);
void deleteBoard(const PennoakClient& client, std::string_view board, std::string_view confirm);  // any 2xx body
Pennoak::RepoLink linkRepo(const PennoakClient& client, std::string_view board, std::string_view repo);

// The refusal for a refused set-up call's status and answer body.
Pennoak::SetupError refusal(int status, std::string_view body);

}
