#include "PennoakCore/Time/ProjectBoards.h"

#include "Platform/Text.h"

#include <algorithm>
#include <map>

namespace ProjectBoards {

namespace {

// The covered slugs as given, in the order found.
std::vector<std::string> covered(const Project& project, const std::vector<Pennoak::ProjectRef>& boards) {
    if (project.boards) return *project.boards;
    std::vector<std::string> out;
    if (!project.pennoakOrgId) return out;
    auto org = Text::composed(*project.pennoakOrgId);
    for (const auto& board : boards)
        if (Text::composed(board.orgId) == org) out.push_back(board.slug);
    return out;
}

}

std::set<std::string> effective(const Project& project, const std::vector<Pennoak::ProjectRef>& boards) {
    auto slugs = covered(project, boards);
    return {slugs.begin(), slugs.end()};
}

std::vector<std::string> setting(std::string_view board, bool on, const Project& project,
                                 const std::vector<Pennoak::ProjectRef>& boards) {
    std::map<std::string, std::string> chosen;  // composed slug to the slug as first given
    for (auto& slug : covered(project, boards)) chosen.try_emplace(Text::composed(slug), std::move(slug));
    auto key = Text::composed(board);
    if (on)
        chosen.try_emplace(key, std::string(board));
    else
        chosen.erase(key);

    std::vector<std::string> out;
    for (const auto& known : boards) {
        auto found = chosen.find(Text::composed(known.slug));
        if (found == chosen.end()) continue;
        out.push_back(known.slug);
        chosen.erase(found);  // a board named twice is listed once
    }
    // What no board names, in string order: the map's order of composed bytes.
    for (auto& [composed, slug] : chosen) out.push_back(std::move(slug));
    return out;
}

}
