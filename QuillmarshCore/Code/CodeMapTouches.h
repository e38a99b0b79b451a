#pragma once
// Which nodes of the repository's architecture map a branch's changed files touch: per node, how
// many files and its highest risk; per file, the nodes that claim it. The map is loaded by the
// caller's function, and only when ".pennoak/map" is a folder. The map's patterns are matched
// against paths relative to the repository's root, so an untracked path (relative to the folder
// the list was read in) is given that folder's prefix first. Nothing here throws.
#include "QuillmarshCore/Code/CodeChanges.h"
#include "QuillmarshCore/Map/MapFacts.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace CodeMapTouches {

// "<root>/.pennoak/map" when a folder stands there.
std::optional<std::filesystem::path> mapFolder(const std::filesystem::path& root);

// What turns a path relative to `folder` into one relative to `root`, links resolved in both: ""
// for the root itself or a folder outside it, else "web/" for <root>/web.
std::string prefix(const std::filesystem::path& folder, const std::filesystem::path& root);

// The touches of the list's files; claims are keyed by the paths as listed.
MapTouches touches(const CodeChangeList& list, const LoadedMap& map, const std::string& prefix);

// Nothing when the repository has no map folder (`load` is not called) or its map has neither a
// manifest nor nodes.
std::optional<MapTouches> read(const CodeChangeList& list, const std::filesystem::path& directory,
                               const std::function<LoadedMap(const std::filesystem::path&)>& load);

}
