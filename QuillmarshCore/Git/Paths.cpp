/*
 * Path answers built on POSIX calls. canonical first standardizes a location by names alone with
 * absoluteWithoutDots. It then climbs toward the root until realpath resolves a prefix, and puts
 * back the components it set aside on the way. standardized shares that name-only step; kind uses
 * lstat, so a final link is reported rather than followed; home falls back from HOME to the
 * password database to the root.
 */
#include "QuillmarshCore/Git/Paths.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Paths {
namespace {

// Absolute, without empty or "." components, each ".." taking away the one before it.
std::filesystem::path absoluteWithoutDots(const std::filesystem::path& location) {
    std::error_code ignored;
    // A relative path is joined to the current directory; if that fails, the error is dropped, the
    // result is an empty path and the loop leaves just "/".
    auto absolute = location.is_absolute() ? location : std::filesystem::absolute(location, ignored);
    std::filesystem::path out = "/";
    for (const auto& component : absolute.relative_path()) {
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            // A ".." at the root stays at the root, so "/a/../.." gives "/".
            if (out.has_relative_path()) out = out.parent_path();
            continue;
        }
        out /= component;
    }
    return out;
}

std::optional<std::filesystem::path> resolved(const std::filesystem::path& path) {
    // With a null buffer realpath allocates the result, which the unique_ptr frees; it fails when
    // any component is missing.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real) return std::nullopt;
    return std::filesystem::path(real.get());
}

}

std::filesystem::path canonical(const std::filesystem::path& location) {
    auto probe = absoluteWithoutDots(location);
    std::vector<std::filesystem::path> setAside;  // innermost first
    // The root itself is never passed to realpath. Example: for "/x/new/a" where only "/x" exists
    // and resolves to "/y", "a" and then "new" are set aside, and the result is "/y/new/a".
    while (probe.has_relative_path()) {
        if (auto real = resolved(probe)) {
            for (auto component = setAside.rbegin(); component != setAside.rend(); ++component) *real /= *component;
            return *real;
        }
        setAside.push_back(probe.filename());
        probe = probe.parent_path();
    }
    // No leading part other than the root resolved, so the name-only form is returned.
    return absoluteWithoutDots(location);
}

Kind kind(const std::filesystem::path& path) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return Kind::missing;
    if (S_ISREG(info.st_mode)) return Kind::file;
    if (S_ISDIR(info.st_mode)) return Kind::directory;
    if (S_ISLNK(info.st_mode)) return Kind::symlink;
    return Kind::other;
}

std::filesystem::path home() {
    // An empty or relative HOME is passed over.
    if (const char* variable = std::getenv("HOME"); variable && variable[0] == '/') return variable;
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return "/";
}

std::string standardized(const std::string& path) {
    // Relative paths are returned untouched, with their dots.
    if (!path.starts_with('/')) return path;
    return absoluteWithoutDots(path).string();
}

}
