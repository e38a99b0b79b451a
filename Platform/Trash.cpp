/*
 * Moves a file or folder into a freedesktop-style trash folder. The steps run in a fixed order:
 * make sure the trash, "files" and "info" folders exist; claim a free name by creating its
 * ".trashinfo" file exclusively; write the record; then rename the item into "files" under the
 * same name. When writing or renaming fails, the claimed info file is removed again. A name that
 * is already taken moves on to the next numbered suffix, and any other error throws
 * `std::system_error` naming the item.
 */
#include "Platform/Trash.h"

#include "Platform/Descriptors.h"
#include "Platform/FileDescriptor.h"
#include "Platform/Files.h"
#include "Platform/Url.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

[[noreturn]] void fail(int error, const std::filesystem::path& item) {
    throw std::system_error(error, std::generic_category(), "Couldn't move " + item.string() + " to the trash");
}

// Local wall-clock time to the second, with no zone offset; the 19 characters of
// "YYYY-MM-DDTHH:MM:SS" fit in the buffer.
std::string localDeletionDate() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// A folder that already exists is accepted, so repeated trashings reuse it.
void makeFolder(const std::filesystem::path& folder, const std::filesystem::path& item) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) fail(errno, item);
}

}

FreedesktopTrash::FreedesktopTrash(std::filesystem::path folder) : folder_(std::move(folder)) {}

FreedesktopTrash FreedesktopTrash::home() {
    return FreedesktopTrash(Files::dataHome() / "Trash");
}

void FreedesktopTrash::moveToTrash(const std::filesystem::path& given) {
    // A path given with a trailing slash, such as "/a/b/", normalises to an empty filename, so its
    // parent "/a/b" is taken as the item instead.
    auto item = std::filesystem::absolute(given).lexically_normal();
    if (!item.has_filename()) item = item.parent_path();
    std::error_code error;
    // Errors here are ignored, because `makeFolder` below reports any folder that is still
    // missing.
    std::filesystem::create_directories(folder_, error);
    makeFolder(folder_ / "files", item);
    makeFolder(folder_ / "info", item);

    // The info file is claimed first with O_EXCL, so two trashings never pick the same name.
    auto base = item.filename().string();
    // Names tried are "x", "x.2", "x.3" and so on up to "x.9999".
    for (int attempt = 1; attempt < 10000; ++attempt) {
        auto name = attempt == 1 ? base : base + "." + std::to_string(attempt);
        auto info = folder_ / "info" / (name + ".trashinfo");
        FileDescriptor file(::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!file) {
            if (errno == EEXIST) continue;
            fail(errno, item);
        }
        std::string record = "[Trash Info]\nPath=" + Percent::encode(item.string(), "/-._~") +
                             "\nDeletionDate=" + localDeletionDate() + "\n";
        // The descriptor is closed before the rename, so the record is complete before the item
        // moves.
        bool written = Descriptors::writeAll(file.get(), record);
        file.reset();
        auto target = folder_ / "files" / name;
        // `symlink_status` makes a dangling symlink at the target count as taken rather than being
        // followed.
        bool taken = std::filesystem::exists(std::filesystem::symlink_status(target, error));
        if (written && !taken && ::rename(item.c_str(), target.c_str()) == 0) return;
        // The reason is captured before `unlink`, which could overwrite `errno`; a taken target
        // leads to the next suffix, not to an error.
        int reason = !written ? EIO : taken ? EEXIST : errno;
        ::unlink(info.c_str());
        if (reason == EEXIST) continue;
        fail(reason, item);
    }
    // Reached only when every suffix up to 9999 was taken.
    fail(EEXIST, item);
}
