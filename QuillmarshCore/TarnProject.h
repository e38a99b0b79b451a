#pragma once
// One project of the workbench: what its worktrees and board are, and which sign-ins it uses.
#include <map>
#include <optional>
#include <string>

struct TarnProject {
    std::optional<std::string> worktreeRoot;  // the project's own worktree root
    bool usesDefaultWorktreeRoot = false;     // the person chose the default place
    std::optional<std::string> boardSlug;     // the board the project is linked to
    // Per agent tool ("claude", "codex", "gemini"), the absolute folder of the sign-in the
    // project's local terminals start in; a tool without an entry uses its default sign-in.
    std::map<std::string, std::string> localAccounts;
    bool operator==(const TarnProject&) const = default;
};
