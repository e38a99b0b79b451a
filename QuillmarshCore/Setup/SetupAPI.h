#pragma once
// The narrow service interfaces of the set-up code: the first-setup calls (`SetupAPI`), the board
// rename and delete calls (`BoardChangeAPI`), and the store in which minted keys are kept
// (`SetupKeyStore`). Their calls block and are made off the main executor; `ServiceClient`
// answers the first two, and the account hands its vault out as the third when it is one.
#include "PennoakCore/Models/PennoakAPI+Setup.h"
#include "QuillmarshCore/Setup/SetupKeyStore.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class SetupAPI {
public:
    virtual ~SetupAPI() = default;
    virtual Pennoak::MintedKey createKey(std::string_view org, const Pennoak::KeyUse& use,
                                         const std::optional<std::string>& label) const = 0;
    virtual Pennoak::CreatedBoard createBoard(std::string_view org, std::string_view name,
                                              const std::optional<std::vector<std::string>>& labels) const = 0;
};

class BoardChangeAPI {
public:
    virtual ~BoardChangeAPI() = default;
    virtual Pennoak::ProjectRef renameBoard(std::string_view board, std::string_view name) const = 0;
    virtual void deleteBoard(std::string_view board, std::string_view confirm) const = 0;
};
