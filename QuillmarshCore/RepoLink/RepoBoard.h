#pragma once
// What the workbench knows about a project folder's board: the repository's top folder and what
// its link file says, read quickly enough to be done while a terminal starts. Beside it, the small
// rules for a project's board: which board its terminals use, when to link the project to the
// file's board without asking, the note when the two disagree, the question before the file is
// replaced, the notices after a link, a terminal's environment, and linking without a signed-in
// account. Nothing here keeps state or throws.
#include "Platform/Url.h"
#include "QuillmarshCore/RepoLink/PennoakRepoFile.h"
#include "QuillmarshCore/RepoLink/RepoConnect.h"
#include "QuillmarshCore/RepoLink/RepoDetection.h"
#include "QuillmarshCore/RepoLink/RepoLinkAPI.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class SetupKeyStore;

struct RepoBoard {
    std::optional<std::filesystem::path> root;  // the top folder of the repository holding the folder
    PennoakRepoFile::Read file = PennoakRepoFile::Read::absent();
    std::optional<std::string> problem;  // why the folder can't be read, as a sentence
    bool operator==(const RepoBoard&) const = default;

    static const RepoBoard notARepository;
    static constexpr double terminalReadTimeout = 1.0;  // seconds

    // The texts of the question asked before the link file is replaced.
    struct Question {
        std::string title, detail, replace, keep;
        bool operator==(const Question&) const = default;
    };

    // A message shown after a link attempt; texts that come with a command end with a colon.
    struct Notice {
        std::string text;
        std::optional<std::string> command;  // a shell line the person can run
        bool problem = false;
        bool operator==(const Notice&) const = default;
    };

    using Reader = std::function<RepoBoard(const std::filesystem::path&)>;
    using Environment = std::map<std::string, std::string>;
    using Names = std::map<std::string, std::string>;  // board slug to board name

    static RepoBoard read(const std::filesystem::path& folder);
    // Runs `reader` on the shared worker pool and waits at most `within` seconds; a later result is
    // dropped (the reader runs on to its end).
    static std::optional<RepoBoard> read(const std::filesystem::path& folder, double within, Reader reader);

    std::optional<std::string> problemNote() const;
    // The file's board when the file is valid and names this server.
    std::optional<std::string> fileBoard(const Url& server) const;

    // The board the project's terminals use: the file's, unless the person can't see it.
    static std::optional<std::string> board(const std::optional<std::string>& linked,
                                            const std::optional<std::string>& file,
                                            const std::optional<std::set<std::string>>& visible);
    // The board to link the project to without asking.
    static std::optional<std::string> autoLink(const std::optional<std::string>& linked,
                                               const std::optional<std::string>& file,
                                               const std::optional<std::set<std::string>>& visible, bool unlinked);
    // The note shown when the file and the project's own board disagree.
    static std::optional<std::string> note(const std::optional<std::string>& linked,
                                           const std::optional<std::string>& file, const std::optional<Names>& names,
                                           const Names& deleted);

    // Sets "PENNOAK_BOARD" to the lower-cased board when it is a slug and the variable is missing or empty.
    static Environment environment(Environment environment, const std::optional<std::string>& board);
    // The board variable and, when asked for and not set already, the kept MCP key of the board's
    // organisation.
    static Environment terminalEnvironment(Environment environment, const std::optional<std::string>& board,
                                           bool keyInTerminals, const std::map<std::string, std::string>& orgs,
                                           SetupKeyStore* store, const Url& server);

    // Through the service when `api` is given; otherwise the file alone, with the service `skipped`.
    static RepoConnect::Result link(const RepoDetection& detection, const std::string& board, const Url& server,
                                    const RepoLinkAPI* api, bool overwrite);

    static Question question(const PennoakRepoFile::Conflict& conflict, const std::string& linking,
                             const std::optional<std::string>& keeping, const std::vector<std::string>& displacing);
    // The notice with the repositories a link took away from the board put in front.
    static std::optional<Notice> notice(const std::optional<Notice>& notice,
                                        const std::vector<std::string>& alsoUnlinked);
    // The notice when the repository can't be looked at; none for a folder outside any repository.
    static std::optional<Notice> noticeForDetection(const std::exception& error, const std::string& name);
    static std::optional<Notice> notice(const RepoConnect::Result& result, const std::string& name,
                                        const std::optional<std::string>& commit, bool linkedHere);

    // “a”, “b” and “c”.
    static std::string listed(const std::vector<std::string>& names);
};
