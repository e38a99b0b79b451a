#pragma once
// The Code tab's file list: every file git tracks in the opened folder plus the untracked files it
// does not ignore, from one git query (not a walk of the disk), and the translation between those
// paths, which are relative to the opened folder, and the entries of a change list, which are
// relative to the repository's top folder. Blocks the caller while git runs.
#include "QuillmarshCore/Code/CodeChanges.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct CodeFileIndex {
    std::filesystem::path root;      // the repository's top folder, as git reports it
    std::string prefix;              // the opened folder relative to `root`: "" or ending in "/"
    std::vector<std::string> paths;  // relative to the opened folder, unique, in code-point order

    CodeFileIndex() = default;
    // Removes duplicate paths and sorts the rest.
    CodeFileIndex(std::filesystem::path root, std::string prefix, std::vector<std::string> paths);

    // The change of listed path `path`: the tracked change at `prefix` + `path`, else an
    // untracked change at `path` itself.
    std::optional<CodeChange> change(std::string_view path, const std::optional<CodeChangeList>& list) const;
    // Every change that has a listed path, keyed by it; a later entry wins over an earlier one.
    std::map<std::string, CodeChange> changes(const std::optional<CodeChangeList>& list) const;
    // The listed path of `change`; none for a tracked change outside the opened folder.
    std::optional<std::string> path(const CodeChange& change) const;

    bool operator==(const CodeFileIndex&) const = default;
};

namespace CodeFiles {

struct NotRepository {
    bool operator==(const NotRepository&) const = default;
};
// The folder's file list, or `NotRepository` when git does not see a working tree there.
using Outcome = std::variant<CodeFileIndex, NotRepository>;

// Sweeps the leftovers of killed saves among the listed files first (`CodeFileWrite::sweep`), and
// lists none of those it removed. Throws the `Git::Failure` of the top-folder or the listing command
// (a bare repository, the inside of the git folder, a listing past 60 seconds).
Outcome read(const std::filesystem::path& in);

// The paths of NUL-separated listing bytes; empty pieces dropped, ill-formed UTF-8 repaired.
std::vector<std::string> parse(std::string_view bytes);

}
