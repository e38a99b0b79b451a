#pragma once
// The repository link file, `.pennoak/pennoak.json`: the board (by slug) and the service address
// every agent started in the repository files its work to, meant to be committed with it. This
// file owns the format: the strict reader, the path checks that keep reading and writing inside the
// repository, the guarded writer (fixed text, written atomically, asking before it overwrites), the
// server-address rules, the file's state in git and the shell line that commits it. Nothing is
// kept between calls; everything runs on the caller's thread.
#include "Platform/Url.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct PennoakRepoFile {
    static constexpr std::int64_t currentVersion = 1;
    static constexpr std::string_view relativePath = ".pennoak/pennoak.json";
    static constexpr std::size_t maximumServerLength = 2048;
    static constexpr std::size_t maximumFileSize = 65536;

    std::int64_t version = currentVersion;
    std::string board;
    std::string server;
    bool operator==(const PennoakRepoFile&) const = default;

    PennoakRepoFile(std::int64_t version, std::string board, std::string server)
        : version(version), board(std::move(board)), server(std::move(server)) {}
    // The file to write: version 1, the board lower-cased, the server's origin text (or the URL's
    // text when it has no origin).
    PennoakRepoFile(std::string_view board, const Url& server);

    // The parts of a service address that decide whether two addresses are the same service.
    struct Origin {
        std::string scheme;       // "http" or "https"
        std::string host;         // lower case, or an IPv6 literal in brackets
        std::optional<int> port;  // absent for the scheme's default
        bool operator==(const Origin&) const = default;

        // The strict reading of a server text: visible ASCII, no user, query or fragment.
        static std::optional<Origin> reading(std::string_view text);
        // The origin of a URL's scheme, host and port (its user, path, query and fragment never count).
        static std::optional<Origin> of(const Url& url);
        std::string text() const;
        // Same scheme, same port, and the same host once one leading "www." is set aside on each.
        bool isSame(const Origin& other) const;
    };

    struct Read;      // what reading found
    struct Conflict;  // why writing would overwrite something the person should decide about
    struct Write;     // what `preflight` and `write` did or would do

    class WriteError : public std::runtime_error {
    public:
        enum class Kind { badBoard, badServer, inTheWay, failed };
        static WriteError badBoard(const std::string& board);
        static WriteError badServer(const std::string& server);
        static WriteError inTheWay(const std::string& sentence);
        static WriteError failed(const std::string& description);
        Kind kind;
        std::string text;  // the board, the server, the sentence or the system's description
        bool operator==(const WriteError& other) const { return kind == other.kind && text == other.text; }

    private:
        WriteError(Kind kind, std::string text, const std::string& sentence)
            : std::runtime_error(sentence), kind(kind), text(std::move(text)) {}
    };

    // The file's state in git; `text` is git's or the system's message for `unknown`.
    struct GitState {
        enum class Kind { unknown, committed, untracked, modified, staged, ignored, absent };
        Kind kind;
        std::string text;
        bool operator==(const GitState&) const = default;
        bool canCommit() const { return kind == Kind::untracked || kind == Kind::modified || kind == Kind::staged; }
    };

    // Whether this file's server and `server` are the same origin.
    bool isOn(const Url& server) const;
    static bool sameServer(std::string_view a, std::string_view b);
    static std::filesystem::path url(const std::filesystem::path& top);
    // The five lines the writer produces, keys in the order version, board, server.
    std::string encoded() const;

    // 1 to 64 scalars: a lower-case ASCII letter or digit, then those and "-".
    static bool isBoardSlug(std::string_view text);
    // The text lower-cased when it is ASCII and a slug then; nothing otherwise.
    static std::optional<std::string> slug(std::string_view text);

    // The strict parse of the file's bytes.
    static Read parse(std::string_view bytes);
    // Finds, checks and parses the file of the repository whose top folder is `top`; anything
    // there but a regular file of at most 64 KiB is unreadable at once, without being read.
    static Read read(const std::filesystem::path& top);
    struct AtTop;  // the top folder and what reading the file there found
    // The file of the repository holding `folder`; nothing when the top folder can't be found.
    static std::optional<AtTop> readAtTop(const std::filesystem::path& folder);
    // Why the way to the file is not safe to read or write (a control character in the path, a
    // ".pennoak" leading outside the repository, a folder in the file's place...); nothing when it is.
    static std::optional<std::string> escape(const std::filesystem::path& top);

    // What writing this file into `top` would do, without writing.
    Write preflight(const std::filesystem::path& top) const;
    // Writes the file when that is safe and allowed, first removing what earlier writes killed
    // before their rename left beside it (never a file git tracks, and nothing when .pennoak is a
    // link); throws WriteError.
    Write write(const std::filesystem::path& top, bool overwrite) const;

    static GitState gitState(const std::filesystem::path& top);
    // Classifies `git status --porcelain=v1` output for the file.
    static GitState gitStateFromPorcelain(std::string_view porcelain);
    // Subjects of the 20 latest commits; empty when git fails.
    static std::vector<std::string> recentSubjects(const std::filesystem::path& top);
    // More than half of the subjects read like "type(scope)!: text".
    static bool usesConventionalCommits(const std::vector<std::string>& subjects);
    static std::string commitMessage(const std::filesystem::path& top);
    // One shell line that stages and commits only the link file, the folder and the message quoted
    // as single words; nothing when the state can't be committed. Never run here: the caller shows
    // it or types it into a terminal.
    static std::optional<std::string> commitCommand(const GitState& state, const std::filesystem::path& top,
                                                    const std::string& message);
};

struct PennoakRepoFile::Read {
    enum class Kind { valid, newerVersion, unreadable, absent };
    Kind kind = Kind::absent;
    std::optional<PennoakRepoFile> value;  // valid
    std::int64_t version = 0;              // newerVersion
    std::string sentence;                  // unreadable
    bool operator==(const Read&) const = default;

    static Read valid(PennoakRepoFile file) { return {Kind::valid, std::move(file), 0, {}}; }
    static Read newerVersion(std::int64_t version) { return {Kind::newerVersion, std::nullopt, version, {}}; }
    static Read unreadable(std::string sentence) { return {Kind::unreadable, std::nullopt, 0, std::move(sentence)}; }
    static Read absent() { return {}; }
    const std::optional<PennoakRepoFile>& file() const { return value; }
};

struct PennoakRepoFile::Conflict {
    enum class Kind { otherBoard, newerVersion, unreadable };
    Kind kind;
    std::optional<PennoakRepoFile> existing;  // otherBoard
    std::int64_t version = 0;                 // newerVersion
    std::string sentence;                     // unreadable
    bool operator==(const Conflict&) const = default;
    std::string message() const;  // the question put before overwriting
};

struct PennoakRepoFile::Write {
    enum class Kind { replaced, conflict, refused, written, unchanged };
    Kind kind;
    std::optional<PennoakRepoFile> previous;  // replaced
    std::optional<Conflict> conflict;         // conflict
    std::string sentence;                     // refused
    bool operator==(const Write&) const = default;
};

struct PennoakRepoFile::AtTop {
    std::filesystem::path root;
    Read read;
    bool operator==(const AtTop&) const = default;
};
