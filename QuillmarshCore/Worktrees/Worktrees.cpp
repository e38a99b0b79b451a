#include "QuillmarshCore/Worktrees/Worktrees.h"

#include "Platform/Text.h"
#include "QuillmarshCore/Git/Git.h"
#include "QuillmarshCore/Git/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <unicode/uchar.h>

namespace Worktrees {
namespace {

constexpr size_t longestFileName = 255;
// git takes a branch by making "<last piece>.lock" beside its ref file.
constexpr size_t longestRefPiece = longestFileName - std::string_view(".lock").size();

// Lower-cased pieces of `text` between characters that are not letters, marks or numbers.
std::vector<std::string> alphanumericWords(std::string_view text) {
    auto lower = Text::lowercased(text);
    std::vector<std::string> words;
    std::string current;
    Text::forEachScalar(lower, [&](size_t start, size_t end, UChar32 c) {
        bool keep = c >= 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
        if (keep) {
            current.append(lower, start, end - start);
        } else if (!current.empty()) {
            words.push_back(std::move(current));
            current.clear();
        }
        return true;
    });
    if (!current.empty()) words.push_back(std::move(current));
    return words;
}

}

std::vector<Entry> parseList(std::string_view listing) {
    std::vector<Entry> entries;
    std::optional<Entry> current;
    auto close = [&] {
        if (current) entries.push_back(std::move(*current));
        current.reset();
    };
    size_t start = 0;
    while (start <= listing.size()) {
        size_t end = listing.find('\0', start);
        if (end == std::string_view::npos) end = listing.size();
        auto field = listing.substr(start, end - start);
        start = end + 1;
        if (field.empty()) {
            close();
            continue;
        }
        auto space = field.find(' ');
        auto key = field.substr(0, space);
        auto value = space == std::string_view::npos ? std::string_view() : field.substr(space + 1);
        if (key == "worktree") {
            close();
            current = Entry{};
            current->path = std::string(value);
            current->isMain = entries.empty();
        } else if (!current) {
            continue;
        } else if (key == "HEAD") {
            current->head = std::string(value);
        } else if (key == "branch") {
            constexpr std::string_view heads = "refs/heads/";
            current->branch = std::string(value.starts_with(heads) ? value.substr(heads.size()) : value);
        } else if (key == "bare") {
            current->isBare = true;
        } else if (key == "locked") {
            current->isLocked = true;
        } else if (key == "prunable") {
            current->isPrunable = true;
        }
    }
    close();
    return entries;
}

std::string branchName(std::string_view ref, std::string_view title, int maxWords) {
    auto words = alphanumericWords(ref);
    auto titleWords = alphanumericWords(title);
    size_t taken = std::min(titleWords.size(), static_cast<size_t>(std::max(maxWords, 0)));
    words.insert(words.end(), titleWords.begin(), titleWords.begin() + static_cast<std::ptrdiff_t>(taken));
    if (words.empty()) return "work";
    std::string name;
    for (const auto& word : words) {
        if (!name.empty()) name += '-';
        name += word;
    }
    return fitted(name);
}

std::string fitted(std::string_view branch) {
    auto slash = branch.rfind('/');
    size_t folders = slash == std::string_view::npos ? 0 : slash + 1;
    size_t limit = std::min(longestFileName, folders + longestRefPiece);
    if (branch.size() <= limit) return std::string(branch);
    auto cut = Text::firstCharactersWithin(branch, limit);
    while (cut.ends_with('-')) cut.pop_back();
    return cut;
}

Failure Failure::rootUnavailable(const std::string& root, RootState state) {
    std::string sentence;
    switch (state.kind) {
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
    std::string folder = branch;
    std::replace(folder.begin(), folder.end(), '/', '-');
    folder = Text::firstCharactersWithin(folder, longestFileName);
    auto checkout = repository.lexically_normal();
    if (!checkout.has_filename()) checkout = checkout.parent_path();  // "/src/app/" names "app"
    auto name = checkout.filename().string();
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
    auto components = [](const std::filesystem::path& path) {
        std::vector<std::string> out;
        for (const auto& part : std::filesystem::absolute(path).lexically_normal())
            if (!part.empty() && part != "/") out.push_back(part.string());
        return out;
    };
    auto rootParts = components(root);
    auto volumeParts = components(volumes);
    if (rootParts.size() > volumeParts.size() &&
        std::equal(volumeParts.begin(), volumeParts.end(), rootParts.begin())) {
        const auto& name = rootParts[volumeParts.size()];
        auto mountPoint = volumes / name;
        auto kind = Paths::kind(mountPoint);
        if (kind == Paths::Kind::missing) return {RootState::Kind::volumeNotMounted, name};
        struct stat mounted, parent;
        // A folder on the same device as the volumes folder is a leftover on the start-up disk.
        if (kind == Paths::Kind::directory && ::stat(mountPoint.c_str(), &mounted) == 0 &&
            ::stat(volumes.c_str(), &parent) == 0 && mounted.st_dev == parent.st_dev)
            return {RootState::Kind::volumeNotMounted, name};
    }
    auto folderState = [&] {
        return ::access(root.c_str(), W_OK) == 0 ? RootState{RootState::Kind::available, {}}
                                                 : RootState{RootState::Kind::notWritable, {}};
    };
    switch (Paths::kind(root)) {
    case Paths::Kind::missing: return {RootState::Kind::missing, {}};
    case Paths::Kind::directory: return folderState();
    case Paths::Kind::symlink: {
        struct stat target;
        if (::stat(root.c_str(), &target) != 0) return {RootState::Kind::missing, {}};
        if (!S_ISDIR(target.st_mode)) return {RootState::Kind::notAFolder, {}};
        return folderState();
    }
    default: return {RootState::Kind::notAFolder, {}};
    }
}

Placement ensure(const Plan& plan) {
    auto entries = list(plan.repository);
    auto planned = Paths::canonical(plan.path).string();
    for (const auto& entry : entries) {
        if (entry.isBare || entry.branch != plan.branch) continue;
        if (entry.isPrunable || Paths::kind(entry.path) == Paths::Kind::missing)
            throw Failure::worktreeUnavailable(plan.branch, entry.path.string());
        return Placement{entry.path, plan.branch, false, Paths::canonical(entry.path).string() != planned};
    }
    if (plan.root) {
        auto state = rootState(*plan.root);
        if (state.kind != RootState::Kind::available) throw Failure::rootUnavailable(plan.root->string(), state);
    }
    auto path = plan.path.lexically_normal();
    if (!path.has_filename()) path = path.parent_path();  // git and the sentences get no trailing "/"
    if (Paths::kind(path) != Paths::Kind::missing) {
        for (const auto& entry : entries)
            if (!entry.isBare && Paths::canonical(entry.path).string() == planned)
                throw Failure::pathOnOtherBranch(entry.path.string(), entry.branch, plan.branch);
        throw Failure::pathTaken(path.string());
    }
    std::filesystem::create_directories(path.parent_path());
    bool local = true;
    try {
        Git::run({"rev-parse", "--verify", "--quiet", "refs/heads/" + plan.branch}, plan.repository);
    } catch (const std::exception&) { local = false; }
    // "--" ends git's options, so a path or start point is never read as one.
    if (local) {
        Git::run({"worktree", "add", "--", path.string(), plan.branch}, plan.repository);
    } else if (plan.remote) {
        Git::run({"worktree", "add", "--track", "-b", plan.branch, "--", path.string(), *plan.remote}, plan.repository);
    } else {
        auto base = plan.base ? *plan.base : Git::baseRef(plan.repository);
        Git::run({"worktree", "add", "--no-track", "-b", plan.branch, "--", path.string(), base}, plan.repository);
    }
    return Placement{path, plan.branch, true, false};
}

}
