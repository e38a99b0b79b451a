#pragma once
// The map nodes a branch's changed files touch: finds the repository's map folder, has the caller
// load it, puts each changed path into the form the map's patterns match (relative to the root)
// and keys the answer back by the paths as the change list shows them. Only `mapFolder` and
// `prefix` look at the disk; nothing here throws.
#include "QuillmarshCore/Code/CodeChanges.h"
#include "QuillmarshCore/Map/MapFacts.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace CodeMapTouches {

// The root's ".pennoak/map" when it is a folder (a link to one counts), else none.
std::optional<std::filesystem::path> mapFolder(const std::filesystem::path& root);

// The two folders `prefix` relates, each its own type so that they cannot trade places in a call:
// the folder paths are relative to, and the root the map's patterns are relative to.
struct Folder {
    explicit Folder(std::filesystem::path path) : path(std::move(path)) {}
    std::filesystem::path path;
};
struct Root {
    explicit Root(std::filesystem::path path) : path(std::move(path)) {}
    std::filesystem::path path;
};

// What turns a path relative to `of` into one relative to `in`, both with their links resolved:
// "web/" for the folder web of the root; empty for the root itself and for a folder outside it.
std::string prefix(const Folder& of, const Root& in);

// The touches of the listed files: an untracked path is read behind `prefix`, a tracked one as it
// is, and `claims` are keyed by the paths as listed. Should two changes come back to one listed
// path, the later change's claims count.
MapTouches touches(const CodeChangeList& list, const LoadedMap& map, const std::string& prefix);

// The touches for a change list whose untracked paths are relative to `directory`, or none when
// the repository has no map folder (then `load` is not called) or its map has neither a manifest
// nor nodes.
std::optional<MapTouches> read(const CodeChangeList& list, const std::filesystem::path& directory,
                               const std::function<LoadedMap(const std::filesystem::path& mapFolder)>& load);

}
