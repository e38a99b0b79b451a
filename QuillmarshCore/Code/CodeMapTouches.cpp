/*
 * Connects a change list to the repository's map. `read` finds the map folder under the list's
 * root, has the caller's loader read it, and works out the prefix that makes untracked paths,
 * which are relative to the working directory, root-relative. `touches` then asks MapFacts once
 * with de-duplicated root-relative paths and keys the claims it gets back by the paths as the list
 * shows them.
 */
#include "QuillmarshCore/Code/CodeMapTouches.h"

#include "QuillmarshCore/Git/Paths.h"

#include <map>
#include <system_error>
#include <utility>
#include <vector>

namespace CodeMapTouches {

std::optional<std::filesystem::path> mapFolder(const std::filesystem::path& root) {
    auto folder = root / ".pennoak" / "map";
    // Any filesystem error, such as a missing or unreadable folder, is swallowed and reads as "not
    // a directory".
    std::error_code ignored;
    if (!std::filesystem::is_directory(folder, ignored)) return std::nullopt;
    return folder;
}

std::string prefix(const Folder& of, const Root& in) {
    auto folder = Paths::canonical(of.path).string();
    auto root = Paths::canonical(in.path).string();
    if (folder == root) return "";
    // The trailing "/" stops a sibling such as "/repo-old" from passing as inside "/repo". With
    // root "/r" and folder "/r/web", rest is "web" and the prefix is "web/".
    if (!root.ends_with('/')) root += '/';
    if (!folder.starts_with(root)) return "";
    auto rest = folder.substr(root.size());
    return rest.empty() ? "" : rest + "/";
}

MapTouches touches(const CodeChangeList& list, const LoadedMap& map, const std::string& prefix) {
    std::map<std::string, std::string> listedByMapPath;
    std::vector<std::string> mapPaths;  // in the order first recorded
    for (const auto& change : list.files) {
        auto mapPath = change.untracked ? prefix + change.path : change.path;
        // A later change with the same map path overwrites the listed path. `added` is then false,
        // so mapPaths keeps only the first position.
        auto [at, added] = listedByMapPath.insert_or_assign(mapPath, change.path);
        if (added) mapPaths.push_back(mapPath);
    }
    auto answer = MapFacts::touches(mapPaths, map);
    MapTouches result{std::move(answer.nodes), {}};
    // Walking mapPaths in recorded order decides ties. Untracked "a" (read as "web/a") and tracked
    // "a" are two map paths for the one listed path "a", and whichever was recorded later
    // overwrites the other.
    for (const auto& mapPath : mapPaths)
        if (auto claimed = answer.claims.find(mapPath); claimed != answer.claims.end())
            result.claims.insert_or_assign(listedByMapPath.at(mapPath), claimed->second);
    return result;
}

std::optional<MapTouches> read(const CodeChangeList& list, const std::filesystem::path& directory,
                               const std::function<LoadedMap(const std::filesystem::path& mapFolder)>& load) {
    auto folder = mapFolder(list.root);
    if (!folder) return std::nullopt;
    auto map = load(*folder);
    // A map with a manifest but no nodes, or nodes but no manifest, still gives an answer.
    if (!map.manifest && map.nodes.empty()) return std::nullopt;
    return touches(list, map, prefix(Folder(directory), Root(list.root)));
}

}
