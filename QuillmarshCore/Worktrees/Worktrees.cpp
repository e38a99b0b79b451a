/*
 * Plans, checks and creates worktrees with git. plan turns a branch and repository into a
 * destination path, and rootState judges a chosen root folder, including one on an unmounted
 * volume. ensure either reuses the worktree that already has the branch or, after checking the
 * root and the destination, creates the parent folders and runs git worktree add in one of three
 * ways. Each Failure factory builds the sentence shown to the person and records the path, branch
 * and state a caller can inspect.
 */
#include "QuillmarshCore/Worktrees/Worktrees.h"

#include "Platform/Text.h"
#include "QuillmarshCore/Git/Git.h"
#include "QuillmarshCore/Git/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <unicode/uchar.h>

namespace Worktrees {
Failure Failure::rootUnavailable(const std::string& root, RootState state) {
    std::string sentence;
    switch (state.kind) {
    // ensure throws only for the other states; this case still gets a generic sentence.
    case RootState::Kind::available: sentence = "The worktree folder " + root + " couldn't be used."; break;
    case RootState::Kind::missing:
        sentence = "The worktree folder " + root +
                   " isn't there. Quillmarsh doesn't create it. Bring it back, or choose another folder in Settings.";
        break;
    case RootState::Kind::notAFolder:
        sentence = "The worktree folder " + root + " isn't a folder. Choose another in Settings.";
        break;
    case RootState::Kind::notWritable:
        sentence = "The worktree folder " + root +
                   " can't be written to. Check its permissions, or choose another in Settings.";
        break;
    case RootState::Kind::volumeNotMounted:
        sentence = "The worktree folder " + root + " is on \u201C" + state.volume +
                   "\u201D, which isn't connected. Connect it and try again. Nothing was created.";
        break;
    }
    // The fields are filled after construction, since the constructor takes only the kind and the
    // sentence.
    Failure failure(Kind::rootUnavailable, std::move(sentence));
    failure.path = root;
    failure.state = std::move(state);
    return failure;
}

Failure Failure::worktreeUnavailable(const std::string& branch, const std::string& path) {
    Failure failure(Kind::worktreeUnavailable,
                    "The branch " + branch + " already has a worktree at " + path +
                        ", and that folder isn't available. If it is on an external drive, connect it and try again.");
    failure.path = path;
    failure.branch = branch;
    return failure;
}

Failure Failure::pathTaken(const std::string& path) {
    Failure failure(Kind::pathTaken, "There is already something at " + path +
                                         " that isn't a worktree of this repository. Move it, or choose another "
                                         "worktree folder in Settings.");
    failure.path = path;
    return failure;
}

Failure Failure::pathOnOtherBranch(const std::string& path, const std::optional<std::string>& found,
                                   const std::string& branch) {
    // An absent branch means the worktree there has a detached head.
    auto what = found ? "the branch " + *found : std::string("no branch (a detached head)");
    Failure failure(Kind::pathOnOtherBranch, "The worktree at " + path + " has " + what + " checked out, not " +
                                                 branch + ". Switch it to " + branch +
                                                 " or remove it, or choose another worktree folder in Settings.");
    failure.path = path;
    failure.branch = branch;
    failure.found = found;
    return failure;
}

Plan plan(const std::string& branch, const std::filesystem::path& repository,
          const std::optional<std::filesystem::path>& root, const std::optional<std::string>& base,
          const std::optional<std::string>& remote) {
    // The branch's "/" become "-" so a nested branch stays one folder, and
    // Text::firstCharactersWithin cuts it to longestFileName.
    std::string folder = branch;
    std::replace(folder.begin(), folder.end(), '/', '-');
    folder = Text::firstCharactersWithin(folder, longestFileName);
    auto checkout = repository.lexically_normal();
    if (!checkout.has_filename()) checkout = checkout.parent_path();  // "/src/app/" names "app"
    auto name = checkout.filename().string();
    // Repository /src/app with branch feature/login gives /src/app.worktrees/feature-login without
    // a root, and /wt/app/feature-login with root /wt.
    auto parent = root ? *root / name : checkout.parent_path() / (name + ".worktrees");
    return Plan{repository, parent / folder, branch, root, base, remote};
}

Plan planLog(std::string_view ref, std::string_view title, const std::filesystem::path& repository,
             const std::optional<std::filesystem::path>& root) {
    return plan(branchName(ref, title, 6), repository, root);
}

std::vector<Entry> list(const std::filesystem::path& repository) {
    return parseList(Git::run({"worktree", "list", "--porcelain", "-z"}, repository));
}

RootState rootState(const std::filesystem::path& root, const std::filesystem::path& volumes) {
    // Absolute, normalized components without "/", so the prefix comparison ignores how either
    // path was written.
    auto components = [](const std::filesystem::path& path) {
        std::vector<std::string> out;
        for (const auto& part : std::filesystem::absolute(path).lexically_normal())
            if (!part.empty() && part != "/") out.push_back(part.string());
        return out;
    };
    auto rootParts = components(root);
    auto volumeParts = components(volumes);
    // Only a root strictly below the volumes folder is checked: root /mnt/disk/wt with volumes
    // /mnt names volume disk at /mnt/disk.
    if (rootParts.size() > volumeParts.size() &&
        std::equal(volumeParts.begin(), volumeParts.end(), rootParts.begin())) {
        const auto& name = rootParts[volumeParts.size()];
        auto mountPoint = volumes / name;
        auto kind = Paths::kind(mountPoint);
        // A missing mount point means the volume is reported unconnected without looking at the
        // root itself.
        if (kind == Paths::Kind::missing) return {RootState::Kind::volumeNotMounted, name};
        struct stat mounted, parent;
        // A folder on the same device as the volumes folder is a leftover on the start-up disk.
        if (kind == Paths::Kind::directory && ::stat(mountPoint.c_str(), &mounted) == 0 &&
            ::stat(volumes.c_str(), &parent) == 0 && mounted.st_dev == parent.st_dev)
            return {RootState::Kind::volumeNotMounted, name};
    }
    // access with W_OK follows a link to its target.
    auto folderState = [&] {
        return ::access(root.c_str(), W_OK) == 0 ? RootState{RootState::Kind::available, {}}
                                                 : RootState{RootState::Kind::notWritable, {}};
    };
    switch (Paths::kind(root)) {
    case Paths::Kind::missing: return {RootState::Kind::missing, {}};
    case Paths::Kind::directory: return folderState();
    case Paths::Kind::symlink: {
        struct stat target;
        // stat follows the link: a dangling link counts as missing, and a link to a non-folder
        // counts as not a folder.
        if (::stat(root.c_str(), &target) != 0) return {RootState::Kind::missing, {}};
        if (!S_ISDIR(target.st_mode)) return {RootState::Kind::notAFolder, {}};
        return folderState();
    }
    // Any other kind, such as a regular file, is not a folder.
    default: return {RootState::Kind::notAFolder, {}};
    }
}

Placement ensure(const Plan& plan) {
    auto entries = list(plan.repository);
    auto planned = Paths::canonical(plan.path).string();
    for (const auto& entry : entries) {
        // An existing worktree for the branch is reused before the root is checked, so it stays
        // usable even while the chosen root isn't.
        if (entry.isBare || entry.branch != plan.branch) continue;
        // git still holds the branch for that worktree, so the call stops instead of making
        // another.
        if (entry.isPrunable || Paths::kind(entry.path) == Paths::Kind::missing)
            throw Failure::worktreeUnavailable(plan.branch, entry.path.string());
        // Reused rather than created; the last flag is true when that worktree lies away from the
        // planned path.
        return Placement{entry.path, plan.branch, false, Paths::canonical(entry.path).string() != planned};
    }
    if (plan.root) {
        auto state = rootState(*plan.root);
        if (state.kind != RootState::Kind::available) throw Failure::rootUnavailable(plan.root->string(), state);
    }
    auto path = plan.path.lexically_normal();
    if (!path.has_filename()) path = path.parent_path();  // git and the sentences get no trailing "/"
    // Nothing at the destination is reused or overwritten: a worktree there has another branch or
    // a detached head, and anything else is foreign.
    if (Paths::kind(path) != Paths::Kind::missing) {
        for (const auto& entry : entries)
            if (!entry.isBare && Paths::canonical(entry.path).string() == planned)
                throw Failure::pathOnOtherBranch(entry.path.string(), entry.branch, plan.branch);
        throw Failure::pathTaken(path.string());
    }
    // Creates the folders below the root, or the .worktrees folder beside the checkout; the root
    // itself was checked above and is never created.
    std::filesystem::create_directories(path.parent_path());
    bool local = true;
    try {
        // Any failure here is taken to mean there is no local branch of that name.
        Git::run({"rev-parse", "--verify", "--quiet", "refs/heads/" + plan.branch}, plan.repository);
    } catch (const std::exception&) { local = false; }
    // "--" ends git's options, so a path or start point is never read as one.
    if (local) {
        // An existing local branch is checked out as it is.
        Git::run({"worktree", "add", "--", path.string(), plan.branch}, plan.repository);
    } else if (plan.remote) {
        // Without a local branch, a remote start point gives a new branch that tracks it.
        Git::run({"worktree", "add", "--track", "-b", plan.branch, "--", path.string(), *plan.remote}, plan.repository);
    } else {
        // Otherwise the new branch starts from the plan's base, or Git::baseRef when there is
        // none, untracked.
        auto base = plan.base ? *plan.base : Git::baseRef(plan.repository);
        Git::run({"worktree", "add", "--no-track", "-b", plan.branch, "--", path.string(), base}, plan.repository);
    }
    return Placement{path, plan.branch, true, false};
}

}
