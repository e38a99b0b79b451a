#pragma once
// Settings about the repositories on this machine: the folder of each board's repository and
// where worktrees go, for every board or for one board.
#include <map>
#include <optional>
#include <string>

struct RepoMap {
    std::map<std::string, std::string> paths;          // board slug to the folder of its repository
    std::optional<std::string> worktreeRoot;           // the root that serves every board without its own
    std::map<std::string, std::string> worktreeRoots;  // board slug to a root kept for that board
    bool operator==(const RepoMap&) const = default;
};
