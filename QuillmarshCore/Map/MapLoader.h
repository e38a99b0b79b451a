#pragma once
// Finds a repository's map files and reads them into a `LoadedMap`: from a plain folder, from the
// working tree as git lists it, or from a git reference through one `git cat-file --batch`.
//
// Git is reached only through `MapGitRunning`, so tests can watch the calls; `LiveMapGit` runs the
// real git with a limit of 60 seconds per command. A reference that is empty or starts with "-" is
// refused before git runs. Map files are read only when they are regular files (links are not
// followed, nor folders that are links) of at most 1 MiB; anything else reads as empty text, which
// the map reports as invalid JSON. At a reference, git is asked for the blobs' sizes first
// (`git cat-file --batch-check`), and a blob over the limit is never fetched. Paths from git stay
// bytes for reading and are decoded (repaired) only for the input's list and the file names.
// Everything is synchronous and stateless.
#include "QuillmarshCore/Map/LoadedMap.h"
#include "QuillmarshCore/Map/MapCheck.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Runs git with `arguments` (without the word git) in `in`, writing `input` to its standard input
// when given; the standard output, or a throw when git cannot run or fails.
class MapGitRunning {
public:
    virtual ~MapGitRunning() = default;
    virtual std::string run(const std::vector<std::string>& arguments, const std::filesystem::path& in,
                            const std::optional<std::string>& input) const = 0;
};

class LiveMapGit : public MapGitRunning {
public:
    std::string run(const std::vector<std::string>& arguments, const std::filesystem::path& in,
                    const std::optional<std::string>& input) const override;
};

struct MapLoad {
    LoadedMap map;  // built from `input`
    MapCheck::Input input;
    std::filesystem::path root;  // the repository's top folder
    std::optional<std::string> ref;  // as the caller gave it; absent for the working tree

    // The map check of exactly the texts this load was built from.
    MapCheck::Result check() const { return MapCheck::run(input); }
    // The load as another repository's map for the check across repositories.
    MapCheck::OtherMap asOther() const;
    bool operator==(const MapLoad&) const = default;
};

namespace MapLoader {

class Failure : public std::runtime_error {
public:
    enum class Kind { notARepository, unknownRef, git };
    Failure(Kind kind, std::string text);
    static Failure notARepository(const std::string& path) { return {Kind::notARepository, path}; }
    static Failure unknownRef(const std::string& ref) { return {Kind::unknownRef, ref}; }
    static Failure git(const std::string& message) { return {Kind::git, message}; }

    Kind kind;
    std::string text;  // the path, the reference or git's message
    std::string errorDescription() const { return what(); }
    bool operator==(const Failure& other) const { return kind == other.kind && text == other.text; }
};

// Map files larger than this read as empty text.
inline constexpr std::uint64_t largestFile = 1024 * 1024;

// A plain folder holding map.json, nodes/ and flows/. Never fails.
LoadedMap load(const std::filesystem::path& mapFolder);
// The working tree of the repository that holds `workingTree`. Throws Failure.
MapLoad loadWorkingTree(const std::filesystem::path& workingTree, const MapGitRunning& git);
// The map as committed at `ref`. Throws Failure.
MapLoad loadAt(const std::filesystem::path& repository, const std::string& ref, const MapGitRunning& git);
// The working tree's map, or the map at `base` when the working tree has none (then `shownAt` is
// `base`). Throws only what the working-tree load throws.
std::pair<MapLoad, std::optional<std::string>> loadWorkingTreeOrBase(const std::filesystem::path& workingTreeOrBase,
                                                                     const std::optional<std::string>& base,
                                                                     const MapGitRunning& git);
// The top folder of the repository that holds `folder`. Throws Failure.
std::filesystem::path toplevel(const std::filesystem::path& folder, const MapGitRunning& git);

// The contents of `git cat-file --batch` output for `count` objects; a missing object is empty.
// Throws Failure::git on output that ends early or a header it cannot read.
std::vector<std::string> parseBatch(std::string_view output, std::size_t count);
// The sizes in `git cat-file --batch-check` output for `count` objects; a missing object has none.
// Throws Failure::git on output that ends early or a line it cannot read.
std::vector<std::optional<std::uint64_t>> parseBatchCheck(std::string_view output, std::size_t count);

}
