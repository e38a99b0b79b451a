#pragma once
// What git calls the worktrees of a repository: the records of its worktree listing, and the
// branch name made from a log, fitted so git and the file system take it. Pure; the worktree code
// and the choice of a log's branch both build on it.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Worktrees {

// The longest name of one file or folder.
inline constexpr std::size_t longestFileName = 255;

// One record of `git worktree list --porcelain -z`.
struct Entry {
    std::filesystem::path path;         // the worktree's folder, as git prints it
    std::optional<std::string> head;    // the checked-out commit
    std::optional<std::string> branch;  // short name; absent for a detached head
    bool isMain = false;                // the first record: the main checkout
    bool isBare = false;
    bool isLocked = false;
    bool isPrunable = false;  // its folder is gone
    bool operator==(const Entry&) const = default;
};

// The records of the NUL-separated porcelain listing, in order. Never fails: unknown keys, and
// keys before the first "worktree", are passed over.
std::vector<Entry> parseList(std::string_view listing);

// The words of `ref`, then the first `maxWords` words of `title`, joined with "-"; "work" when
// there are none. Words are lower-cased runs of Unicode letters, marks and digits. The name is
// `fitted`.
std::string branchName(std::string_view ref, std::string_view title, int maxWords);

// A branch name made from a log, cut at its end so git can make it and its worktree folder's name
// fits a file name: its last piece leaves room for git's "<piece>.lock" within 255 bytes, and the
// whole stays within 255 bytes. The cut falls between characters and takes a "-" left at the end
// with it; a name that fits is returned as it is.
std::string fitted(std::string_view branch);

}
