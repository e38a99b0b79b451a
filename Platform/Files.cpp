#include "Platform/Files.h"

#include "Platform/Descriptors.h"
#include "Platform/FileDescriptor.h"
#include "Platform/FolderClaim.h"
#include "Platform/PendingFile.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace Files {
namespace {

[[noreturn]] void fail(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

}

namespace {

ReadFailure openFailure(int error, Links links) {
    if (error == ENOENT || error == ENOTDIR) return ReadFailure::missing;
    if (error == ELOOP && links == Links::refuse) return ReadFailure::notRegularFile;
    return ReadFailure::unreadable;
}

std::optional<ReadFailure> kindFailure(mode_t mode) {
    if (S_ISREG(mode)) return std::nullopt;
    return S_ISDIR(mode) ? ReadFailure::folder : ReadFailure::notRegularFile;
}

}

namespace {

// Whether `path` is a file of the folder `folder` is a descriptor of: a name alone, or a path whose
// folder was claimed at that spelling or leads to that folder now.
bool liesIn(int folder, const std::filesystem::path& path) {
    const auto parent = path.parent_path();
    if (parent.empty() || FolderClaim::claimedAt(folder, parent)) return true;
    struct stat opened {}, named {};
    return ::fstat(folder, &opened) == 0 && ::stat(parent.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

}

std::filesystem::path within(int folder, const std::filesystem::path& path) {
    if (folder == AT_FDCWD) return path;
    if (!liesIn(folder, path)) fail(EINVAL, path.string() + " isn't in the folder it was to be found through");
    return path.filename();
}

namespace {

std::expected<OpenedFile, ReadFailure> openRegular(int folder, const std::filesystem::path& path, Links links) {
    // A look before the open keeps us from opening a device at all (some act on being opened); the
    // open itself never blocks, and what was opened is examined again, since it may have changed.
    const auto name = within(folder, path);
    struct stat info;
    int looked = ::fstatat(folder, name.c_str(), &info, links == Links::refuse ? AT_SYMLINK_NOFOLLOW : 0);
    if (looked != 0) return std::unexpected(openFailure(errno, links));
    if (links == Links::refuse && S_ISLNK(info.st_mode)) return std::unexpected(ReadFailure::notRegularFile);
    if (auto failure = kindFailure(info.st_mode)) return std::unexpected(*failure);
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (links == Links::refuse ? O_NOFOLLOW : 0);
    FileDescriptor file(::openat(folder, name.c_str(), flags));
    if (!file) return std::unexpected(openFailure(errno, links));
    if (::fstat(file.get(), &info) != 0) return std::unexpected(ReadFailure::unreadable);
    if (auto failure = kindFailure(info.st_mode)) return std::unexpected(*failure);
    return OpenedFile{std::move(file), static_cast<std::uint64_t>(info.st_size)};
}

}

std::expected<OpenedFile, ReadFailure> openRegular(const std::filesystem::path& path, Links links) {
    return openRegular(AT_FDCWD, path, links);
}

std::optional<std::uint64_t> regularFileSize(const std::filesystem::path& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

std::expected<std::string, ReadFailure> read(const std::filesystem::path& path, std::uint64_t limit, Links links) {
    return read(AT_FDCWD, path, limit, links);
}

std::expected<std::string, ReadFailure> read(int folder, const std::filesystem::path& path, std::uint64_t limit,
                                             Links links) {
    auto opened = openRegular(folder, path, links);
    if (!opened) return std::unexpected(opened.error());
    if (opened->size > limit) return std::unexpected(ReadFailure::tooLarge);
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(opened->size));
    char buffer[1 << 16];
    while (true) {
        // One byte past the limit is asked for, so a file that grew is known to be too large.
        std::uint64_t room = limit - bytes.size();
        std::size_t asked = room < sizeof buffer ? static_cast<std::size_t>(room) + 1 : sizeof buffer;
        ssize_t count = Descriptors::readSome(opened->file.get(), buffer, asked);
        if (count == 0) return bytes;
        if (count < 0) return std::unexpected(ReadFailure::unreadable);
        if (static_cast<std::uint64_t>(count) > room) return std::unexpected(ReadFailure::tooLarge);
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
}

namespace {

// Six letters or digits, as mkstemp would choose them.
std::string randomSuffix() {
    static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6];
    if (RAND_bytes(bytes, int(sizeof bytes)) != 1) throw std::runtime_error("The system gave no random bytes.");
    std::string out;
    for (auto byte : bytes) out += alphabet[byte % alphabet.size()];
    return out;
}

std::string temporaryPrefix(const std::filesystem::path& path) { return "." + path.filename().string() + ".tmp-"; }

std::filesystem::path folderOf(const std::filesystem::path& path) {
    return path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
}

// Writes `bytes` to a pending file in `path`'s folder (`folder`, or opened from `path` for
// AT_FDCWD), gives it `mode`, flushes it and renames it over `path`; on a failure the pending file
// goes and the old file stays. A failure to make the file, or to give it its name, is worded
// `naming`; every other one `writing`.
void writeThrough(int folder, const std::filesystem::path& path, std::string_view bytes, mode_t created, mode_t mode,
                  const PendingFile::Names& names, const std::string& naming, const std::string& writing) {
    const auto name = folder == AT_FDCWD ? path.filename() : within(folder, path);
    FileDescriptor directory;
    if (folder == AT_FDCWD) {
        directory.reset(::open(folderOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!directory) fail(errno, naming);
        folder = directory.get();
    }
    auto file = PendingFile::create(folder, created, names);
    if (!file) fail(file.error(), naming);
    if (!Descriptors::writeAll(file->get(), bytes)) fail(errno, writing);
    if (auto moded = file->setMode(mode); !moded) fail(moded.error(), writing);
    if (::fsync(file->get()) != 0) fail(errno, writing);
    if (auto placed = file->replace(name.string()); !placed)
        fail(placed.error().error, placed.error().step == PendingFile::Step::naming ? naming : writing);
    // The rename itself lasts once the folder's entry is on disk; a folder that cannot be
    // flushed leaves the new file in place all the same.
    FileDescriptor flushed(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (flushed) ::fsync(flushed.get());
}

}

void writeAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    writeAtomically(AT_FDCWD, path, bytes, mode);
}

void writeAtomically(int folder, const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    const std::string prefix = temporaryPrefix(path);
    const std::string writing = "Couldn't write " + path.string();
    auto names = [prefix](int attempt) -> std::optional<std::string> {
        if (attempt > 100) return std::nullopt;
        return prefix + randomSuffix();
    };
    // Private until it is whole, as a file made by mkstemp would be.
    writeThrough(folder, path, bytes, 0600, mode, names, writing, writing);
}

void writeAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode,
                     std::string_view temporaryName) {
    const std::string name(temporaryName);
    auto names = [name](int attempt) -> std::optional<std::string> {
        if (attempt > 1) return std::nullopt;
        return name;
    };
    writeThrough(AT_FDCWD, path, bytes, mode, mode, names, "Couldn't write " + (folderOf(path) / name).string(),
                 "Couldn't write " + path.string());
}

bool isTemporaryOf(const std::filesystem::path& path, std::string_view name) {
    const std::string prefix = temporaryPrefix(path);
    if (!name.starts_with(prefix) || name.size() != prefix.size() + 6) return false;
    return std::ranges::all_of(name.substr(prefix.size()), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

void sweepTemporaries(const std::filesystem::path& path) { sweepTemporaries(AT_FDCWD, path); }

void sweepTemporaries(int folder, const std::filesystem::path& path) {
    const auto file = within(folder, path);
    const auto isTemporary = [&](std::string_view name) { return isTemporaryOf(file, name); };
    if (folder != AT_FDCWD) return PendingFile::sweep(folder, isTemporary);
    sweepTemporaries(path, isTemporary);
}

void sweepTemporaries(const std::filesystem::path& path, const std::function<bool(std::string_view name)>& isTemporary) {
    FileDescriptor folder(::open(folderOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder) PendingFile::sweep(folder.get(), isTemporary);
}

void createFolders(const std::filesystem::path& folder, mode_t mode) {
    std::vector<std::filesystem::path> missing;
    for (auto at = folder; !at.empty(); at = at.parent_path()) {
        struct stat facts {};
        if (::stat(at.c_str(), &facts) == 0) break;
        missing.push_back(at);
        if (at == at.parent_path()) break;
    }
    for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
        if (::mkdir(at->c_str(), mode) != 0) {
            if (errno == EEXIST) continue;
            fail(errno, "Couldn't create the folder " + at->string());
        }
        // The process's file mode mask must not widen or narrow what the caller asked for.
        ::chmod(at->c_str(), mode);
    }
}

namespace {

// Renames `path` to the first of `name(1)`, `name(2)`, ... that is free, all of them found through
// `folder`. The rename itself refuses an existing name, so a file that appears meanwhile is never
// replaced either.
std::filesystem::path moveToFreeName(int folder, const std::filesystem::path& path,
                                     const std::function<std::filesystem::path(int)>& name) {
    const auto from = within(folder, path);
    for (int attempt = 1;; ++attempt) {
        std::filesystem::path target = name(attempt);
        const auto to = within(folder, target);
        if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return target;
        if (errno == EINVAL || errno == ENOSYS) {
            // A file system without the flag: a hard link refuses an existing name just the same.
            if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) == 0) {
                ::unlinkat(folder, from.c_str(), 0);
                return target;
            }
        }
        if (errno != EEXIST) fail(errno, "Couldn't move the unreadable " + path.string() + " aside");
    }
}

}

std::filesystem::path moveAside(const std::filesystem::path& path, Date at) { return moveAside(AT_FDCWD, path, at); }

std::filesystem::path moveAside(int folder, const std::filesystem::path& path, Date at) {
    std::string stamp;
    for (char c : Iso8601::format(at))
        if (c != '-' && c != ':') stamp += c;  // 20261214T092155Z
    const std::string base = path.string() + ".unreadable-" + stamp;
    return moveToFreeName(folder, path, [&](int attempt) {
        return attempt == 1 ? std::filesystem::path(base) : std::filesystem::path(base + "-" + std::to_string(attempt));
    });
}

std::filesystem::path moveAside(const std::filesystem::path& path, Date at, std::string_view extension) {
    auto seconds = std::chrono::floor<std::chrono::seconds>(at.time_since_epoch()).count();
    const std::string base = (path.parent_path() / path.stem()).string() + ".unreadable-" + std::to_string(seconds);
    return moveToFreeName(AT_FDCWD, path, [&](int attempt) {
        std::string name = base;
        if (attempt != 1) {
            name += '-';
            name += std::to_string(attempt);
        }
        name += extension;
        return std::filesystem::path(name);
    });
}

std::filesystem::path moveAside(const std::filesystem::path& path, std::string_view prefix, Date at,
                                std::string_view extension) {
    return moveAside(AT_FDCWD, path, prefix, at, extension);
}

std::filesystem::path moveAside(int folder, const std::filesystem::path& path, std::string_view prefix, Date at,
                                std::string_view extension) {
    std::string stamp = Iso8601::format(std::chrono::floor<std::chrono::seconds>(at));
    std::replace(stamp.begin(), stamp.end(), ':', '-');
    const std::string base = (path.parent_path() / (std::string(prefix) + stamp)).string();
    return moveToFreeName(folder, path, [&](int attempt) {
        std::string name = base;
        if (attempt > 1) name.append("-").append(std::to_string(attempt));
        return std::filesystem::path(name.append(extension));
    });
}

std::filesystem::path dataHome() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') return data;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "/") / ".local/share";
}

}
