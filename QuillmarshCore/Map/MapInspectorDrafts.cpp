#include "QuillmarshCore/Map/MapInspectorDrafts.h"

#include "Platform/Text.h"

namespace {

std::string ticked(const std::string& text) { return "`" + text + "`"; }

std::string cut(const std::string& title) {
    if (Text::characterCount(title) <= MapDraftLog::titleLimit) return title;
    return Text::firstCharacters(title, MapDraftLog::titleLimit - 1) + "\u2026";
}

// The manifest's repository, else the map's title.
std::string repoLabel(int map, const MapSystem& system) {
    if (map >= 0 && std::size_t(map) < system.maps.size()) {
        const auto& manifest = system.maps[std::size_t(map)].manifest;
        if (manifest && manifest->repo) return *manifest->repo;
    }
    return system.title(map);
}

}

std::vector<MapDraftLog> MapDraftLog::drafts(const std::vector<MapRiskItem>& items, const MapSystem& system) {
    std::vector<MapDraftLog> drafts;
    drafts.reserve(items.size());
    for (const auto& item : items) {
        const MapNode* node = system.node(item.node);
        const std::string& name = node ? node->title : item.node.id;
        std::string word(rawValue(item.level));
        std::string heading = Text::withFirstUpper(word);
        std::string paths;
        if (node)
            for (const auto& path : node->paths) paths += (paths.empty() ? "" : ", ") + ticked(path);
        std::vector<std::string> lines{
            "From the architecture map; not verified yet. Check it in the code before working on it.",
            "",
            heading + " risk on " + ticked(item.node.id) + " (" + name + "), " + repoLabel(item.node.map, system) + ":",
            "",
            "> " + item.note,
            "",
            "- Map node: " + ticked(item.node.id),
            "- Risk id: " + (item.riskID ? ticked(*item.riskID) : std::string("none")),
            "- Level: " + word,
            "- Contract: " + std::string(item.contract ? "yes" : "no"),
            "- Paths: " + (paths.empty() ? std::string("none claimed") : paths),
        };
        drafts.push_back({item.id, cut(name + ": " + item.note), Text::joined(lines, "\n")});
    }
    return drafts;
}
