/*
 * Saves editor text into a worktree file and reads a file's state back for comparison. `resolved`
 * turns the caller's relative path into the worktree's real folder, a chain of real folder names
 * and a file name, throwing `Refusal` for anything that escapes the worktree, enters .git, or ends
 * at a link or a non-file. `save` checks that the file may be written, reads the disk with `disk`
 * (which hashes every byte) and compares it with the caller's `Expectation`. It then builds a
 * `Staged` whose `State` writes a temporary file through folder descriptors, and `commit` checks
 * the disk again before renaming that file into place. `stage` runs only the writing half, and
 * `sweep` separately removes untracked leftover temporary files found among listed paths.
 */
#include "QuillmarshCore/Code/CodeFileWrite.h"

#include "Platform/Crypto.h"
#include "Platform/Descriptors.h"
#include "Platform/FileDescriptor.h"
#include "Platform/Files.h"
#include "Platform/PendingFile.h"
#include "Platform/Text.h"
#include "Platform/Uuid.h"
#include "QuillmarshCore/Code/CodeFileRead.h"
#include "QuillmarshCore/Git/Git.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

// Each accessor answers none for a Deleted state, so a deleted file's hash() never equals a string
// an `Unchanged` expectation holds.
std::optional<std::string> CodeDiskState::hash() const {
    if (auto* p = std::get_if<Present>(&value)) return p->hash;
    return std::nullopt;
}
std::optional<std::string> CodeDiskState::text() const {
    if (auto* p = std::get_if<Present>(&value)) return p->text;
    return std::nullopt;
}
std::optional<Date> CodeDiskState::modified() const {
    if (auto* p = std::get_if<Present>(&value)) return p->modified;
    return std::nullopt;
}

