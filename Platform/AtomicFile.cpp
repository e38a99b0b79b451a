/*
 * Writes files whole or not at all, and moves unreadable files aside. `write` makes a hidden
 * temporary file beside the target with mkostemp and gives it the permissions of the file it
 * replaces, or the given mode. It then writes and flushes the temporary, renames it over the
 * target and flushes the folder. A failure before or at the rename removes the temporary and
 * throws `Error` naming the step. `setAside` tries the aside name and then numbered variants,
 * moving only with a rename that refuses existing names, and answers the new path or a sentence.
 */
#include "Platform/AtomicFile.h"

#include "Platform/Descriptors.h"
#include "Platform/FileDescriptor.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace AtomicFile {

namespace {

std::string quoted(const std::filesystem::path& path) { return "\u201C" + path.string() + "\u201D"; }

// Callers save errno before any cleanup call, since closing or unlinking can change it.
[[noreturn]] void fail(const std::filesystem::path& path, std::string_view step, int error) {
    throw Error("Couldn't save " + quoted(path) + " (" + std::string(step) + ": " + std::strerror(error) +
                "). The file was left as it was.");
}

// Renames without replacing: false with errno EEXIST when `to` exists.
bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // EINVAL or ENOSYS mean the flag or the call is not supported; any other errno, EEXIST among
    // them, goes back to the caller as it stands.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a hard link refuses an existing name just the same.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

}

void write(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    // A bare file name lives in the current folder, which the pattern and the final folder flush
    // both need.
    auto folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    // For "state.json" in "/d" the pattern is "/d/.state.json.XXXXXX": hidden, and in the same
    // folder, so the rename never crosses file systems.
    std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    // mkostemp rewrites the Xs in place, so it needs a writable copy ending in NUL.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    FileDescriptor file(::mkostemp(name.data(), O_CLOEXEC));
    if (!file) fail(path, "creating a temporary file", errno);
    std::filesystem::path temporary(name.data());
    auto discard = [&](std::string_view step) {
        int error = errno;
        file.reset();
        ::unlink(temporary.c_str());
        fail(path, step, error);
    };
    struct stat existing {};
    // A file that stat finds keeps all its permission bits, setuid, setgid and sticky included
    // (mask 07777); when stat fails the new file gets `mode`.
    mode_t wanted = ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : mode;
    if (::fchmod(file.get(), wanted) != 0) discard("setting permissions");
    if (!Descriptors::writeAll(file.get(), bytes)) discard("writing");
    // The contents reach the disk before the name moves, so the renamed file is never one whose
    // data is still unwritten.
    if (::fsync(file.get()) != 0) discard("flushing");
    file.reset();
    // rename swaps the name in one step: readers see the old file or the new one, never a partial
    // write.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        fail(path, "replacing the file", error);
    }
    // The rename lives in the folder; flush it too so the new file survives a crash.
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory) ::fsync(directory.get());
}

std::filesystem::path asideName(const std::filesystem::path& path, Date now, std::string_view extension) {
    // floor rounds down, also before 1970: 1700000000.7 s gives 1700000000.
    auto seconds = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
    return path.parent_path() /
           (path.stem().string() + ".unreadable-" + std::to_string(seconds) + std::string(extension));
}

std::expected<std::filesystem::path, std::string> setAside(const std::filesystem::path& path, Date now,
                                                           std::string_view extension) {
    auto first = asideName(path, now, extension);
    // For "state.unreadable-1700000000.json", base drops ".json", so attempt 3 yields
    // "state.unreadable-1700000000-3.json".
    auto base = first.parent_path() / first.stem();
    for (int attempt = 1; attempt <= 100; ++attempt) {
        auto target =
            attempt == 1
                ? first
                : std::filesystem::path(base.string() + "-" + std::to_string(attempt) + std::string(extension));
        if (renameNoReplace(path, target)) return target;
        // Only a taken name moves on to the next number; any other failure stops at once.
        if (errno != EEXIST) {
            return std::unexpected("Couldn't move " + quoted(path) + " aside (" + std::strerror(errno) +
                                   "). The file was left as it was.");
        }
    }
    return std::unexpected("Couldn't move " + quoted(path) +
                           " aside: too many earlier copies beside it. The file was left as it was.");
}

}
