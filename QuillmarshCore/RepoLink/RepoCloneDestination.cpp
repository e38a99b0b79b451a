/*
 * Decides where a clone lands and whether that folder can take it. The destination is the parent
 * joined with the source's name. `place` checks, from cheapest to slowest: the process-wide
 * registry of running clones, the caller's own list, whether anything exists, whether it is a
 * folder, whether it is empty, and last whether it already holds the same repository. That last
 * step runs git through `isClone`, on the caller's thread.
 */
#include "QuillmarshCore/RepoLink/RepoCloneDestination.h"

#include "Platform/Text.h"
#include "QuillmarshCore/Git/Git.h"
#include "QuillmarshCore/Git/GitHubRepository.h"
#include "QuillmarshCore/Git/Paths.h"
#include "QuillmarshCore/RepoLink/RepoCloneRun.h"
#include "QuillmarshCore/RepoLink/RepoDetection.h"

#include <algorithm>

namespace RepoClone {
namespace {

// Empty only when the listing succeeds and finds nothing; a folder that can't be listed counts as
// holding something.
bool isEmptyFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    return !error && entries == std::filesystem::directory_iterator();
}

}

std::filesystem::path defaultParent(const std::filesystem::path& home) { return home / "code"; }

std::filesystem::path destination(const Source& source, const std::filesystem::path& parent) {
    return parent / source.name;
}

Place place(const std::filesystem::path& destination, const Source& source,
            const std::vector<std::filesystem::path>& cloning) {
    // The registry comes first because a running clone has already made its folder, which would
    // otherwise read as taken.
    if (Run::isInFlight(destination)) return Place::beingCloned();
    const auto resolved = Paths::canonical(destination);
    if (std::any_of(cloning.begin(), cloning.end(),
                    [&](const std::filesystem::path& other) { return Paths::canonical(other) == resolved; }))
        return Place::beingCloned();
    if (Paths::kind(destination) == Paths::Kind::missing) return Place::free();
    std::error_code error;
    // `is_directory` follows symlinks, so a link to a folder is judged by that folder; an error
    // counts as not a folder.
    if (!std::filesystem::is_directory(destination, error)) return Place::taken(false);
    if (isEmptyFolder(destination)) return Place::free();
    return Place::taken(isClone(source, destination));
}

bool isClone(const Source& source, const std::filesystem::path& folder) {
    std::filesystem::path top;
    try {
        top = RepoDetection::top(folder);
    } catch (const std::exception&) { return false; }
    // A folder nested somewhere inside another work tree has a different top, so it is never taken
    // for a clone.
    if (Paths::canonical(top) != Paths::canonical(folder)) return false;
    std::string remote;
    try {
        remote = Git::line(Git::run({"remote", "get-url", "origin"}, folder));
    } catch (const std::exception&) { return false; }
    // When both addresses yield slugs, the slugs alone decide, so an https and an ssh address of
    // one repository match. Otherwise the address must match byte for byte.
    if (source.slug)
        if (auto remoteSlug = GitHubRepository::slug(remote))
            return Text::lowercased(*remoteSlug) == Text::lowercased(*source.slug);
    return remote == source.url;
}

std::string shown(const std::filesystem::path& path, const std::filesystem::path& home) {
    const auto text = Paths::standardized(path.string());
    const auto homeText = Paths::standardized(home.string());
    if (text == homeText) return "~";
    // With home /Users/a, /Users/a/code/x shows as ~/code/x. The added "/" keeps /Users/ab from
    // showing as ~b.
    if (text.starts_with(homeText + "/")) return "~" + text.substr(homeText.size());
    return text;
}

std::string takenSentence(const std::filesystem::path& path, const std::filesystem::path& home) {
    return shown(path, home) + " already exists. Choose another folder, or use it if it's this repository.";
}

std::string beingClonedSentence(const std::filesystem::path& path, const std::optional<std::string>& project,
                                const std::filesystem::path& home) {
    return shown(path, home) + " is being cloned" + (project ? " for the project " + *project : std::string()) +
           " right now. Choose another folder.";
}

}
