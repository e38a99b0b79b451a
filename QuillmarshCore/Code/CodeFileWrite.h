#pragma once
// Saving edits from the Code tab while an agent works in the same worktree. A path is resolved to
// a real file location that is never outside the worktree, inside git's folder or a symbolic link;
// a file's state on disk is told by a content hash; and a save writes only when the disk still
// holds what the caller expects, through a temporary file renamed over the target, so readers see
// the old file or the new one and never a part of either.
//
// The write is made relative to descriptors of the worktree's real folder and of each folder on
// the way down, each opened without following a link, so a folder swapped for a link after the
// path was resolved cannot send the write elsewhere. The disk is read once more just before the
// rename, so a change that lands while the temporary file is written is not overwritten; `stage`
// and `commit` are that write's two halves, for a caller with something to do between them.
// The temporary file has no name in the worktree until the commit gives it one just before the
// rename, so git never lists it; what a save killed between those two steps left (or on a file
// system without unnamed files, at any step), `sweep` removes when the Code tab opens the worktree.
// Everything blocks the caller's thread.
#include "Platform/Iso8601.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// A file's state on disk.
struct CodeDiskState {
    struct Present {
        std::string hash;                 // content hash of all the bytes
        std::optional<std::string> text;  // when small enough, not binary and valid UTF-8
        std::optional<Date> modified;
        bool operator==(const Present&) const = default;
    };
    struct Deleted {
        bool operator==(const Deleted&) const = default;
    };
    std::variant<Present, Deleted> value;

    static CodeDiskState present(std::string hash, std::optional<std::string> text, std::optional<Date> modified) {
        return {Present{std::move(hash), std::move(text), modified}};
    }
    static CodeDiskState deleted() { return {Deleted{}}; }

    bool isDeleted() const { return std::holds_alternative<Deleted>(value); }
    std::optional<std::string> hash() const;
    std::optional<std::string> text() const;
    std::optional<Date> modified() const;

    bool operator==(const CodeDiskState&) const = default;
};

namespace CodeFileWrite {

// What the caller believes is on disk.
struct Expectation {
    struct Unchanged {
        std::string hash;  // the content hash the edits started from
        bool operator==(const Unchanged&) const = default;
    };
    struct Absent {  // a new file: there must be none
        bool operator==(const Absent&) const = default;
    };
    struct Anything {  // no check: overwrite whatever is there
        bool operator==(const Anything&) const = default;
    };
    std::variant<Unchanged, Absent, Anything> value;

    static Expectation unchanged(std::string hash) { return {Unchanged{std::move(hash)}}; }
    static Expectation absent() { return {Absent{}}; }
    static Expectation anything() { return {Anything{}}; }
    // Whether `state` is what was expected.
    bool holds(const CodeDiskState& state) const;

    bool operator==(const Expectation&) const = default;
};

struct Outcome {
    enum class Kind { saved, changedOnDisk };
    Kind kind;
    CodeDiskState state;  // saved: the state now on disk; changedOnDisk: the state found, nothing written
    static Outcome saved(CodeDiskState state) { return {Kind::saved, std::move(state)}; }
    static Outcome changedOnDisk(CodeDiskState state) { return {Kind::changedOnDisk, std::move(state)}; }
    bool operator==(const Outcome&) const = default;
};

// Why a path may not be written; carries the path as the caller gave it.
class Refusal : public std::runtime_error {
public:
    enum class Kind { invalidPath, outsideWorktree, insideGit, symbolicLink, notAFile, readOnly };
    Refusal(Kind kind, std::string path);
    Kind kind;
    std::string path;
    // The same statement as what(), with "it" in place of the path.
    std::string reason() const;
    bool operator==(const Refusal& other) const { return kind == other.kind && path == other.path; }
};

// Every failure that is not a refusal: a missing worktree or folder, the disk, the write.
class Failure : public std::runtime_error {
public:
    explicit Failure(std::string message) : std::runtime_error(message), message(std::move(message)) {}
    std::string message;
    bool operator==(const Failure& other) const { return message == other.message; }
};

// The real location to write for `path`, relative to `worktree`. Throws `Refusal` or `Failure`.
std::filesystem::path resolve(const std::string& path, const std::filesystem::path& worktree);

// The state of `path` in `worktree`, resolved first; text is kept up to `limit` bytes.
CodeDiskState disk(const std::string& path, const std::filesystem::path& worktree, std::int64_t limit);
// The state of the file at `at`. Throws `Failure` when it cannot be read.
CodeDiskState disk(const std::filesystem::path& at, std::int64_t limit);

// Writes `text` to `path` in `worktree` when the disk holds what `expecting` says: checks the disk,
// stages the bytes and commits them. Throws `Refusal` or `Failure`.
Outcome save(std::string_view text, const std::string& path, const std::filesystem::path& worktree,
             const Expectation& expecting);

// New bytes written to a temporary file beside their target and not yet in its place: the last
// step of a save. Whatever lands on disk before `commit` (another writer's bytes, a folder swapped
// for a link) meets the same final check and a rename through the folder as it was resolved. The
// temporary file goes with the value unless it was committed.
class Staged {
public:
    Staged(Staged&&) noexcept;
    Staged& operator=(Staged&&) noexcept;
    ~Staged();

    // Reads the disk once more (not for `anything`) and renames the temporary file over the target
    // when it holds what `expecting` says; otherwise removes it and answers the state found.
    // Throws `Failure`.
    Outcome commit(const Expectation& expecting) &&;

private:
    struct State;
    friend Outcome save(std::string_view, const std::string&, const std::filesystem::path&, const Expectation&);
    friend Staged stage(std::string_view, const std::string&, const std::filesystem::path&);
    explicit Staged(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// Resolves `path` in `worktree`, refuses it as `save` does, and writes `text` to a temporary file
// beside it, checking nothing on disk. Throws `Refusal` or `Failure`.
[[nodiscard]] Staged stage(std::string_view text, const std::string& path, const std::filesystem::path& worktree);

// Whether `name` has the shape of a save's temporary file: ".", the target's name, ".quillmarsh-"
// and eight upper-case hexadecimal digits.
bool isTemporaryName(std::string_view name);

// Removes, among `paths` (relative to `folder`, as git lists them), the temporary files of saves
// that were killed before their rename: only those `PendingFile::removeLeftover` proves a dead
// save's, and never one git tracks. The paths removed. Never throws: a path that can't be reached
// without a link or examined, or a git that can't tell, is kept.
std::vector<std::string> sweep(const std::filesystem::path& folder, const std::vector<std::string>& paths);

// The file's modification date; none when it cannot be read. Never throws.
std::optional<Date> modified(const std::filesystem::path& file);

// SHA-256 of the bytes (of a text: of its UTF-8 bytes) as 64 lower-case hexadecimal digits.
std::string hash(std::string_view bytes);

}
