#pragma once
// Linking a repository to a board, in both places the link lives: on the service, which keeps the
// repository's GitHub slug on the board, and in the repository's `.pennoak/pennoak.json`. `boards`
// asks which repositories each board has, `choose` decides which board to offer, and `link` does
// it, answering every success and failure with one `Result`.
//
// `boards` and `link` block on their service calls (and `link` on its file and git work); callers
// run them off the main executor. `choose` is pure.
#include "PennoakCore/Models/PennoakAPI+Setup.h"
#include "Platform/Url.h"
#include "QuillmarshCore/RepoLink/PennoakRepoFile.h"
#include "QuillmarshCore/RepoLink/RepoDetection.h"
#include "QuillmarshCore/RepoLink/RepoLinkAPI.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace RepoConnect {

// One of the person's boards with the repositories the service has on it; none when asking failed.
struct BoardRepos {
    Pennoak::ProjectRef project;
    std::optional<std::vector<std::string>> repos = std::nullopt;
    bool operator==(const BoardRepos&) const = default;
};

// The board to offer for a repository.
struct Choice {
    struct Linked {  // the service has the repository on this board
        Pennoak::ProjectRef board;
        bool fileAgrees = false;  // the link file names the same board
        bool operator==(const Linked&) const = default;
    };
    struct FromFile {  // only the link file names a board
        std::string board;
        std::optional<Pennoak::ProjectRef> project;  // that board among the person's, if it is one
        bool operator==(const FromFile&) const = default;
    };
    struct Suggested {
        Pennoak::ProjectRef board;
        bool operator==(const Suggested&) const = default;
    };
    struct Choose {  // the person picks, in this order
        std::vector<Pennoak::ProjectRef> boards;
        bool operator==(const Choose&) const = default;
    };
    struct Disagree {  // the service and the link file name different boards
        Pennoak::ProjectRef server;
        std::string file;
        bool operator==(const Disagree&) const = default;
    };
    struct NoBoard {
        bool operator==(const NoBoard&) const = default;
    };
    std::variant<Linked, FromFile, Suggested, Choose, Disagree, NoBoard> value;
    bool operator==(const Choice&) const = default;
};

// What happened on the service.
struct ServerLink {
    struct Linked {  // the service made the link now
        std::vector<std::string> repos;
        bool operator==(const Linked&) const = default;
    };
    struct AlreadyLinked {
        std::vector<std::string> repos;
        bool operator==(const AlreadyLinked&) const = default;
    };
    struct Skipped {  // the service was not asked; the sentence says why
        std::string sentence;
        bool operator==(const Skipped&) const = default;
    };
    std::variant<Linked, AlreadyLinked, Skipped> value;
    bool operator==(const ServerLink&) const = default;
};

struct Linked {
    std::string board;  // lower case
    ServerLink server;
    PennoakRepoFile::Write file;
    PennoakRepoFile::GitState git;
    bool operator==(const Linked&) const = default;
};

// The outcome of `link`.
struct Result {
    struct FileConflict {
        PennoakRepoFile::Conflict conflict;
        bool operator==(const FileConflict&) const = default;
    };
    struct RepoTaken {  // the repository belongs to another board
        std::string message;
        std::optional<Pennoak::ProjectRef> project;
        bool operator==(const RepoTaken&) const = default;
    };
    struct Refused {
        Pennoak::SetupError refusal;
        bool operator==(const Refused&) const = default;
    };
    struct Unreachable {
        std::string sentence;
        bool operator==(const Unreachable&) const = default;
    };
    struct Failed {
        std::string sentence;
        bool operator==(const Failed&) const = default;
    };
    struct SignedOut {
        bool operator==(const SignedOut&) const = default;
    };
    std::variant<Linked, FileConflict, RepoTaken, Refused, Unreachable, Failed, SignedOut> value;
    bool operator==(const Result&) const = default;

    template <class C>
    const C* as() const {
        return std::get_if<C>(&value);
    }
};

// The repositories of every board, asked at once on the shared worker pool (as many at a time as it
// has threads) and answered in the order given.
// Throws the service's `unauthorized` APIError when any board's request met it (after every request
// has ended); any other failure leaves that board's `repos` none.
std::vector<BoardRepos> boards(const std::vector<Pennoak::ProjectRef>& projects, const RepoLinkAPI& api);

// `stepTwo` is a board an earlier step already settled on; none elsewhere.
Choice choose(const RepoDetection& detection, const std::vector<BoardRepos>& boards,
              const std::optional<std::string>& stepTwo, const Url& server);

// Checks the board, tries the file without writing, links on the service (when the repository is
// on GitHub), then writes the file. A link that would end in a file conflict never reaches the
// service, and a failed service call leaves the file alone. Never throws.
Result link(const RepoDetection& detection, const std::string& board, const Url& server, const RepoLinkAPI& api,
            bool overwrite);

// "“board” isn't a board slug.", the board as the caller wrote it.
std::string notASlug(const std::string& board);

}
