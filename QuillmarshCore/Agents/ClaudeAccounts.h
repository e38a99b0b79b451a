#pragma once
// The Claude Code sign-ins on this machine, found from the person's shell aliases and from sign-in
// folders in the home folder, with the address each is signed in with. The alias reader serves the
// other tools as well. Nothing here fails: unreadable files count as empty, malformed alias lines
// are skipped one by one.
#include "QuillmarshCore/Agents/AgentAccount.h"

#include <array>
#include <functional>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <vector>

namespace ClaudeAccounts {

inline constexpr std::string_view variable = "CLAUDE_CONFIG_DIR";
inline constexpr std::string_view defaultName = "claude";

// {CLAUDE_CONFIG_DIR: folder} for a present, non-empty folder; else empty.
std::map<std::string, std::string> environment(const std::optional<std::string>& folder);

// The last path component less one leading "." (.claude-work gives claude-work).
std::string folderName(const std::string& path);

// "oauthAccount"."emailAddress" of a Claude Code state file when it is a non-empty text.
std::optional<std::string> email(const std::string& stateFile);

struct Alias {
    std::string name;
    std::string dir;
    bool operator==(const Alias&) const = default;
};

// The aliases in a shell start-up file's text that start `program` with `variable` set to an
// absolute folder ("~", "$HOME" and "${HOME}" read as `home`), in the order of the text.
std::vector<Alias> aliases(const std::string& text, const std::string& home, std::string_view variable,
                           std::string_view program);

// The names of the home folder's entries that begin with `prefix`, in ascending order of their
// canonically composed names; empty when the folder cannot be listed.
std::vector<std::string> prefixedEntries(const std::string& home, std::string_view prefix);

// The shell start-up files whose aliases are read, in this order.
inline constexpr std::array<std::string_view, 7> startupFiles{".zshrc",        ".zprofile",     ".zshenv", ".bashrc",
                                                              ".bash_profile", ".bash_aliases", ".aliases"};

// Gathers sign-ins without doubles: a folder already seen, or one that is no directory, is not
// added; a name already seen gives way to the folder's name.
class Gathering {
public:
    Gathering(AgentAccount defaultAccount, const std::string& defaultFolder);
    // Adds the sign-in `name` of `folder`, reading its address with `readEmail` when given.
    void add(const std::string& name, const std::string& folder,
             const std::function<std::optional<std::string>(const std::string& folder)>& readEmail);
    // Reads the aliases of every start-up file in `home` for `variable` and `program`.
    void addAliases(const std::string& home, std::string_view variable, std::string_view program,
                    const std::function<std::optional<std::string>(const std::string&)>& readEmail);
    const std::vector<AgentAccount>& accounts() const { return accounts_; }

private:
    AgentCLI cli_;
    std::vector<AgentAccount> accounts_;
    std::set<std::string> folders_, names_;
};

// The default sign-in first (its address from ~/.claude.json), then the aliases' folders, then the
// home folder's ".claude-" folders whose state file names an address.
std::vector<AgentAccount> discover(const std::string& home);

}

// The model behind a control that steps through the Claude Code sign-ins.
struct ClaudeAccountPicker {
    std::vector<AgentAccount> accounts;   // at least two when made by `make`
    std::optional<std::string> selected;  // the selected sign-in's folder; absent: the default

    bool operator==(const ClaudeAccountPicker&) const = default;

    // Nothing when there is nothing to choose between. A chosen folder that no sign-in has is
    // offered as well, named after the folder (it need not exist).
    static std::optional<ClaudeAccountPicker> make(const std::vector<AgentAccount>& found,
                                                   const std::optional<std::string>& chosenFolder);
    std::optional<AgentAccount> chosen() const;
    // The folder of the next sign-in (step > 0) or the previous one (step <= 0), wrapping around;
    // `selected` unchanged when it matches no sign-in.
    std::optional<std::string> moved(int step) const;
};