namespace CodeFileWrite {
namespace {

// 1,048,576 is 2^20 bytes: the most text a save's disk reads keep. The hash still covers every
// byte.
constexpr std::int64_t checkLimit = 1'048'576;

// The tail of a refusal sentence, shared by `description` (after the path) and `Refusal::reason`
// (after "it"), so the two wordings stay alike.
std::string_view subject(Refusal::Kind kind) {
    switch (kind) {
    case Refusal::Kind::invalidPath: return "isn't a path in the worktree.";
    case Refusal::Kind::outsideWorktree: return "is outside the worktree, so Quillmarsh won't write it.";
    case Refusal::Kind::insideGit: return "is inside .git, which Quillmarsh never writes.";
    case Refusal::Kind::symbolicLink: return "is a symbolic link. Open the file it points to and save that.";
    case Refusal::Kind::notAFile: return "isn't a plain file.";
    case Refusal::Kind::readOnly: return "is read-only. Make it writable to save it.";
    }
    return "";
}

std::string description(Refusal::Kind kind, const std::string& path) {
    // Without this an empty path would give a message starting with a space. Only `invalidPath`
    // can carry an empty path, since `resolved` refuses one before any other check.
    std::string who = path.empty() && kind == Refusal::Kind::invalidPath ? "An empty path" : path;
    return who + " " + std::string(subject(kind));
}

// Where a resolved path lies: the worktree's real folder, the folders below it down to the
// file's own, and the file's name.
struct Resolved {
    std::filesystem::path worktree;      // real path
    std::vector<std::string> folders;    // relative to `worktree`, each a real folder name
    std::string name;
    // Example: worktree /w, folders {src, ui} and name a.cpp give /w/src/ui/a.cpp.
    std::filesystem::path target() const {
        auto path = worktree;
        for (const auto& folder : folders) path /= folder;
        return path / name;
    }
};

// `canonical` follows every link and needs the path to exist. Any error gives none, which callers
// turn into a `Failure`.
std::optional<std::filesystem::path> realPath(const std::filesystem::path& path) {
    std::error_code error;
    auto real = std::filesystem::canonical(path, error);
    if (error) return std::nullopt;
    return real;
}

// Lowercasing first means any casing of .git counts as git's folder.
bool isGitFolder(std::string_view component) { return Text::lowercased(component) == ".git"; }

Resolved resolved(const std::string& path, const std::filesystem::path& worktree) {
    using Kind = Refusal::Kind;
    auto parts = Text::nonEmptyPieces(path, "/");
    // Refuses an empty or absolute path, an embedded NUL, a path with no pieces, or one whose last
    // piece is "." and so names a folder rather than a file.
    if (path.empty() || path.starts_with('/') || path.find('\0') != std::string::npos || parts.empty() ||
        parts.back() == ".")
        throw Refusal(Kind::invalidPath, path);
    // A lexical check made before touching the disk: any "..", even one that would stay inside, is
    // refused.
    if (std::ranges::find(parts, "..") != parts.end()) throw Refusal(Kind::outsideWorktree, path);
    // Checked here on the spelling and again at the real folder names, because a folder link can
    // lead into .git.
    if (std::ranges::any_of(parts, isGitFolder)) throw Refusal(Kind::insideGit, path);

    // Every comparison below is made against this real root, not the caller's spelling of the
    // worktree.
    auto root = realPath(worktree);
    if (!root) throw Failure("The worktree " + worktree.string() + " isn't there.");
    auto parent = *root;
    // Only the folders are joined; the last piece stays unresolved so a link at the target is seen
    // by the lstat below rather than followed.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i)
        if (parts[i] != ".") parent /= parts[i];
    // The parent must already exist: folders are never created, so a missing one is a `Failure`,
    // not a refusal.
    auto realParent = realPath(parent);
    if (!realParent) throw Failure("The folder of " + path + " isn't in the worktree any more.");

    // The trailing slash keeps a sibling from passing as inside: with root /w, a real parent /wx/a
    // does not start with "/w/".
    std::string base = root->string();
    if (!base.ends_with('/')) base += '/';
    Resolved result{*root, {}, parts.back()};
    // When the parent is the root itself, `folders` stays empty.
    if (*realParent != *root) {
        if (!realParent->string().starts_with(base)) throw Refusal(Kind::outsideWorktree, path);
        // The real names after the root, so `openFolder` later walks the resolved location and not
        // a route through links.
        result.folders = Text::nonEmptyPieces(realParent->string().substr(base.size()), "/");
        if (std::ranges::any_of(result.folders, isGitFolder)) throw Refusal(Kind::insideGit, path);
    }

    auto target = result.target();
    struct stat info {};
    // lstat does not follow a link, so a link at the target is caught below.
    if (::lstat(target.c_str(), &info) != 0) return result;  // a new file in an existing folder
    if (S_ISLNK(info.st_mode)) {
        auto leadsTo = realPath(target);
        // A link that stays in the worktree, or whose end cannot be resolved, asks the user to
        // open its target. One that leads out is refused as outside.
        if (!leadsTo || *leadsTo == *root || leadsTo->string().starts_with(base))
            throw Refusal(Kind::symbolicLink, path);
        throw Refusal(Kind::outsideWorktree, path);
    }
    // Folders, fifos, devices and sockets are all refused here.
    if (!S_ISREG(info.st_mode)) throw Refusal(Kind::notAFile, path);
    return result;
}

// `error` is the errno the caller captured right after the failing call.
Failure couldNotSave(const std::string& path, int error) {
    return Failure("Couldn't save " + path + ": " + std::strerror(error) + ".");
}

// The file's folder, reached from the worktree's real folder one folder at a time without
// following a link, so the write lands where the path was resolved or nowhere.
FileDescriptor openFolder(const Resolved& where, const std::string& path) {
    // O_PATH descriptors serve only as bases for openat. Together with O_DIRECTORY and O_NOFOLLOW,
    // a link standing where a folder should be makes the open fail.
    FileDescriptor folder(::open(where.worktree.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) throw couldNotSave(path, errno);
    for (const auto& name : where.folders) {
        // Each step opens relative to the previous folder's descriptor, never through a full path
        // string.
        FileDescriptor next(::openat(folder.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) throw couldNotSave(path, errno);
        folder = std::move(next);
    }
    return folder;
}

// A resolved path that may be written: a file that is there must be writable to us.
Resolved writable(const std::string& path, const std::filesystem::path& worktree) {
    auto where = resolved(path, worktree);
    auto target = where.target();
    struct stat info {};
    // Only a file that exists is checked. For a new file, the temporary file's creation in the
    // folder is what fails if the folder can't be written.
    if (::lstat(target.c_str(), &info) == 0 && ::access(target.c_str(), W_OK) != 0)
        throw Refusal(Refusal::Kind::readOnly, path);
    return where;
}

// Shared by the name built in `State` and by `isTemporaryName`, so the two agree on the shape.
constexpr std::string_view temporaryInfix = ".quillmarsh-";

}

bool isTemporaryName(std::string_view name) {
    // The shortest possible name is 2 + 12 + 8 = 22 bytes: a dot, at least one name byte, the
    // infix and eight digits, as in ".a.quillmarsh-0123ABCD". Lower-case hex digits are rejected.
    if (name.size() < 2 + temporaryInfix.size() + 8 || !name.starts_with('.')) return false;
    auto digits = name.substr(name.size() - 8);
    return name.substr(0, name.size() - 8).ends_with(temporaryInfix) &&
           std::ranges::all_of(digits, [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

std::vector<std::string> sweep(const std::filesystem::path& folder, const std::vector<std::string>& paths) {
    auto root = realPath(folder);
    // Without the worktree, nothing is removed.
    if (!root) return {};
    struct Found {
        std::string path;
        std::string name;
        FileDescriptor folder;
    };
    std::vector<Found> found;
    for (const auto& path : paths) {
        // The name first: a worktree lists thousands of files, and hardly ever one of these.
        if (!isTemporaryName(std::string_view(path).substr(path.rfind('/') + 1))) continue;
        auto parts = Text::nonEmptyPieces(path, "/");
        // Pieces that could climb out of the worktree or enter git's folder are skipped rather
        // than walked.
        if (std::ranges::any_of(parts, [](const std::string& part) { return part == "." || part == ".." || isGitFolder(part); }))
            continue;
        // Folders are taken from git's listing as they stand; `openFolder` refuses any of them
        // that is a link.
        Resolved where{*root, {parts.begin(), parts.end() - 1}, parts.back()};
        try {
            auto opened = openFolder(where, path);
            // The folder's descriptor is kept, so a later removal acts in the folder that was
            // examined.
            if (PendingFile::isLeftover(opened.get(), where.name)) found.push_back({path, where.name, std::move(opened)});
        } catch (const Failure&) {
        }
    }
    if (found.empty()) return {};
    // An agent's `git add -A` may have taken a leftover in; removing it then would be a change of
    // the person's, so git is asked, and a git that can't tell keeps them all.
    std::set<std::string> tracked;
    // One git query covers every candidate.
    try {
        std::vector<std::string> asked;
        for (const auto& leftover : found) asked.push_back(leftover.path);
        tracked = Git::tracked(asked, folder);
    } catch (const std::exception&) {
        return {};
    }
    std::vector<std::string> removed;
    // A path is reported only when git does not track it and the removal itself succeeded.
    for (const auto& leftover : found)
        if (!tracked.contains(leftover.path) && PendingFile::removeLeftover(leftover.folder.get(), leftover.name))
            removed.push_back(leftover.path);
    return removed;
}

// The temporary file and the folder it was written in, which it is renamed through. The file has
// no name until the commit, so a save dropped or killed before then leaves nothing in the worktree.
struct Staged::State {
    Resolved where;
    std::string path;                 // as the caller gave it, for messages
    std::string text;                 // what a saved outcome reports
    FileDescriptor folder;            // the target's folder, as resolved
    std::optional<PendingFile> file;  // none once it is in place

    // `folder` is initialised from `where` and `path`, which are declared before it and so are
    // already set. A folder that can't be reached throws before any file is made.
    State(std::string_view bytes, Resolved resolved, std::string given)
        : where(std::move(resolved)), path(std::move(given)), text(bytes), folder(openFolder(where, path)) {
        // A new file gets 0644. An existing file's permission bits, including the special bits in
        // 07777, are carried over, read without following a link.
        mode_t mode = 0644;
        struct stat info {};
        if (::fstatat(folder.get(), where.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) mode = info.st_mode & 07777;

        // Example: for main.cpp the name is ".main.cpp.quillmarsh-" followed by eight characters
        // of a fresh UUID, the shape `isTemporaryName` looks for.
        const std::string name = "." + where.name + std::string(temporaryInfix) + Uuid::make().substr(0, 8);
        auto made = PendingFile::create(folder.get(), mode, [name](int attempt) -> std::optional<std::string> {
            if (attempt > 1) return std::nullopt;  // a name that is taken fails the save, as creating it would
            return name;
        });
        if (!made) throw couldNotSave(path, made.error());
        file.emplace(std::move(*made));

        int error = 0;
        // errno is captured at once, before any later call can change it.
        if (!Descriptors::writeAll(file->get(), bytes)) error = errno;
        // The exact mode, so the file-creation mask cannot narrow it.
        if (!error)
            if (auto moded = file->setMode(mode); !moded) error = moded.error();
        // The bytes reach the disk before the rename can put them under the target's name.
        if (!error && ::fsync(file->get()) != 0) error = errno;
        if (error) {
            // The temporary file is dropped before the error leaves the constructor.
            file.reset();
            throw couldNotSave(path, error);
        }
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
};

// These are defined here, where `State` is a complete type, as `std::unique_ptr<State>` needs for
// its destruction.
Staged::Staged(std::unique_ptr<State> state) : state_(std::move(state)) {}
Staged::Staged(Staged&&) noexcept = default;
Staged& Staged::operator=(Staged&&) noexcept = default;
Staged::~Staged() = default;

Outcome Staged::commit(const Expectation& expecting) && {
    auto state = std::move(state_);  // the temporary file goes with it, whatever happens here
    auto target = state->where.target();
    // An `Anything` expectation skips the re-read entirely.
    if (!std::holds_alternative<Expectation::Anything>(expecting.value)) {
        auto now = disk(target, checkLimit);
        // Returning here destroys `state`, and the temporary file with it.
        if (!expecting.holds(now)) return Outcome::changedOnDisk(now);
    }
    // The rename goes through the folder descriptor by name, so it lands in the folder that was
    // resolved.
    if (auto placed = state->file->replace(state->where.name); !placed) throw couldNotSave(state->path, placed.error().error);
    state->file.reset();
    // The hash is taken from the text that was written, not from a re-read. Only the date comes
    // from the disk.
    return Outcome::saved(CodeDiskState::present(hash(state->text), state->text, modified(target)));
}

Staged stage(std::string_view text, const std::string& path, const std::filesystem::path& worktree) {
    // Unlike `save`, nothing on disk is compared here; `writable` still applies every refusal.
    return Staged(std::make_unique<Staged::State>(text, writable(path, worktree), path));
}

Refusal::Refusal(Kind kind, std::string path)
    : std::runtime_error(description(kind, path)), kind(kind), path(std::move(path)) {}

std::string Refusal::reason() const {
    // Worded apart from `subject`'s so that it says the file is read-only on disk.
    if (kind == Kind::readOnly) return "it is read-only on disk. Make it writable to save it.";
    return "it " + std::string(subject(kind));
}

// For `Unchanged`, a deleted state's hash is none, so it fails. `Absent` holds only for a deleted
// state.
bool Expectation::holds(const CodeDiskState& state) const {
    if (std::holds_alternative<Anything>(value)) return true;
    if (std::holds_alternative<Absent>(value)) return state.isDeleted();
    return state.hash() == std::get<Unchanged>(value).hash;
}

std::filesystem::path resolve(const std::string& path, const std::filesystem::path& worktree) {
    return resolved(path, worktree).target();
}

CodeDiskState disk(const std::string& path, const std::filesystem::path& worktree, std::int64_t limit) {
    return disk(resolve(path, worktree), limit);
}

CodeDiskState disk(const std::filesystem::path& at, std::int64_t limit) {
    struct stat info {};
    // A file that isn't there at all is reported as deleted before any open is tried.
    if (::lstat(at.c_str(), &info) != 0) return CodeDiskState::deleted();
    auto opened = Files::openRegular(at);
    if (!opened) {
        // errno is saved before the switch so the message below reports the open's own error.
        int error = errno;
        switch (opened.error()) {
        case Files::ReadFailure::missing: return CodeDiskState::deleted();
        case Files::ReadFailure::folder: throw Failure(std::strerror(EISDIR));
        case Files::ReadFailure::notRegularFile: throw Failure(at.filename().string() + " isn't a plain file.");
        // A file too large and one that can't be read both end in the errno message below.
        case Files::ReadFailure::tooLarge:
        case Files::ReadFailure::unreadable: break;
        }
        throw Failure(std::strerror(error));
    }
    // The whole file is hashed as it is read; its text is kept only while it is within the limit.
    Crypto::Sha256 hasher;
    std::string kept;
    bool small = true;
    // Reads go 64 KiB at a time through a stack buffer.
    char buffer[1 << 16];
    while (true) {
        ssize_t count = Descriptors::readSome(opened->file.get(), buffer, sizeof buffer);
        if (count == 0) break;
        if (count < 0) throw Failure(std::strerror(errno));
        std::string_view piece(buffer, static_cast<std::size_t>(count));
        hasher.update(piece);
        // A negative limit counts as 0, so any byte drops the text. Example: with a 1,048,576-byte
        // limit, a 1,048,577-byte file loses its text on the piece that crosses the limit and
        // keeps none afterwards, while hashing goes on.
        if (small && kept.size() + piece.size() > static_cast<std::size_t>(std::max<std::int64_t>(limit, 0))) {
            small = false;
            kept.clear();
            kept.shrink_to_fit();
        }
        if (small) kept.append(piece);
    }
    std::optional<std::string> text;
    // A file that is too large, binary or not valid UTF-8 is still present, with its hash but no
    // text.
    if (small && !CodeFileRead::looksBinary(kept) && Text::isValidUtf8(kept)) text = std::move(kept);
    return CodeDiskState::present(Crypto::hex(hasher.finish()), std::move(text), modified(at));
}

Outcome save(std::string_view text, const std::string& path, const std::filesystem::path& worktree,
             const Expectation& expecting) {
    auto where = writable(path, worktree);
    // This first check runs before anything is written, so a mismatch returns without a temporary
    // file. `commit` checks once more.
    auto state = disk(where.target(), checkLimit);
    if (!expecting.holds(state)) return Outcome::changedOnDisk(state);
    return Staged(std::make_unique<Staged::State>(text, std::move(where), path)).commit(expecting);
}

std::optional<Date> modified(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return std::nullopt;
    // Seconds and nanoseconds are joined, then truncated to milliseconds: 10 s and 999,999,999 ns
    // give 10,999 ms.
    auto since = std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
    return Date(std::chrono::duration_cast<std::chrono::milliseconds>(since));
}

std::string hash(std::string_view bytes) { return Crypto::hex(Crypto::sha256(bytes)); }

}
