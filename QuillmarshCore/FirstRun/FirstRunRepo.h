#pragma once
// What the set-up's repository step knows about the one folder the person chose: its git facts or
// why it can't be used, the board its project is linked to, where its map stands and which server
// the workbench uses. The desktop side gathers these; everything here is a pure value, with no
// file, git or service access.
#include "Platform/Url.h"
#include "QuillmarshCore/RepoLink/MapKickoff.h"
#include "QuillmarshCore/RepoLink/RepoCloneSource.h"
#include "QuillmarshCore/RepoLink/RepoDetection.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace FirstRun {

struct RepoFacts {
    // What the chosen folder is.
    struct Folder {
        struct None {  // nothing chosen yet
            bool operator==(const None&) const = default;
        };
        struct Problem {  // not usable as a working folder
            RepoDetection::Problem problem;
            bool operator==(const Problem&) const = default;
        };
        struct Repo {
            RepoDetection detection;
            bool operator==(const Repo&) const = default;
        };
        std::variant<None, Problem, Repo> value;
        bool operator==(const Folder&) const = default;

        static Folder none() { return {None{}}; }
        static Folder problem(RepoDetection::Problem problem) { return {Problem{std::move(problem)}}; }
        static Folder repo(RepoDetection detection) { return {Repo{std::move(detection)}}; }
        // The git facts of a `repo` folder; null otherwise.
        const RepoDetection* detection() const;
    };

    Folder folder = Folder::none();
    std::optional<std::string> boardSlug;  // the board the folder's project is linked to
    std::optional<MapKickoff::State> map;  // none until read
    bool mapping = false;                  // a map agent is at work on the repository
    Url server;                            // the service the workbench uses
    bool operator==(const RepoFacts&) const = default;
};

// The repository the step offers to clone while no folder is chosen: the first of the board's
// repositories that is on GitHub.
std::optional<RepoClone::Source> cloneOffer(const std::optional<std::vector<std::string>>& boardRepos);

}
