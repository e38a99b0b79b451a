#pragma once
// Past Claude Code sessions. Claude Code keeps one transcript per conversation under its
// configuration folder: "projects/<project folder>/<session UUID>.jsonl", one JSON record a line.
// This finds those files for a set of working folders in every configuration folder the person
// uses, reads from each just enough to name the session (title, folder, branch, last activity),
// and lists them newest first. A caller-owned index remembers what each file gave, so a listing
// reads again only files whose size or modification time changed. Nothing here fails or writes:
// what cannot be listed or read is passed over.
#include "Platform/Iso8601.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ClaudeSessions {

// Which configuration folder a session belongs to, and so how to type a command that resumes it.
struct Login {
    enum class Kind {
        shell,         // the folder the login shell selects: commands are typed unchanged
        plainDefault,  // ~/.claude even when the shell sets CLAUDE_CONFIG_DIR
        folder,        // an extra configuration folder, `path`
    };
    Kind kind = Kind::shell;
    std::string path;

    static Login folder(std::string path) { return Login{Kind::folder, std::move(path)}; }
    std::optional<std::string> configDir() const;
    // `command` as typed so that Claude Code uses this login's folder.
    std::string typed(const std::string& command) const;
    bool operator==(const Login&) const = default;
    auto operator<=>(const Login&) const = default;
};

}

struct ClaudeSession {
    std::string id;                     // the transcript's UUID, lower case
    std::optional<std::string> title;   // the custom title, else the AI title
    std::string folder;                 // the working folder, standardized
    std::optional<std::string> branch;  // the git branch last recorded
    Date updated;                       // the newest dated record, else the file's modification time
    ClaudeSessions::Login login;
    bool operator==(const ClaudeSession&) const = default;
};

namespace ClaudeSessions {

inline constexpr std::string_view projectsFolder = "projects";
inline constexpr std::int64_t headWindow = 64 * 1024;
inline constexpr std::int64_t tailWindow = 128 * 1024;
inline constexpr std::int64_t maxTailWindow = 1024 * 1024;
inline constexpr Date distantPast = std::chrono::sys_days(std::chrono::year(1) / 1 / 1);

struct Root {
    std::string folder;  // the configuration folder
    Login login;
    bool operator==(const Root&) const = default;
};

// Which working folders are wanted: exact `folders`, and anything below one of `homes`.
struct Scope {
    std::vector<std::string> folders, homes;
    // Both lists standardized, without empty entries, "/" and repeats.
    Scope(const std::vector<std::string>& folders, const std::vector<std::string>& homes);
    bool contains(const std::string& path) const;
    bool operator==(const Scope&) const = default;
};

struct Index {
    struct Entry {
        std::int64_t size = 0;
        Date modified = distantPast;
        std::optional<ClaudeSession> session;  // none when the file named no session
        std::string projects;                  // the "projects" folder it was found in
        std::string folderName;                // its project folder's name
        bool operator==(const Entry&) const = default;
    };
    std::map<std::string, Entry> entries;  // by the transcript's full path
    std::size_t count() const { return entries.size(); }
};

// What a run of transcript lines yields.
struct Facts {
    std::optional<std::string> aiTitle, customTitle, folder, branch;
    std::optional<Date> newest;
    std::vector<bool> sidechain;  // one per record holding both "cwd" and "isSidechain"
    bool operator==(const Facts&) const = default;
};

// The shell's folder (or ~/.claude) as `shell`, ~/.claude as `plainDefault`, then each extra
// login's folder; a folder already taken is skipped.
std::vector<Root> roots(const std::optional<std::string>& shell, const std::vector<std::string>& logins,
                        const std::string& home);
// A CLAUDE_CONFIG_DIR value when present and not empty, else ~/.claude.
std::string root(const std::optional<std::string>& configDir, const std::string& home);

using Reader = std::function<std::optional<ClaudeSession>(const std::string& file, const Login& login,
                                                          std::optional<Date> modified)>;
// Every session under `roots` whose folder is in `scope`, newest first; `index` is brought up to
// date. `reader` reads one transcript (tests count its calls).
std::vector<ClaudeSession> list(const Scope& scope, const std::vector<Root>& roots, Index& index,
                                const Reader& reader = nullptr);
// One transcript: its last 128 KiB, then its first 64 KiB, then its last 1 MiB, stopping as soon
// as a folder and a title are known. Nothing for a name that is no UUID, no folder, a session
// made only of side chains, or an unreadable file.
std::optional<ClaudeSession> read(const std::string& file, const Login& login, std::optional<Date> modified);

// The project folder name Claude Code uses for a working folder: "/" and "." become "-".
std::string folderName(const std::string& path);
// ASCII letters and digits kept, every other character "-", one for one.
std::string comparable(std::string_view name);
std::optional<Date> date(std::string_view text);
// `bytes` split at line feeds; the first piece dropped with `cutStart`, the last with `cutEnd`,
// then the empty ones.
std::vector<std::string> lines(std::string_view bytes, bool cutStart, bool cutEnd);
// The facts of a window's lines: only lines holding "cwd" or itle" (quotes included) are decoded.
Facts facts(const std::vector<std::string>& lines);
Facts merged(const Facts& older, const Facts& newer);

}
