#include "Platform/PendingFile.h"

#include "Platform/Descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace {

// Whether an unnamed file can be given a name later: through /proc/self/fd for anyone, or with
// AT_EMPTY_PATH for a process that may (which a missing /proc leaves to chance, so it isn't relied
// on alone).
bool canNameUnnamedFiles() {
    static const bool available = ::access("/proc/self/fd", X_OK) == 0;
    return available;
}

// The answers of a kernel or file system that has no unnamed files.
bool refusesUnnamed(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS; }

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

std::expected<PendingFile, int> PendingFile::create(int folder, mode_t mode, Names names) {
    FileDescriptor own(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!own) return std::unexpected(errno);
    if (canNameUnnamedFiles()) {
        FileDescriptor file(::openat(own.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
        if (file) {
            // Nobody else can reach a file without a name, so the lock is free.
            Descriptors::lockExclusive(file.get(), true);
            return PendingFile(std::move(own), std::move(file), std::move(names), "");
        }
        if (!refusesUnnamed(errno)) return std::unexpected(errno);
    }
    for (int attempt = 1;; ++attempt) {
        auto name = names(attempt);
        if (!name) return std::unexpected(EEXIST);
        FileDescriptor file(::openat(own.get(), name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
        if (!file && errno == EEXIST) continue;
        if (!file) return std::unexpected(errno);
        Descriptors::lockExclusive(file.get(), true);
        return PendingFile(std::move(own), std::move(file), std::move(names), std::move(*name));
    }
}

std::expected<void, int> PendingFile::giveName() {
    const std::string self = "/proc/self/fd/" + std::to_string(file_.get());
    for (int attempt = 1;; ++attempt) {
        auto name = names_(attempt);
        if (!name) return std::unexpected(EEXIST);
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
    if (::renameat(folder_.get(), name_.c_str(), folder_.get(), std::string(target).c_str()) != 0) {
        int error = errno;
        discardName();
        return std::unexpected(Failure{Step::renaming, error});
    }
    name_.clear();
    placed_ = true;
    return {};
}

void PendingFile::sweep(int folder, const std::function<bool(std::string_view name)>& isTemporary) {
    FileDescriptor listed(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listed) return;
    FileDescriptor within(::fcntl(listed.get(), F_DUPFD_CLOEXEC, 0));
    if (!within) return;
    std::unique_ptr<DIR, int (*)(DIR*)> entries(::fdopendir(listed.get()), ::closedir);
    if (!entries) return;
    listed.release();  // the listing owns it now
    std::vector<std::string> candidates;
    while (auto* entry = ::readdir(entries.get()))
        if (isTemporary(entry->d_name)) candidates.emplace_back(entry->d_name);
    entries.reset();

    for (const auto& name : candidates) {
        // A look first, so nothing but a regular file is ever opened (some devices act on it).
        struct stat seen {};
        if (::fstatat(within.get(), name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode)) continue;
        FileDescriptor file(::openat(within.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!file) continue;
        struct stat opened {}, named {};
        if (::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) continue;
        // Held: a writer is between naming and renaming it, or still writing it.
        if (!Descriptors::lockExclusive(file.get(), false)) continue;
        // A writer that let go has renamed its file or removed it; a name still on this very file
        // was left by one that died.
        if (::fstatat(within.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) continue;
        ::unlinkat(within.get(), name.c_str(), 0);
    }
}
