/*
 * Finds the application's folder in the data home, makes it, and claims it for the stores kept
 * there.
 */
#include "PennoakCore/Time/DataFolder.h"

#include "Platform/Files.h"

#include <sys/stat.h>

#include <system_error>

namespace DataFolder {

namespace {
constexpr std::string_view folderName = "ai.brelk.pennoak.mac";
constexpr mode_t ownerOnly = 0700;
}

std::filesystem::path path() { return Files::dataHome() / folderName; }

std::filesystem::path make() {
    auto folder = path();
    std::error_code error;
    std::filesystem::create_directories(folder.parent_path(), error);
    // mkdir's mode passes through the umask, so chmod sets 0700 afterwards; an existing folder
    // makes mkdir fail and is left untouched.
    if (::mkdir(folder.c_str(), ownerOnly) == 0) ::chmod(folder.c_str(), ownerOnly);
    return folder;
}

std::shared_ptr<const FolderClaim> claim() { return FolderClaim::claim(make()); }

}
