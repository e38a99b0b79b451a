#pragma once
// The changed files of a worktree's branch against its base, as values: one `CodeChange` per file
// and the `CodeChangeList` that keeps them in review order. `CodeChanges::read` asks git for the
// list: committed, staged and unstaged changes against the merge base with the base, and the
// untracked files, each with its line counts and status. It blocks while git runs; the rest is pure.
#include "Platform/EnumWords.h"
#include "QuillmarshCore/Code/CodeReviewOrder.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct DiffSummary;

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
    // The last component of the path, and the path without it ("" for a file at the top).
    std::string name() const;
    std::string folder() const;

    // "Modified", "Added", "Deleted", "Renamed".
    static std::string_view title(Status status);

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

    // The files of one review group, in list order.
    struct Section {
        CodeReviewGroup group = CodeReviewGroup::source;
        std::vector<CodeChange> files;
        CodeReviewGroup id() const { return group; }
        bool operator==(const Section&) const = default;
    };
    // One section per group that has files, groups in review order.
    std::vector<Section> sections() const;
    // Lines added and removed over all files, an absent count taken as 0.
    std::int64_t added() const;
    std::int64_t removed() const;
    // The first file with exactly this path.
    std::optional<CodeChange> file(std::string_view path) const;
    // The first file that is not generated; the first file when all are; nothing when empty.
    std::optional<CodeChange> firstToReview() const;
    // Whether a summary taken later for the same base shows changes this list lacks: another set of
    // paths (a rename may show under its old path as well) or other counts for a tracked file
    // that is not a rename. No summary, or one of another base, is never stale.
    bool isStale(const std::optional<DiffSummary>& summary) const;

    bool operator==(const CodeChangeList&) const = default;
};

namespace CodeChanges {

// The largest file, in bytes (1 MiB), that the change viewer reads and whose lines are counted.
inline constexpr std::int64_t sizeLimit = 1'048'576;

// What `read` found.
struct Outcome {
    struct NotRepository {
        bool operator==(const NotRepository&) const = default;
    };
    struct NoBranch {
        bool operator==(const NoBranch&) const = default;
    };
    std::variant<CodeChangeList, NotRepository, NoBranch> value;

    static Outcome changes(CodeChangeList list) { return {std::move(list)}; }
    static Outcome notRepository() { return {NotRepository{}}; }
    static Outcome noBranch() { return {NoBranch{}}; }
    // The list, when there is one.
    const CodeChangeList* list() const { return std::get_if<CodeChangeList>(&value); }

    bool operator==(const Outcome&) const = default;
};

// The branch's changes in the worktree whose top folder is `folder`, against `base` (the default
// base when absent or unusable). A folder outside git is `notRepository` and a detached HEAD
// `noBranch`; every other git failure is thrown as the runner reports it.
Outcome read(const std::filesystem::path& folder, const std::optional<std::string>& base = std::nullopt);

// One record of a name-status diff.
struct NameStatus {
    CodeChange::Status status = CodeChange::Status::modified;
    std::optional<std::string> oldPath;  // only for a rename
    bool operator==(const NameStatus&) const = default;
};
// The records of `git diff --name-status -z`, by path (the new path of a rename; a copy counts as
// added). A later record for a path replaces an earlier one. Never fails: reading stops at the
// end or at a record cut short, keeping what came before.
std::map<std::string, NameStatus> parseNameStatus(std::string_view text);

// An untracked file's lines: nothing for a file that cannot be read, is no regular file or is
// larger than `sizeLimit`; nothing and `binary` for a NUL byte in its first 8,000 bytes.
struct LineCount {
    std::optional<std::int64_t> lines;
    bool binary = false;
    bool operator==(const LineCount&) const = default;
};
LineCount countLines(const std::filesystem::path& file);

}
