#pragma once
// Git worktrees of a repository: where a log's worktree goes, making it or adopting the one that
// is there, reading git's listing, and the branch name of a log. Nothing is cached; every call
// blocks while its git commands run, and git runs only through `Git::run`.
#include "QuillmarshCore/Git/WorktreeNames.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Worktrees {

// What `ensure` is asked to make.
struct Plan {
    std::filesystem::path repository;           // the main checkout; every git command runs there
    std::filesystem::path path;                 // the worktree's folder
    std::string branch;                         // as git names it; may hold "/"
    std::optional<std::filesystem::path> root;  // the chosen worktree root; absent: beside the checkout
    std::optional<std::string> base;            // start point of a new branch
    std::optional<std::string> remote;          // remote-tracking start point a new branch tracks
    bool operator==(const Plan&) const = default;
};

// Where the worktree of a plan is. Made now: `created`, the planned folder. Found in place: neither
// flag, the folder as git lists it. Adopted: the branch was checked out in another folder, which is used.
struct Placement {
    std::filesystem::path path;
    std::optional<std::string> branch;
    bool created = false;
    bool adopted = false;
    bool operator==(const Placement&) const = default;
};

// What a chosen worktree root is like. `volume` names the external volume of `volumeNotMounted`.
struct RootState {
    enum class Kind { volumeNotMounted, available, missing, notAFolder, notWritable };
    Kind kind = Kind::available;
    std::string volume;
    bool operator==(const RootState&) const = default;
};

// Why `ensure` made nothing; what() is the sentence for the person.
class Failure : public std::runtime_error {
public:
    enum class Kind { rootUnavailable, worktreeUnavailable, pathTaken, pathOnOtherBranch };
    static Failure rootUnavailable(const std::string& root, RootState state);
    static Failure worktreeUnavailable(const std::string& branch, const std::string& path);
    static Failure pathTaken(const std::string& path);
    // A worktree of the repository sits at the planned folder with another branch (`found`) or a
    // detached head (`found` absent); it is never taken for the planned branch.
    static Failure pathOnOtherBranch(const std::string& path, const std::optional<std::string>& found,
                                     const std::string& branch);

    Kind kind;
    std::string path;                  // the root, or the worktree's folder
    std::string branch;                // the planned branch, where one is named
    std::optional<RootState> state;    // for rootUnavailable
    std::optional<std::string> found;  // for pathOnOtherBranch
    bool operator==(const Failure& other) const {
        return kind == other.kind && path == other.path && branch == other.branch && state == other.state &&
               found == other.found;
    }

private:
    Failure(Kind kind, std::string sentence) : std::runtime_error(std::move(sentence)), kind(kind) {}
};

// The worktree folder of `branch`: its name with "/" made "-" (its first 255 bytes' whole
// characters), under "<checkout>.worktrees" beside the checkout, or under "<root>/<checkout's name>"
// when a root is given.
Plan plan(const std::string& branch, const std::filesystem::path& repository,
          const std::optional<std::filesystem::path>& root, const std::optional<std::string>& base = std::nullopt,
          const std::optional<std::string>& remote = std::nullopt);
// The plan of the log's branch (`branchName` with 6 title words), without base or remote. (Its
// own name: with texts for both, an overload of `plan` would be ambiguous.)
Plan planLog(std::string_view ref, std::string_view title, const std::filesystem::path& repository,
             const std::optional<std::filesystem::path>& root);

// Makes the planned worktree, or finds it in place, or adopts the branch's worktree elsewhere.
// Throws `Failure`, `Git::Failure`, or std::filesystem::filesystem_error when the parent folder
// can't be made. Every refusal before the parent folder is made leaves the disk as it was.
Placement ensure(const Plan& plan);

// `git worktree list --porcelain -z` of the checkout, parsed. Throws `Git::Failure`.
std::vector<Entry> list(const std::filesystem::path& repository);

// The state of a chosen root; `volumes` is the folder external volumes are mounted under.
RootState rootState(const std::filesystem::path& root, const std::filesystem::path& volumes = "/Volumes");

}
