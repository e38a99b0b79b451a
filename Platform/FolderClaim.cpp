#include "Platform/FolderClaim.h"

#include "Platform/Descriptors.h"

#include <fcntl.h>

#include <cerrno>
#include <map>
#include <mutex>

namespace {

constexpr const char* lockName = "owner.lock";

// Whether this process's descriptor got the lock: false only when another open file holds it.
struct Attempt {
    FileDescriptor descriptor;
    bool heldElsewhere = false;
};

Attempt lock(const std::filesystem::path& file) {
    // A link in the lock's place is refused rather than followed to a file of someone's choosing.
    FileDescriptor descriptor(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    // On a read-only disk the lock file may exist and open for reading only; flock needs no more.
    if (!descriptor) descriptor.reset(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!descriptor) return {};
    if (Descriptors::lockExclusive(descriptor.get(), false)) return {std::move(descriptor), false};
    return {FileDescriptor(), errno == EWOULDBLOCK};
}

class RefusalCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "folder claim"; }
    std::string message(int) const override { return std::string(FolderClaim::notSaving); }
};

// One name for one folder, however it is written or linked to: two descriptors of one process
// would lock each other out.
std::filesystem::path keyFor(const std::filesystem::path& folder) {
    std::error_code error;
    auto key = std::filesystem::weakly_canonical(std::filesystem::absolute(folder), error);
    if (error) key = std::filesystem::absolute(folder).lexically_normal();
    if (!key.has_filename()) key = key.parent_path();  // "folder/" and "folder/." are "folder"
    return key;
}

std::mutex claimsMutex;
std::map<std::filesystem::path, std::weak_ptr<const FolderClaim>> claims;

}

FolderClaim::FolderClaim(std::filesystem::path folder, FileDescriptor lock, bool readOnly)
    : folder_(std::move(folder)), lock_(std::move(lock)), readOnly_(readOnly) {}

std::shared_ptr<const FolderClaim> FolderClaim::claim(const std::filesystem::path& folder) {
    auto key = keyFor(folder);
    std::lock_guard guard(claimsMutex);
    if (auto held = claims[key].lock()) return held;
    std::erase_if(claims, [](const auto& entry) { return entry.second.expired(); });
    auto attempt = lock(key / lockName);
    std::shared_ptr<const FolderClaim> made(new FolderClaim(key, std::move(attempt.descriptor), attempt.heldElsewhere));
    claims[key] = made;
    return made;
}

std::error_code FolderClaim::refusal() {
    static const RefusalCategory category;
    return {1, category};
}
