#pragma once
// What the set-up's repository step knows about the one folder the person chose (its git facts or
// why it can't be used, the board its project is linked to, where its map stands, which server the
// workbench uses) and what it says is still to do there: the step's status, at most one next
// action, notes in a fixed order and the actions offered on the map. The desktop side gathers the
// facts; everything here is a pure value, with no file, git or service access.
#include "Platform/Url.h"
#include "QuillmarshCore/FirstRun/FirstRun.h"
#include "QuillmarshCore/RepoLink/MapKickoff.h"
#include "QuillmarshCore/RepoLink/RepoCloneSource.h"
#include "QuillmarshCore/RepoLink/RepoDetection.h"

#include <filesystem>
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

    // The project the set-up's evaluation reads, for a folder that is a repository: a map counts
    // as present once it is finished, and is unknown until the map state is read.
    std::optional<Project> project() const;
};

struct RepoDetail {
    // The one action the step asks for.
    struct Next {
        struct FixFolder {
            RepoDetection::Problem problem;
            bool operator==(const FixFolder&) const = default;
        };
        struct ResolveFile {  // the link file names another board or server, is newer, or unreadable
            PennoakRepoFile::Conflict conflict;
            bool operator==(const ResolveFile&) const = default;
        };
        struct CommitMap {  // an agent wrote the map in this worktree
            std::filesystem::path worktree;
            bool operator==(const CommitMap&) const = default;
        };
        struct ChooseFolder {
            bool operator==(const ChooseFolder&) const = default;
        };
        struct LinkBoard {
            bool operator==(const LinkBoard&) const = default;
        };
        struct CreateMap {
            bool operator==(const CreateMap&) const = default;
        };
        struct CreateMapAgain {  // a map run stopped before it wrote the map
            bool operator==(const CreateMapAgain&) const = default;
        };
        struct WaitForMap {
            bool operator==(const WaitForMap&) const = default;
        };
        struct Check {  // the facts are still being gathered
            bool operator==(const Check&) const = default;
        };
        std::variant<FixFolder, ResolveFile, CommitMap, ChooseFolder, LinkBoard, CreateMap, CreateMapAgain, WaitForMap,
                     Check>
            value;
        bool operator==(const Next&) const = default;

        static Next fixFolder(RepoDetection::Problem problem) { return {FixFolder{std::move(problem)}}; }
        static Next resolveFile(PennoakRepoFile::Conflict conflict) { return {ResolveFile{std::move(conflict)}}; }
        static Next commitMap(std::filesystem::path worktree) { return {CommitMap{std::move(worktree)}}; }
        static Next chooseFolder() { return {ChooseFolder{}}; }
        static Next linkBoard() { return {LinkBoard{}}; }
        static Next createMap() { return {CreateMap{}}; }
        static Next createMapAgain() { return {CreateMapAgain{}}; }
        static Next waitForMap() { return {WaitForMap{}}; }
        static Next check() { return {Check{}}; }
    };

    struct Note {
        struct FileNotCommitted {  // untracked, modified or staged
            PennoakRepoFile::GitState state;
            bool operator==(const FileNotCommitted&) const = default;
        };
        struct MapOnBranch {
            std::string branch;
            bool operator==(const MapOnBranch&) const = default;
        };
        struct MapOnBase {
            std::string ref;
            bool operator==(const MapOnBase&) const = default;
        };
        struct FileMissing {
            bool operator==(const FileMissing&) const = default;
        };
        struct FileIgnored {
            bool operator==(const FileIgnored&) const = default;
        };
        struct NotOnGitHub {
            bool operator==(const NotOnGitHub&) const = default;
        };
        struct MapStalled {  // a map run stopped before it wrote the map
            bool operator==(const MapStalled&) const = default;
        };
        std::variant<FileNotCommitted, MapOnBranch, MapOnBase, FileMissing, FileIgnored, NotOnGitHub, MapStalled> value;
        bool operator==(const Note&) const = default;

        static Note fileNotCommitted(PennoakRepoFile::GitState state) { return {FileNotCommitted{std::move(state)}}; }
        static Note mapOnBranch(std::string branch) { return {MapOnBranch{std::move(branch)}}; }
        static Note mapOnBase(std::string ref) { return {MapOnBase{std::move(ref)}}; }
        static Note fileMissing() { return {FileMissing{}}; }
        static Note fileIgnored() { return {FileIgnored{}}; }
        static Note notOnGitHub() { return {NotOnGitHub{}}; }
        static Note mapStalled() { return {MapStalled{}}; }
    };

    Status status;
    std::optional<Next> next;
    std::vector<Note> notes;  // the origin first, then at most one link-file note and one map note
    std::vector<MapKickoff::Action> mapActions;
    bool operator==(const RepoDetail&) const = default;

    // Something is asked of the person, unless the step is skipped.
    bool needsAction() const { return next && !status.is<Status::Skipped>(); }
};

// The step's detail from the facts, the set-up report, the link file's state in git (none when not
// read) and the map's staleness (none while it is being worked out). Once the step is done only a
// link file to settle is still asked for.
RepoDetail repoDetail(const RepoFacts& facts, const Report& report,
                      const std::optional<PennoakRepoFile::GitState>& fileGit,
                      const std::optional<MapKickoff::Staleness>& staleness);

// The repository the step offers to clone while no folder is chosen: the first of the board's
// repositories that is on GitHub.
std::optional<RepoClone::Source> cloneOffer(const std::optional<std::vector<std::string>>& boardRepos);

}
