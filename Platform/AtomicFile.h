#pragma once
// The one way the system replaces a file of its own, and the one way it keeps a file it could not
// read: a whole new file or none (a temporary file in the same folder, flushed to disk, then
// renamed over the old one), and an unreadable file moved aside within its folder, never over
// anything already there.
#include "Platform/Iso8601.h"

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace AtomicFile {

// A write that did not happen; the file at the path is as it was. `what()` is the sentence.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Replaces the file at `path` with `bytes`, or throws `Error` and leaves it as it was. The folder
// must exist. A new file gets `mode`; a replaced one keeps its own permissions.
void write(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0644);

// The name an unreadable file is set aside under, in its folder: its name without the extension,
// ".unreadable-", the whole seconds since 1970 of `now`, and `extension` ("state.json" at
// 1700000000.7 s becomes "state.unreadable-1700000000.json").
std::filesystem::path asideName(const std::filesystem::path& path, Date now, std::string_view extension);

// Moves the file at `path` to its aside name. When that name is taken (an earlier copy set aside
// in the same second), "-2", "-3", ... follow the seconds; an existing file is never replaced.
// The new location, or the sentence saying why the file stayed where it was.
std::expected<std::filesystem::path, std::string> setAside(const std::filesystem::path& path, Date now,
                                                           std::string_view extension);

}
