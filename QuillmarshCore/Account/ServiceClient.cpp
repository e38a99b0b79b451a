#include "QuillmarshCore/Account/ServiceClient.h"

#include "PennoakCore/Client/SetupEndpoints.h"
#include "PennoakCore/Models/BoardEndpoints.h"

Pennoak::MintedKey ServiceClient::createKey(std::string_view org, const Pennoak::KeyUse& use,
                                            const std::optional<std::string>& label) const {
    return SetupEndpoints::createKey(client_, org, use, label);
}

Pennoak::CreatedBoard ServiceClient::createBoard(std::string_view org, std::string_view name,
                                                 const std::optional<std::vector<std::string>>& labels) const {
    return SetupEndpoints::createBoard(client_, org, name, labels);
}

Pennoak::ProjectRef ServiceClient::renameBoard(std::string_view board, std::string_view name) const {
    return SetupEndpoints::renameBoard(client_, board, name);
}

void ServiceClient::deleteBoard(std::string_view board, std::string_view confirm) const {
    SetupEndpoints::deleteBoard(client_, board, confirm);
}

std::optional<std::vector<std::string>> ServiceClient::repos(std::string_view board) const {
    return BoardEndpoints::board(client_, board).repos;
}

Pennoak::RepoLink ServiceClient::linkRepo(std::string_view board, std::string_view repo) const {
    return SetupEndpoints::linkRepo(client_, board, repo);
}
