#include "QuillmarshCore/Code/CodeMapTouches.h"

#include "QuillmarshCore/Git/Paths.h"

#include <map>
#include <system_error>

namespace CodeMapTouches {

std::optional<std::filesystem::path> mapFolder(const std::filesystem::path& root) {
    auto folder = root / ".pennoak" / "map";
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return std::nullopt;
    return folder;
}

std::string prefix(const std::filesystem::path& folder, const std::filesystem::path& root) {
    auto folderText = Paths::canonical(folder).string();
    auto rootText = Paths::canonical(root).string();
    if (folderText == rootText) return "";
    if (!rootText.ends_with('/')) rootText += '/';
    if (!folderText.starts_with(rootText)) return "";
    auto rest = folderText.substr(rootText.size());
    return rest.empty() ? "" : rest + "/";
}

MapTouches touches(const CodeChangeList& list, const LoadedMap& map, const std::string& prefix) {
    std::map<std::string, std::string> listedAs;  // map path to the path as listed
    for (const auto& change : list.files)
        listedAs.insert_or_assign(change.untracked ? prefix + change.path : change.path, change.path);
    std::vector<std::string> paths;
    paths.reserve(listedAs.size());
    for (const auto& [mapPath, listed] : listedAs) paths.push_back(mapPath);
    auto found = MapFacts::touches(paths, map);
    MapTouches result{std::move(found.nodes), {}};
    for (auto& [mapPath, ids] : found.claims)
        if (auto listed = listedAs.find(mapPath); listed != listedAs.end())
            result.claims.insert_or_assign(listed->second, std::move(ids));
    return result;
}

std::optional<MapTouches> read(const CodeChangeList& list, const std::filesystem::path& directory,
                               const std::function<LoadedMap(const std::filesystem::path&)>& load) {
    auto folder = mapFolder(list.root);
    if (!folder) return std::nullopt;
    auto map = load(*folder);
    if (!map.manifest && map.nodes.empty()) return std::nullopt;
    return touches(list, map, prefix(directory, list.root));
}

}
