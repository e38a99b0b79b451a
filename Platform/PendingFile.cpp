#include "Platform/PendingFile.h"

#include "Platform/Descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr const char* markAttribute = "user.quillmarsh.pending";

// Whether an unnamed file can be given a name later: through /proc/self/fd for anyone, or with
// AT_EMPTY_PATH for a process that may (which a missing /proc leaves to chance, so it isn't relied
// on alone).
bool canNameUnnamedFiles() {
    static const bool available = ::access("/proc/self/fd", X_OK) == 0;
    return available;
}

// The answers of a kernel or file system that has no unnamed files.
bool refusesUnnamed(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS; }

// The answers of a file system that can't hold a mode (FUSE FAT answers ENOSYS, vfat EPERM). They
// come for a file this process made and owns, so EPERM can't mean the file is another's.
bool keepsNoModes(int error) { return error == ENOSYS || error == EOPNOTSUPP || error == EPERM; }

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// What a file's owner needs of its mode: to read it, for its sweep opens it, and to write it, for
// only then may it set or take off an attribute.
constexpr mode_t readsAndWrites = S_IRUSR | S_IWUSR;
bool ownerReadsAndWrites(mode_t mode) { return (mode & readsAndWrites) == readsAndWrites; }

// A regular file of this user's with no other name, the only kind a temporary is.
bool couldBeOurs(const struct stat& info) {
    return S_ISREG(info.st_mode) && info.st_nlink == 1 && info.st_uid == ::geteuid();
}

// Whether the open file carries the mark a pending file has under `name`: the attribute naming it,
// or, without the attribute, the sticky bit. No mode bits prove nothing: a person may keep a file so.
bool isMarked(int file, const std::string& name, const struct stat& info) {
    char value[NAME_MAX + 1];
    ssize_t size = ::fgetxattr(file, markAttribute, value, sizeof value);
    if (size >= 0) return std::string_view(value, static_cast<std::size_t>(size)) == name;
    return (errno == ENODATA || errno == EOPNOTSUPP) && (info.st_mode & S_ISVTX) != 0;
}

// The process's file-creation mask, read without setting it (umask() would, for every thread).
mode_t creationMask() {
    FileDescriptor status(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    char text[4096];
    ssize_t size = status ? Descriptors::readSome(status.get(), text, sizeof text - 1) : -1;
    if (size <= 0) return 022;
    text[size] = '\0';
    const char* line = std::strstr(text, "\nUmask:");
    return line ? static_cast<mode_t>(std::strtoul(line + 7, nullptr, 8) & 0777) : 022;
}

// The leftover named `name` in `folder`, open and locked, with the name still on it; none when it
// is anything else. A look comes first, so nothing but a regular file is ever opened (some devices
// act on it), and the open neither follows a link nor waits.
std::optional<FileDescriptor> claimLeftover(int folder, const std::string& name) {
    struct stat seen {}, opened {}, named {};
    if (::fstatat(folder, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0 || !couldBeOurs(seen)) return std::nullopt;
    // Nothing about the file changes before its lock is taken and its mark read: one its owner may
    // not read is kept.
    FileDescriptor file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) return std::nullopt;
    if (::fstat(file.get(), &opened) != 0 || !couldBeOurs(opened)) return std::nullopt;
    // Held: a writer is between naming and renaming it, or still writing it.
    if (!Descriptors::lockExclusive(file.get(), false)) return std::nullopt;
    if (!isMarked(file.get(), name, opened)) return std::nullopt;
    // A writer that let go has renamed its file or removed it; a name still on this very file was
    // left by one that died.
    if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(named, opened)) return std::nullopt;
    return file;
}

// The names in `folder` that `isTemporary` accepts.
std::vector<std::string> listed(int folder, const std::function<bool(std::string_view name)>& isTemporary) {
    std::vector<std::string> names;
    FileDescriptor listing(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing) return names;
    std::unique_ptr<DIR, int (*)(DIR*)> entries(::fdopendir(listing.get()), ::closedir);
    if (!entries) return names;
    listing.release();  // the listing owns it now
    while (auto* entry = ::readdir(entries.get()))
        if (isTemporary(entry->d_name)) names.emplace_back(entry->d_name);
    return names;
}

}

PendingFile::PendingFile(FileDescriptor folder, FileDescriptor file, Names names, std::string name)
    : folder_(std::move(folder)), file_(std::move(file)), names_(std::move(names)), name_(std::move(name)) {}

PendingFile::PendingFile(PendingFile&&) noexcept = default;
PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
    if (this != &other) {
        discardName();
        folder_ = std::move(other.folder_);
        file_ = std::move(other.file_);
        names_ = std::move(other.names_);
        name_ = std::move(other.name_);
        attributed_ = other.attributed_;
        hasMarkMode_ = other.hasMarkMode_;
        mode_ = other.mode_;
        created_ = other.created_;
        placed_ = other.placed_;
    }
    return *this;
}
PendingFile::~PendingFile() { discardName(); }

void PendingFile::discardName() {
    // The name goes while the lock is still held, so no sweep mistakes it for a leftover meanwhile.
    if (!name_.empty() && folder_) ::unlinkat(folder_.get(), name_.c_str(), 0);
    name_.clear();
}

