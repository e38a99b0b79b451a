#pragma once
// The one way the system reads a file that outside hands can place, the one way it replaces a file
// it owns, and the one way it keeps an unreadable file.
//
// `read` opens without blocking, looks at what it opened and reads only a regular file no larger
// than the caller's limit, so a FIFO, a device, a folder or a huge file in a file's place is an
// answer at once rather than a hang, an endless read or memory filled.
//
// `writeAtomically` writes the bytes to a temporary file in the destination's own folder, flushes
// them to disk, gives the file its mode and renames it over the destination, so a reader sees the
// old file or the new one and never a part of either; a failure leaves the old file as it was and
// removes the temporary one. The temporary file has no name until it is whole and on disk
// (`PendingFile`), so a process killed while writing leaves nothing behind; what a kill between
// naming and renaming leaves, the file's owner removes with `sweepTemporaries` when it loads. `moveAside` renames a file that could not be read before anything
// replaces it, so its contents are kept for the person to look at.
#include "Platform/FileDescriptor.h"
#include "Platform/Iso8601.h"

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Files {

inline constexpr std::uint64_t KiB = 1024, MiB = 1024 * KiB;

// Why a file was not read. Each caller turns it into its own behaviour: a missing file often
// means defaults, the rest a sentence or a file to move aside.
enum class ReadFailure {
    missing,         // nothing there, a link to nothing, or a path through something that is no folder
    folder,          // a folder stands there
    notRegularFile,  // a FIFO, a device or a socket; or a link, where links are refused
    tooLarge,        // larger than the caller's limit: from its size, or it grew past it while read
    unreadable,      // it could not be opened or read (permissions, input and output errors)
};

// Whether the path's last component may be a symbolic link; links before it are always followed.
// A link to a regular file is usually fine, since what it leads to is examined all the same.
enum class Links { follow, refuse };

// A regular file opened for reading (without blocking, closed on exec), and its size then.
struct OpenedFile {
    FileDescriptor file;
    std::uint64_t size = 0;
};

// The regular file at `path`, opened for a reader that follows it as it grows.
std::expected<OpenedFile, ReadFailure> openRegular(const std::filesystem::path& path, Links links = Links::follow);

// The size the attributes of the regular file at `path` carry, looked at without opening it, so a
// reader that may not open the file still learns it: none when nothing is there, it is no regular
// file or its attributes can't be read.
std::optional<std::uint64_t> regularFileSize(const std::filesystem::path& path);

// The whole contents of the regular file at `path`, at most `limit` bytes: a larger file is
// refused from its size before a byte is read, and one that grows past the limit while it is read
// is refused as well.
std::expected<std::string, ReadFailure> read(const std::filesystem::path& path, std::uint64_t limit,
                                             Links links = Links::follow);

// The forms below that take a `folder` find `path` through it: a descriptor of the folder `path`
// lies in (O_PATH will do), in which `path`'s file name is looked up, so a folder that was swapped
// for a link after it was opened is not followed and the folder opened is the one read and written
// (FolderClaim.h). `path` is a name alone, or a path whose folder is that one: it leads there, or it
// is where the folder was claimed. Any other path, even one of a folder inside it, is refused: they
// throw std::system_error (EINVAL) naming it, and touch nothing. `path` still names the file in
// failures and in what is returned. AT_FDCWD finds `path` itself, as the forms without a folder do.
std::expected<std::string, ReadFailure> read(int folder, const std::filesystem::path& path, std::uint64_t limit,
                                             Links links = Links::follow);
// How a call relative to `folder` names `path`: its file name in a folder (refusing a path of another
// folder, as above), `path` itself for AT_FDCWD.
std::filesystem::path within(int folder, const std::filesystem::path& path);

// Throws std::system_error, whose what() names the file and the reason, when any step fails.
void writeAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0644);
void writeAtomically(int folder, const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0644);
// The same through a temporary file named `temporaryName` in the destination's folder, created
// with `mode` and named exclusively (a name that is taken is refused), for a file whose format
// names its temporary file. A failure to create or name it names the temporary file; every other
// failure names the destination.
void writeAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode,
                     std::string_view temporaryName);

// Whether `name` is one `writeAtomically` gives a temporary file beside `path`: ".<name>.tmp-" and
// six letters or digits.
bool isTemporaryOf(const std::filesystem::path& path, std::string_view name);

// Removes the temporary files `writeAtomically` left beside `path` that are leftovers of a writer
// that died (`PendingFile::removeLeftover`: marked as its own, held by no living writer); nothing
// else is touched, and nothing is reported. It lists the folder, so it is for a store's load, not
// its every save.
void sweepTemporaries(const std::filesystem::path& path);
void sweepTemporaries(int folder, const std::filesystem::path& path);
// The same for a file whose format names its temporary files: the leftovers `isTemporary` accepts.
void sweepTemporaries(const std::filesystem::path& path, const std::function<bool(std::string_view name)>& isTemporary);

// `folder` and every missing folder above it, each one made with `mode`; folders that exist are left
// as they are. Throws std::system_error naming the folder that could not be made.
void createFolders(const std::filesystem::path& folder, mode_t mode);

// Renames `path` to "<path>.unreadable-<UTC time stamp>" (with "-2", "-3"... when that name is
// taken, never replacing a file) and returns the new path. Throws std::system_error when the
// rename fails.
std::filesystem::path moveAside(const std::filesystem::path& path, Date at = Iso8601::now());
std::filesystem::path moveAside(int folder, const std::filesystem::path& path, Date at = Iso8601::now());

// Only for the time store, whose set-aside name is part of its file format: `prefix`, the UTC time
// stamp of `at` with ":" written "-", and `extension`, beside `path` ("store.json" becomes
// "store.unreadable-2026-03-02T09-15-00Z.json"; "-2", "-3"... come before the extension when that
// name is taken). Never replaces a file; throws std::system_error when the rename fails.
std::filesystem::path moveAside(const std::filesystem::path& path, std::string_view prefix, Date at,
                                std::string_view extension);
std::filesystem::path moveAside(int folder, const std::filesystem::path& path, std::string_view prefix, Date at,
                                std::string_view extension);

// Where the person's programs keep their data: $XDG_DATA_HOME when it is an absolute path, else
// ~/.local/share.
std::filesystem::path dataHome();

// Only for the workbench document, whose set-aside name is part of its file format: the name
// without its extension, ".unreadable-", the whole seconds since 1970 of `at` and `extension`
// ("state.json" at 1700000000.7 s becomes "state.unreadable-1700000000.json"; "-2", "-3"... follow
// the seconds when that name is taken). Every other file uses the scheme above.
std::filesystem::path moveAside(const std::filesystem::path& path, Date at, std::string_view extension);

}
