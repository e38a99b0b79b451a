#include "Platform/FolderClaim.h"

#include "Platform/Descriptors.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <mutex>

namespace {

constexpr const char* olderLockName = "owner.lock";

// Whether this process's descriptor got the lock: false only when another open file holds it.
struct Attempt {
    FileDescriptor descriptor;
    bool heldElsewhere = false;
};

// "owner.lock" in `folder`, locked. Only a regular file is opened, and never through a link, so
// nothing in its place is followed, made elsewhere, blocked on or written to.
Attempt lockOlder(int folder) {
    struct stat facts {};
    if (::fstatat(folder, olderLockName, &facts, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(facts.st_mode)) return {};
    constexpr int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    FileDescriptor descriptor(::openat(folder, olderLockName, O_RDWR | O_CREAT | flags, 0600));
    // On a read-only disk the lock file may exist and open for reading only; flock needs no more.
    if (!descriptor) descriptor.reset(::openat(folder, olderLockName, O_RDONLY | flags));
    if (!descriptor || ::fstat(descriptor.get(), &facts) != 0 || !S_ISREG(facts.st_mode)) return {};
    if (Descriptors::lockExclusive(descriptor.get(), false)) return {std::move(descriptor), false};
    return {FileDescriptor(), errno == EWOULDBLOCK};
}

class RefusalCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "folder claim"; }
    std::string message(int) const override { return std::string(FolderClaim::notSaving); }
};

// The folder's path as the claim names it: absolute, with links resolved.
std::filesystem::path pathFor(const std::filesystem::path& folder) {
    std::error_code error;
    auto path = std::filesystem::weakly_canonical(std::filesystem::absolute(folder), error);
    if (error) path = std::filesystem::absolute(folder).lexically_normal();
    if (!path.has_filename()) path = path.parent_path();  // "folder/" and "folder/." are "folder"
    return path;
}

// One folder, however it is written or linked to: two descriptors of one process would lock each
// other out.
struct Identity {
    dev_t device;
    ino_t inode;
    auto operator<=>(const Identity&) const = default;
};

std::mutex claimsMutex;
std::map<Identity, std::weak_ptr<const FolderClaim>> claims;

}

FolderClaim::FolderClaim(std::filesystem::path folder, FileDescriptor opened, FileDescriptor olderLock, bool readOnly,
                         Step failed, int error)
    : folder_(std::move(folder)), opened_(std::move(opened)), olderLock_(std::move(olderLock)), readOnly_(readOnly),
      failed_(failed), error_(error) {}

std::shared_ptr<const FolderClaim> FolderClaim::claim(const std::filesystem::path& folder) {
    auto path = pathFor(folder);
    FileDescriptor opened(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat facts {};
    if (!opened || ::fstat(opened.get(), &facts) != 0) {
        // Nothing is held, so there is nothing to share: this claim writes nothing and says why.
        int error = errno;
        return std::shared_ptr<const FolderClaim>(new FolderClaim(path, {}, {}, false, Step::opening, error));
    }
    Identity identity{facts.st_dev, facts.st_ino};
    std::lock_guard guard(claimsMutex);
    if (auto held = claims[identity].lock()) return held;
    std::erase_if(claims, [](const auto& entry) { return entry.second.expired(); });

    bool readOnly = false;
    Step failed = Step::none;
    int error = 0;
    FileDescriptor olderLock;
    if (Descriptors::lockExclusive(opened.get(), false)) {
        auto older = lockOlder(opened.get());
        // An older copy owns the folder: this one reads, and leaves the folder's lock to the next.
        readOnly = older.heldElsewhere;
        if (readOnly) ::flock(opened.get(), LOCK_UN);
        olderLock = std::move(older.descriptor);
    } else if (errno == EWOULDBLOCK) {
        readOnly = true;
    } else {
        failed = Step::locking;
        error = errno;
    }
    std::shared_ptr<const FolderClaim> made(
        new FolderClaim(path, std::move(opened), std::move(olderLock), readOnly, failed, error));
    claims[identity] = made;
    return made;
}

int FolderClaim::folderToRead(const FolderClaim* claim) {
    return claim && claim->opened_ ? claim->opened_.get() : AT_FDCWD;
}

int FolderClaim::folderToWrite(const FolderClaim* claim) {
    if (!claim) return AT_FDCWD;
    if (claim->readOnly_) throw std::system_error(refusal());
    auto failed = [&](const char* step) {
        return std::system_error(claim->error_, std::generic_category(),
                                 std::string("Couldn't ") + step + " the folder " + claim->folder_.string());
    };
    switch (claim->failed_) {
    case Step::none: break;
    case Step::opening: throw failed("open");
    case Step::locking: throw failed("lock");
    }
    return claim->opened_.get();
}

bool FolderClaim::claimedAt(int folder, const std::filesystem::path& path) {
    struct stat facts {};
    std::error_code error;
    auto written = std::filesystem::absolute(path, error).lexically_normal();
    if (error || ::fstat(folder, &facts) != 0) return false;
    if (!written.has_filename()) written = written.parent_path();  // "folder/" is "folder"
    std::lock_guard guard(claimsMutex);
    auto found = claims.find(Identity{facts.st_dev, facts.st_ino});
    auto claim = found == claims.end() ? nullptr : found->second.lock();
    return claim && claim->opened_.get() == folder && claim->folder_ == written;
}

std::error_code FolderClaim::refusal() {
    static const RefusalCategory category;
    return {1, category};
}
