#pragma once
// The one way the system replaces a file it owns, and the one way it keeps an unreadable file.
//
// `writeAtomically` writes the bytes to a temporary file in the destination's own folder, flushes
// them to disk, gives the file its mode and renames it over the destination, so a reader sees the
// old file or the new one and never a part of either; a failure leaves the old file as it was and
// removes the temporary one. `moveAside` renames a file that could not be read before anything
// replaces it, so its contents are kept for the person to look at.
#include "Platform/Iso8601.h"

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Files {

// Throws std::system_error, whose what() names the file and the reason, when any step fails.
void writeAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0644);

// The whole contents of a regular file; nothing when it cannot be opened or read.
std::optional<std::string> read(const std::filesystem::path& path);

// Renames `path` to "<path>.unreadable-<UTC time stamp>" (with "-2", "-3"... when that name is
// taken, never replacing a file) and returns the new path. Throws std::system_error when the
// rename fails.
std::filesystem::path moveAside(const std::filesystem::path& path, Date at = Iso8601::now());

// The same for files whose set-aside name keeps their kind: the name without its extension,
// ".unreadable-", the whole seconds since 1970 of `at` and `extension` ("state.json" at
// 1700000000.7 s becomes "state.unreadable-1700000000.json"; "-2", "-3"... follow the seconds when
// that name is taken).
std::filesystem::path moveAside(const std::filesystem::path& path, Date at, std::string_view extension);

}
