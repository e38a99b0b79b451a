#pragma once
// The service interface of linking repositories to boards. Its calls block and are made off the
// main executor; `ServiceClient` answers it.
#include "PennoakCore/Models/PennoakAPI+Setup.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class RepoLinkAPI {
public:
    virtual ~RepoLinkAPI() = default;
    // The GitHub slugs linked to the board; none when the service does not say.
    virtual std::optional<std::vector<std::string>> repos(std::string_view board) const = 0;
    virtual Pennoak::RepoLink linkRepo(std::string_view board, std::string_view repo) const = 0;
};
