#pragma once
// The board decisions of the set-up's repository step: which boards may be linked, which board the
// set-up's plan adopts, what the board part of the step shows, which slug may be linked now, whether
// a link attempt recorded a link, and how the chosen folder becomes a project of the workbench.
// Pure; only `adoption` reads the file system, to resolve links in the folders it compares.
#include "PennoakCore/Models/Item.h"
#include "PennoakCore/Models/Person.h"
#include "QuillmarshCore/FirstRun/FirstRunRepo.h"
#include "QuillmarshCore/RepoLink/RepoConnect.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

struct TarnState;

namespace FirstRun::RepoStep {

// Why a board is decided.
struct Reason {
    struct Server {               // the service already links the repository to it
        bool fileAgrees = false;  // and the link file names it too
        bool operator==(const Server&) const = default;
    };
    struct File {  // the link file names it
        bool operator==(const File&) const = default;
    };
    struct Suggested {  // the board the set-up adopted, or the only one
        bool operator==(const Suggested&) const = default;
    };
    struct Picked {
        bool operator==(const Picked&) const = default;
    };
    std::variant<Server, File, Suggested, Picked> value;
    bool operator==(const Reason&) const = default;

    static Reason server(bool fileAgrees) { return {Server{fileAgrees}}; }
    static Reason file() { return {File{}}; }
    static Reason suggested() { return {Suggested{}}; }
    static Reason picked() { return {Picked{}}; }
};

// What the board part of the step shows.
struct Board {
    struct Decided {
        Pennoak::ProjectRef board;
        Reason reason;
        bool operator==(const Decided&) const = default;
    };
    struct Choose {
        std::vector<Pennoak::ProjectRef> boards;
        std::optional<std::string> unseen;  // the link file's board when it is none of the person's
        bool operator==(const Choose&) const = default;
    };
    struct Disagree {  // the service and the link file name different boards
        Pennoak::ProjectRef server;
        std::string file;
        bool operator==(const Disagree&) const = default;
    };
    struct Reading {  // the service's view of the repository is still being read
        bool operator==(const Reading&) const = default;
    };
    struct None {
        bool operator==(const None&) const = default;
    };
    std::variant<Decided, Choose, Disagree, Reading, None> value;
    bool operator==(const Board&) const = default;

    static Board decided(Pennoak::ProjectRef board, Reason reason) {
        return {Decided{std::move(board), std::move(reason)}};
    }
    static Board choose(std::vector<Pennoak::ProjectRef> boards, std::optional<std::string> unseen) {
        return {Choose{std::move(boards), std::move(unseen)}};
    }
    static Board disagree(Pennoak::ProjectRef server, std::string file) {
        return {Disagree{std::move(server), std::move(file)}};
    }
    static Board reading() { return {Reading{}}; }
    static Board none() { return {None{}}; }
};

// How the chosen folder becomes a project of the workbench.
struct Adoption {
    struct Existing {  // a project already has the folder
        std::string project;
        bool operator==(const Existing&) const = default;
    };
    struct SetupMade {  // the folderless project the set-up made earlier takes the folder
        std::string project;
        bool operator==(const SetupMade&) const = default;
    };
    struct Open {  // a new project
        bool operator==(const Open&) const = default;
    };
    std::variant<Existing, SetupMade, Open> value;
    bool operator==(const Adoption&) const = default;

    static Adoption existing(std::string project) { return {Existing{std::move(project)}}; }
    static Adoption setupMade(std::string project) { return {SetupMade{std::move(project)}}; }
    static Adoption open() { return {Open{}}; }
};

// The person's team boards, in the service's order: never a personal board, nor one of an
// organisation the person's list doesn't hold.
std::vector<Pennoak::ProjectRef> linkableBoards(const std::optional<Pennoak::Me>& me);
// The slug of the board the set-up's plan adopts for the person; none for any other plan.
std::optional<std::string> stepTwo(const std::optional<Pennoak::Me>& me);
// `choice` is the service's view of the repository, none while it is being read. A picked board
// that is on offer wins; then, with a folder, the view decides; without one, the plan's board or
// the only board.
Board board(const std::optional<RepoConnect::Choice>& choice, bool hasFolder, const std::optional<std::string>& picked,
            const std::vector<Pennoak::ProjectRef>& boards, const std::optional<std::string>& stepTwo);
// The slug to link now: a decided board's, for a folder that is a repository.
std::optional<std::string> linkable(const RepoFacts::Folder& folder, const Board& board);
// Only a `linked` outcome recorded a link.
bool records(const RepoConnect::Result& result);
// Compares folders canonically (links resolved), so a folder reached through a link to a
// project's folder is that project. Only the first project with the folder counts.
Adoption adoption(const std::filesystem::path& root, const TarnState& tarn, const std::optional<std::string>& setupMade,
                  const std::set<std::string>& cloning);

}
