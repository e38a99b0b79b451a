/*
 * Builds one draft per risk. Each looks up the risk's node and map in the system and composes a
 * fixed Markdown body: a caution line, a heading sentence, the note as a quote, and a bullet list
 * of facts. The title is cut to the character limit. A failed lookup falls back to the node id,
 * "none claimed", or the system's own map title.
 */
#include "QuillmarshCore/Map/MapInspectorDrafts.h"

#include "Platform/EnumWords.h"
#include "Platform/Text.h"

namespace {

std::string ticked(const std::string& text) { return "`" + text + "`"; }

// Keeps one character fewer than the limit so the appended "…" brings the total to exactly
// `titleLimit`. A 130-character title becomes 119 characters plus the ellipsis.
std::string cutTitle(const std::string& title) {
    if (Text::characterCount(title) <= MapDraftLog::titleLimit) return title;
    return Text::firstCharacters(title, MapDraftLog::titleLimit - 1) + "…";
}

// A negative or too-large index, or a map with no repo, takes its label from `system.title`.
std::string repositoryLabel(int map, const MapSystem& system) {
    if (map >= 0 && std::size_t(map) < system.maps.size())
        if (auto repo = system.maps[std::size_t(map)].repo()) return *repo;
    return system.title(map);
}

std::string pathsLine(const MapNode* node) {
    if (!node || node->paths.empty()) return "none claimed";
    std::vector<std::string> paths;
    for (const auto& path : node->paths) paths.push_back(ticked(path));
    return Text::joined(paths, ", ");
}

MapDraftLog draft(const MapRiskItem& risk, const MapSystem& system) {
    const MapNode* node = system.node(risk.node);
    const std::string& name = node ? node->title : risk.node.id;
    // The level's raw word is used as written in the bullet list and capitalised to start the
    // heading.
    std::string level(rawValue(risk.level));
    std::vector<std::string> lines{
        "From the architecture map; not verified yet. Check it in the code before working on it.",
        "",
        Text::withFirstUpper(level) + " risk on " + ticked(risk.node.id) + " (" + name + "), " +
            repositoryLabel(risk.node.map, system) + ":",
        "",
        "> " + risk.note,
        "",
        "- Map node: " + ticked(risk.node.id),
        "- Risk id: " + (risk.riskID ? ticked(*risk.riskID) : "none"),
        "- Level: " + level,
        "- Contract: " + std::string(risk.contract ? "yes" : "no"),
        "- Paths: " + pathsLine(node),
    };
    return {risk.id, cutTitle(name + ": " + risk.note), Text::joined(lines, "\n")};
}

}

std::vector<MapDraftLog> MapDraftLog::drafts(const std::vector<MapRiskItem>& risks, const MapSystem& system) {
    std::vector<MapDraftLog> all;
    all.reserve(risks.size());
    for (const auto& risk : risks) all.push_back(draft(risk, system));
    return all;
}
