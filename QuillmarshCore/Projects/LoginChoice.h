#pragma once
// The login row of a project's settings: which sign-in of each agent tool the project's local
// terminals start in, whether the stored choice has gone stale, the row's texts, the terminal
// environment that follows from the choice, and storing a new choice. Cloud sessions' terminals
// keep their own account and are not touched.
#include "QuillmarshCore/Agents/AgentAccounts.h"
#include "QuillmarshCore/Projects/TarnProject.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace AgentAccounts {

// The login the project's terminals start in for `cli`: the login found whose folder the project
// stored, else (stale when a folder was stored) the tool's first login without a folder of ours,
// else its own default.
struct Chosen {
    AgentAccount account;
    bool stale = false;  // the project's stored folder matches no login found
    bool operator==(const Chosen&) const = default;
};
Chosen chosen(AgentCLI cli, const TarnProject& project, const std::vector<AgentAccount>& found);

struct TerminalEnvironment {
    std::map<std::string, std::string> set;
    std::vector<std::string> unset;
    bool operator==(const TerminalEnvironment&) const = default;
};
TerminalEnvironment terminalEnvironment(AgentCLI cli, const TarnProject& project,
                                        const std::vector<AgentAccount>& found);

}

namespace LoginChoice {

using Exists = std::function<bool(const std::string& path)>;
using Environment = std::map<std::string, std::string>;

// One tool's row.
struct Line {
    AgentCLI cli;
    std::vector<AgentAccount> accounts;      // as `available` gives them
    AgentAccount chosen;                     // the login the project's terminals start in
    bool stale = false;                      // the stored choice matches no login offered
    bool saved = false;                      // the chosen login has a folder: the stored choice is in effect
    std::optional<std::string> staleFolder;  // the stored folder when stale
    bool operator==(const Line&) const = default;
    std::optional<std::string> sentence() const;
};

inline constexpr std::string_view label = "Login";
inline constexpr std::string_view change = "Change";
inline constexpr std::string_view defaultName = "Default";
inline constexpr std::string_view defaultCaption = "used when nothing is chosen";
inline constexpr std::string_view chosenCaption = "this project's choice";
std::string help(AgentCLI cli);
std::string staleSentence(AgentCLI cli, const std::string& folder);

// The tool's logins among `found`, a made-up default first when none is one, and the project's
// stored folder when it still exists but was not found (named after the folder, dot kept).
std::vector<AgentAccount> available(AgentCLI cli, const TarnProject& project, const std::vector<AgentAccount>& found,
                                    const Exists& exists);
// Nothing when there is nothing to choose and no stale choice to tell of.
std::optional<Line> line(AgentCLI cli, const TarnProject& project, const std::vector<AgentAccount>& found,
                         const Exists& exists);
AgentAccounts::TerminalEnvironment environment(AgentCLI cli, const TarnProject& project,
                                               const std::vector<AgentAccount>& found, const Exists& exists);
// `to` without the login's unset names and with its variables set.
Environment applying(AgentCLI cli, const TarnProject& project, const std::vector<AgentAccount>& found,
                     const Exists& exists, Environment to);
Environment unsetting(const std::vector<std::string>& names, Environment from);
// Stores an absolute folder as the tool's choice; anything else clears it.
void saving(const std::optional<std::string>& folder, AgentCLI cli, TarnProject& project);

}
