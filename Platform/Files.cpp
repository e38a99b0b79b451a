#include "Platform/Files.h"

#include "Platform/Descriptors.h"
#include "Platform/FileDescriptor.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <system_error>

namespace Files {
namespace {

[[noreturn]] void fail(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

}

std::optional<std::string> read(const std::filesystem::path& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat info;
    if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    std::string bytes;
    char buffer[1 << 16];
    while (true) {
        ssize_t count = Descriptors::readSome(file.get(), buffer, sizeof buffer);
        if (count == 0) return bytes;
        if (count < 0) return std::nullopt;
        bytes.append(buffer, static_cast<size_t>(count));
    }
}

void writeAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    auto folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    std::string temporary = (folder / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
    FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    const std::string writing = "Couldn't write " + path.string();
    if (!file) fail(errno, writing);
    auto discard = [&](int error) {
        file.reset();
        ::unlink(temporary.c_str());
        fail(error, writing);
    };
    if (!Descriptors::writeAll(file.get(), bytes)) discard(errno);
    if (::fchmod(file.get(), mode) != 0) discard(errno);
    if (::fsync(file.get()) != 0) discard(errno);
    file.reset();
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        fail(error, writing);
    }
    // The rename itself lasts once the folder's entry is on disk; a folder that cannot be
    // flushed leaves the new file in place all the same.
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory) ::fsync(directory.get());
}

namespace {

// Renames `path` to the first of `name(1)`, `name(2)`, ... that is free. The rename itself refuses
// an existing name, so a file that appears meanwhile is never replaced either.
std::filesystem::path moveToFreeName(const std::filesystem::path& path,
                                     const std::function<std::filesystem::path(int)>& name) {
    for (int attempt = 1;; ++attempt) {
        std::filesystem::path target = name(attempt);
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return target;
        if (errno == EINVAL || errno == ENOSYS) {
            // A file system without the flag: a hard link refuses an existing name just the same.
            if (::link(path.c_str(), target.c_str()) == 0) {
                ::unlink(path.c_str());
                return target;
            }
        }
        if (errno != EEXIST) fail(errno, "Couldn't move the unreadable " + path.string() + " aside");
    }
}

}

std::filesystem::path moveAside(const std::filesystem::path& path, Date at) {
    std::string stamp;
    for (char c : Iso8601::format(at))
        if (c != '-' && c != ':') stamp += c;  // 20261214T092155Z
    const std::string base = path.string() + ".unreadable-" + stamp;
    return moveToFreeName(path, [&](int attempt) {
        return attempt == 1 ? std::filesystem::path(base) : std::filesystem::path(base + "-" + std::to_string(attempt));
    });
}

std::filesystem::path moveAside(const std::filesystem::path& path, Date at, std::string_view extension) {
    auto seconds = std::chrono::floor<std::chrono::seconds>(at.time_since_epoch()).count();
    const std::string base = (path.parent_path() / path.stem()).string() + ".unreadable-" + std::to_string(seconds);
    return moveToFreeName(path, [&](int attempt) {
        return std::filesystem::path(base + (attempt == 1 ? "" : "-" + std::to_string(attempt)) +
                                     std::string(extension));
    });
}

}
