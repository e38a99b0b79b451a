#pragma once
// What a working tree has changed against its base branch: a per-file summary with line counts,
// untracked files included, and the patch of one file. The comparison is made against the merge
// base of HEAD and the base, so work merged into the base since the branch began does not show,
// and it includes changes not committed yet.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct DiffSummary {
    struct File {
        std::string path;                   // as git prints it, unquoted
        std::optional<std::int64_t> added;  // absent for binary and untracked files
        std::optional<std::int64_t> removed;
        bool untracked = false;
        const std::string& id() const { return path; }
        bool operator==(const File&) const = default;
    };
    std::string base;         // the base name compared against (origin/main, HEAD), not the merge-base commit
    std::vector<File> files;  // tracked and untracked together, sorted by path
    std::int64_t added() const;
    std::int64_t removed() const;
    bool operator==(const DiffSummary&) const = default;
};

namespace GitDiff {

// `requested` when it names a commit (and is not empty and does not begin with "-"), else the
// repository's default base. Never fails.
std::string baseRef(const std::optional<std::string>& requested, const std::filesystem::path& in);

// Throws the git runner's failures.
DiffSummary summary(const std::filesystem::path& in, const std::optional<std::string>& base = std::nullopt);

// The unified diff of `path` against the merge base; throws the git runner's failures.
std::string patch(const std::string& path, const std::filesystem::path& in,
                  const std::optional<std::string>& base = std::nullopt);

// The records of `git diff --numstat -z`. Never fails: what it cannot read is dropped.
std::vector<DiffSummary::File> parseNumstat(std::string_view text);

}
