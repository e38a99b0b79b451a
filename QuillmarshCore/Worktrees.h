#pragma once
// Git worktrees of a repository: reading git's listing, and the branch name of a log.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Worktrees {

// One record of `git worktree list --porcelain -z`.
struct Entry {
    std::filesystem::path path;          // the worktree's folder, as git prints it
    std::optional<std::string> head;     // the checked-out commit
    std::optional<std::string> branch;   // short name; absent for a detached head
    bool isMain = false;                 // the first record: the main checkout
    bool isBare = false;
    bool isLocked = false;
    bool isPrunable = false;             // its folder is gone
    bool operator==(const Entry&) const = default;
};

// The records of the NUL-separated porcelain listing, in order. Never fails: unknown keys, and
// keys before the first "worktree", are passed over.
std::vector<Entry> parseList(std::string_view listing);

// The words of `ref`, then the first `maxWords` words of `title`, joined with "-"; "work" when
// there are none. Words are lower-cased runs of Unicode letters, marks and digits.
std::string branchName(std::string_view ref, std::string_view title, int maxWords);

}
