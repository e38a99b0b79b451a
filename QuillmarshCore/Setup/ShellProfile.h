#pragma once
// Makes PENNOAK_MCP_KEY present in every new terminal without writing the key into the person's
// shell profile: the key lives in a key file only the person can read, and one marked line in the
// login shell's profile loads that file when it exists. Picks the profile for the login shell,
// writes the key file, adds, replaces and removes the marked line, leaves alone a profile that sets
// the variable itself and a key file of another organisation, and edits the file a symbolic link
// profile points to (the link stays a link).
//
// Synchronous file work on the caller's thread; the key file and the profile are each replaced in
// one atomic rename, so a terminal starting meanwhile sees the old file or the new one whole.
#include "QuillmarshCore/Setup/SetupSecret.h"

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ShellProfile {

inline constexpr std::string_view marker = "# Quillmarsh: Pennoak MCP key";
inline constexpr std::string_view keyFileName = "pennoak-mcp.env";

// The profile file to edit; `creates` when it does not exist yet.
struct Target {
    std::filesystem::path file = {};
    bool creates = false;
    bool operator==(const Target&) const = default;
};

// What editing a profile's text comes to.
struct Edit {
    enum class Kind {
        updated,    // `text` is the profile's new whole text
        unchanged,  // nothing written: the profile has exactly the current line, or another org's key stays
        theirs,     // the profile sets PENNOAK_MCP_KEY itself; left alone
    };
    Kind kind = Kind::unchanged;
    std::string text = {};
    bool operator==(const Edit&) const = default;
};

struct Installed {
    Edit edit = {};
    std::filesystem::path profile = {};                  // as given: the link itself when it is one
    std::optional<std::filesystem::path> linkedTo = {};  // the file a link resolves to, which was edited
    std::optional<std::string> otherOrg = {};            // nothing written: the key file is this org's ("" for none)
    bool operator==(const Installed&) const = default;
};

std::filesystem::path keyFile(const std::filesystem::path& support);

// ".zshrc" in an absolute `zdotdir` or the home folder for zsh (an absent shell counts as zsh);
// the first existing of ".bash_profile", ".bash_login", ".profile" for bash, else a new
// ".bash_profile"; nothing for any other shell.
std::optional<Target> profile(const std::optional<std::string>& shell, const std::filesystem::path& home,
                              const std::optional<std::string>& zdotdir,
                              const std::function<bool(const std::filesystem::path&)>& exists);

// `if [ -f <file> ]; then . <file>; fi  # Quillmarsh: Pennoak MCP key`, the path quoted.
std::string sourceLine(const std::filesystem::path& keyFile);

// The organisation id as the key file's org line keeps it: letters, numbers, "_" and "-" only.
// Every comparison with that line uses this form.
std::string orgLine(std::string_view org);

// The key file's three lines.
std::string keyFileText(const SetupSecret& key, std::string_view org);
// The rest of the first "# org: " line; nothing for an unreadable file or without one.
std::optional<std::string> keyFileOrg(const std::filesystem::path& keyFile);
// Whether the key file names `org` (compared in its written form).
bool keyFileNames(const std::filesystem::path& keyFile, std::string_view org);

// Writes the key file atomically with mode 0600, making missing folders with 0700. Throws
// std::system_error naming the file when it cannot.
void writeKeyFile(const SetupSecret& key, std::string_view org, const std::filesystem::path& keyFile);
// Rewrites the key file only when it exists and names `org`; says whether it did.
bool syncKey(const SetupSecret& key, std::string_view org, const std::filesystem::path& keyFile);

// Whether a profile line sets PENNOAK_MCP_KEY (and is not ours).
bool setsVariable(std::string_view line);
Edit edited(std::string_view text, const std::filesystem::path& keyFile);
// The text without our line (and the empty line appending put before it); nothing without one.
std::optional<std::string> removed(std::string_view text);

bool isLink(const std::filesystem::path& path);
// Replaces the file atomically, keeping an existing file's mode or giving a new one `newPermissions`.
void write(std::string_view text, const std::filesystem::path& file, bool existing, mode_t newPermissions);
// "~/" and the rest for a path inside `home`; otherwise the whole path.
std::string shown(const std::filesystem::path& file, const std::filesystem::path& home);

// Writes the key file and the profile line. Nothing is written when the profile sets the variable
// itself, or (unless `replacing`) when the key file belongs to another organisation.
Installed install(const SetupSecret& key, std::string_view org, const std::filesystem::path& keyFile,
                  const std::filesystem::path& profile, bool replacing);
// Takes the line out of the profile (an unreadable profile is skipped) and removes the key file.
void uninstall(const std::filesystem::path& keyFile, const std::filesystem::path& profile);

std::string warning(const std::filesystem::path& profile, const std::filesystem::path& keyFile,
                    const std::filesystem::path& home);
std::string result(const Installed& installed, const std::filesystem::path& home);

}
