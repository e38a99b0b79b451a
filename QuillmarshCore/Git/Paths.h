#pragma once
// Answers about file locations for code that compares folders or copies and cleans up paths:
// the canonical form of a location that may not exist yet, what a path names without following a
// final symbolic link, and the user's home folder. They read the file system and change nothing.
#include <filesystem>
#include <string>

namespace Paths {

enum class Kind { missing, file, directory, symlink, other };

// `location` made absolute and standardized ("." and ".." taken out), then with the longest
// existing leading part resolved by realpath and the rest appended as it was. Never fails.
std::filesystem::path canonical(const std::filesystem::path& location);

// A path that begins with "/" with "." and ".." taken out by their names alone (no link is
// followed, nothing is read) and without a trailing "/" (other than the root's); any other path as
// it is.
std::string standardized(const std::string& path);

// What `path` names, by lstat; `missing` when it cannot be examined. Never fails.
Kind kind(const std::filesystem::path& path);

// The user's home folder: HOME when it is an absolute path, else the password database's entry for
// the real user, else "/".
std::filesystem::path home();

}
