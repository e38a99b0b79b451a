#pragma once
// One project of the workbench: what its worktrees and board are.
#include <optional>
#include <string>

struct TarnProject {
    std::optional<std::string> worktreeRoot;  // the project's own worktree root
    bool usesDefaultWorktreeRoot = false;     // the person chose the default place
    std::optional<std::string> boardSlug;     // the board the project is linked to
    bool operator==(const TarnProject&) const = default;
};
