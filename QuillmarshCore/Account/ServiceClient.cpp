#include "QuillmarshCore/Account/ServiceClient.h"

#include "PennoakCore/Models/Boards.h"

Pennoak::MintedKey ServiceClient::createKey(std::string_view org, const Pennoak::KeyUse& use,
                                            const std::optional<std::string>& label) const {
    return client_.createKey(org, use, label);
}

Pennoak::CreatedBoard ServiceClient::createBoard(std::string_view org, std::string_view name,
                                                 const std::optional<std::vector<std::string>>& labels) const {
    return client_.createBoard(org, name, labels);
}

Pennoak::ProjectRef ServiceClient::renameBoard(std::string_view board, std::string_view name) const {
    return client_.renameBoard(board, name);
}

void ServiceClient::deleteBoard(std::string_view board, std::string_view confirm) const {
    client_.deleteBoard(board, confirm);
}

std::optional<std::vector<std::string>> ServiceClient::repos(std::string_view board) const {
    return client_.board(board).repos;
}

Pennoak::RepoLink ServiceClient::linkRepo(std::string_view board, std::string_view repo) const {
    return client_.linkRepo(board, repo);
}
