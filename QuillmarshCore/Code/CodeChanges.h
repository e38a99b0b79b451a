#pragma once
// The changed files of a worktree's branch against its base, as values: one `CodeChange` per file
// and the `CodeChangeList` that keeps them in review order.
#include "Platform/EnumWords.h"
#include "QuillmarshCore/Code/CodeReviewOrder.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct CodeChange {
    enum class Status { modified, added, deleted, renamed };

    // Relative to the repository's top folder for a tracked change (the new path of a rename),
    // relative to the opened folder for an untracked one.
    std::string path;
    std::optional<std::string> oldPath;  // only for a rename
    Status status = Status::modified;
    std::optional<std::int64_t> added;  // absent when git gives no count (binary files)
    std::optional<std::int64_t> removed;
    bool binary = false;
    bool untracked = false;

    const std::string& id() const { return path; }
    CodeReviewGroup group() const { return CodeReviewOrder::group(path); }
    // Lines added and removed, an absent count taken as 0.
    std::int64_t churn() const { return added.value_or(0) + removed.value_or(0); }

    bool operator==(const CodeChange&) const = default;
};

template <>
struct EnumWords<CodeChange::Status> {
    static constexpr std::pair<CodeChange::Status, std::string_view> cases[] = {
        {CodeChange::Status::modified, "M"},
        {CodeChange::Status::added, "A"},
        {CodeChange::Status::deleted, "D"},
        {CodeChange::Status::renamed, "R"},
    };
};

struct CodeChangeList {
    std::string branch;     // the short name of the worktree's branch
    std::string base;       // what the diff was taken against: a branch, reference or commit name
    std::string mergeBase;  // the merge base's commit id, or "HEAD" when there was none
    std::filesystem::path root;  // the repository's top folder, as git reports it
    std::vector<CodeChange> files;  // always in review order

    CodeChangeList() = default;
    // Stores `files` in review order, whatever order they come in.
    CodeChangeList(std::string branch, std::string base, std::string mergeBase, std::filesystem::path root,
                   std::vector<CodeChange> files);

    bool operator==(const CodeChangeList&) const = default;
};

namespace CodeChanges {
// The change viewer's size limit for reading a file, in bytes (1 MiB).
inline constexpr std::int64_t sizeLimit = 1'048'576;
}