std::expected<PendingFile, int> PendingFile::create(int folder, mode_t mode, Names names, Naming naming) {
    FileDescriptor own(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!own) return std::unexpected(errno);
    if (naming == Naming::late && canNameUnnamedFiles()) {
        FileDescriptor file(::openat(own.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
        if (file) {
            // Nobody else can reach a file without a name, so the lock is free.
            Descriptors::lockExclusive(file.get(), true);
            struct stat info {};
            if (::fstat(file.get(), &info) != 0) return std::unexpected(errno);
            PendingFile made(std::move(own), std::move(file), std::move(names), "");
            made.created_ = info.st_mode & 07777;
            return made;
        }
        if (!refusesUnnamed(errno)) return std::unexpected(errno);
    }
    for (int attempt = 1;; ++attempt) {
        auto name = names(attempt);
        if (!name) return std::unexpected(EEXIST);
        while (true) {
            // Made with the mark mode, a mark from the first moment, so a kill at any step leaves a
            // file the next sweep takes; given it again at once, as a file system may drop the
            // sticky bit at creation (none drops it from fchmod) and the process's mask may take
            // its owner's leave to read and write it.
            FileDescriptor file(::openat(own.get(), name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, markMode));
            if (!file && errno == EEXIST) break;  // the next name
            if (!file) return std::unexpected(errno);
            ::fchmod(file.get(), markMode);  // where modes can't be kept, nothing marks it
            Descriptors::lockExclusive(file.get(), true);
            // A sweep may have taken it before the lock: the name is then free again, or another's.
            struct stat opened {}, named {};
            if (::fstat(file.get(), &opened) != 0) return std::unexpected(errno);
            if (::fstatat(own.get(), name->c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(named, opened)) continue;
            PendingFile made(std::move(own), std::move(file), std::move(names), *name);
            made.hasMarkMode_ = true;  // either way, `replace` gives it its mode
            made.created_ = mode & ~creationMask();  // as the open would have left it
            made.mark(*name);
            return made;
        }
    }
}

void PendingFile::mark(const std::string& name) {
    // Its owner's sweep must open it, and the owner may set the attribute only on a file it may write.
    if (!hasMarkMode_ && !ownerReadsAndWrites(ownMode())) giveMarkMode();
    attributed_ = ::fsetxattr(file_.get(), markAttribute, name.data(), name.size(), 0) == 0;
    // Where no attribute is kept, or this one can't be set, the mode marks it.
    if (!attributed_ && !hasMarkMode_) giveMarkMode();
}

void PendingFile::giveMarkMode() { hasMarkMode_ = ::fchmod(file_.get(), markMode) == 0; }

std::expected<void, int> PendingFile::setMode(mode_t mode) {
    mode_ = mode;
    if (hasMarkMode_) return {};
    if (::fchmod(file_.get(), mode) == 0 || keepsNoModes(errno)) return {};
    return std::unexpected(errno);
}

std::expected<void, int> PendingFile::giveName() {
    const std::string self = "/proc/self/fd/" + std::to_string(file_.get());
    for (int attempt = 1;; ++attempt) {
        auto name = names_(attempt);
        if (!name) return std::unexpected(EEXIST);
        mark(*name);
        int linked = ::linkat(AT_FDCWD, self.c_str(), folder_.get(), name->c_str(), AT_SYMLINK_FOLLOW);
        if (linked != 0 && errno == ENOENT) linked = ::linkat(file_.get(), "", folder_.get(), name->c_str(), AT_EMPTY_PATH);
        if (linked == 0) {
            name_ = std::move(*name);
            return {};
        }
        if (errno != EEXIST) return std::unexpected(errno);
    }
}

std::expected<void, PendingFile::Failure> PendingFile::replace(std::string_view target) {
    if (placed_) return std::unexpected(Failure{Step::naming, EINVAL});
    // From the name to the rename is the only time a kill can leave this file behind.
    if (name_.empty())
        if (auto named = giveName(); !named) return std::unexpected(Failure{Step::naming, named.error()});
    // It gets its own mode now, and a mark holds through the rename: the attribute, where its owner
    // may take it off afterwards (its own mode lets its owner write it); else the sticky bit, kept
    // until the file is in place, the attribute taken off first, while the mark mode lets its owner.
    const mode_t own = ownMode();
    const bool byAttribute = attributed_ && ownerReadsAndWrites(own);
    if (attributed_ && !byAttribute) attributed_ = ::fremovexattr(file_.get(), markAttribute) != 0;
    if (hasMarkMode_ || !byAttribute) {
        if (::fchmod(file_.get(), byAttribute ? own : own | S_ISVTX | S_IRUSR) != 0 && !keepsNoModes(errno)) {
            int error = errno;
            discardName();
            return std::unexpected(Failure{Step::renaming, error});
        }
        hasMarkMode_ = !byAttribute;
    }
    if (::renameat(folder_.get(), name_.c_str(), folder_.get(), std::string(target).c_str()) != 0) {
        int error = errno;
        discardName();
        return std::unexpected(Failure{Step::renaming, error});
    }
    name_.clear();
    placed_ = true;
    // The file is the target now; a kill before this leaves it an attribute naming another name,
    // or the sticky bit, which means nothing on a file.
    if (byAttribute) ::fremovexattr(file_.get(), markAttribute);
    if (hasMarkMode_) ::fchmod(file_.get(), own);
    hasMarkMode_ = false;
    return {};
}

std::vector<std::string> PendingFile::leftovers(int folder, const std::function<bool(std::string_view name)>& isTemporary) {
    std::vector<std::string> found;
    for (auto& name : listed(folder, isTemporary))
        if (claimLeftover(folder, name)) found.push_back(std::move(name));
    return found;
}

bool PendingFile::isLeftover(int folder, std::string_view name) { return claimLeftover(folder, std::string(name)).has_value(); }

bool PendingFile::removeLeftover(int folder, std::string_view name) {
    const std::string own(name);
    // Removed while it is still locked, so no writer can take it over meanwhile.
    auto file = claimLeftover(folder, own);
    return file && ::unlinkat(folder, own.c_str(), 0) == 0;
}

void PendingFile::sweep(int folder, const std::function<bool(std::string_view name)>& isTemporary) {
    for (const auto& name : listed(folder, isTemporary)) removeLeftover(folder, name);
}
