#pragma once
// Where a clone goes: a folder named after its source inside a parent the person picks ("code" in
// the home folder by default), and whether that folder is free, already holds the repository,
// holds something else or is the target of a clone under way. The clones under way are the
// process-wide registry of `RepoClone::Run` (`Run::isInFlight`). The checks read the disk and may
// run git, on the caller's thread.
#include "QuillmarshCore/RepoLink/RepoCloneSource.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace RepoClone {

struct Place {
    enum class Kind {
        free,         // nothing is there, or an empty folder
        taken,        // something is there
        beingCloned,  // a clone into it is running, or the caller named it as under way
    };
    Kind kind = Kind::free;
    bool sameRepository = false;  // taken by a clone of the same repository, at the top of its own work tree
    bool operator==(const Place&) const = default;

    static Place free() { return {}; }
    static Place taken(bool sameRepository) { return {Kind::taken, sameRepository}; }
    static Place beingCloned() { return {Kind::beingCloned, false}; }
};

std::filesystem::path defaultParent(const std::filesystem::path& home);
std::filesystem::path destination(const Source& source, const std::filesystem::path& parent);

// The state of `destination` for a clone of `source`; `cloning` are further destinations the caller
// knows to be in use, compared by their resolved paths.
Place place(const std::filesystem::path& destination, const Source& source,
            const std::vector<std::filesystem::path>& cloning = {});

// Whether `folder` is the top of a work tree whose "origin" is `source`: the same GitHub slug,
// ignoring case, or else exactly the same address.
bool isClone(const Source& source, const std::filesystem::path& folder);

// The path for sentences, "~" standing for the home folder.
std::string shown(const std::filesystem::path& path, const std::filesystem::path& home);
std::string takenSentence(const std::filesystem::path& path, const std::filesystem::path& home);
std::string beingClonedSentence(const std::filesystem::path& path, const std::optional<std::string>& project,
                                const std::filesystem::path& home);

}
