#pragma once
// The set-up's agents step as rows: one per agent tool with what can be done about it (install it
// from its page, sign a login in with a ready terminal command), and under an installed tool one
// per login, saying whether it is already connected to the service. Also the logins that connecting
// to the service should cover. Pure functions of the facts.
#include "QuillmarshCore/Agents/TerminalCommand.h"
#include "QuillmarshCore/FirstRun/FirstRun.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace FirstRun {

struct LoginRow {
    struct SignedOut {
        TerminalCommand signIn;
        bool operator==(const SignedOut&) const = default;
    };
    struct SignedIn {
        std::optional<std::string> method, email, plan;
        bool operator==(const SignedIn&) const = default;
    };
    struct Unknown {  // the probe could not tell
        bool operator==(const Unknown&) const = default;
    };
    using State = std::variant<SignedOut, SignedIn, Unknown>;

    AgentAccount account;  // identified by `account.id()`
    State state;
    bool wired = false;  // the service's plugin and its MCP server or the web app's connector
    bool operator==(const LoginRow&) const = default;
};

struct AgentRow {
    struct NotInstalled {
        std::string install;  // the tool's install page
        bool operator==(const NotInstalled&) const = default;
    };
    struct Checking {
        bool operator==(const Checking&) const = default;
    };
    struct NeedsNode {
        bool operator==(const NeedsNode&) const = default;
    };
    struct SignedOut {  // installed, but the default login is not known to be signed in
        bool operator==(const SignedOut&) const = default;
    };
    struct Ready {
        bool operator==(const Ready&) const = default;
    };
    using State = std::variant<NotInstalled, Checking, NeedsNode, SignedOut, Ready>;

    AgentCLI cli;
    State state;
    std::optional<std::string> version;
    std::optional<std::string> binary;  // the executable with links resolved
    std::vector<LoginRow> logins;       // only for an installed tool
    bool operator==(const AgentRow&) const = default;
};

// Always three rows: Claude Code, Codex, Gemini CLI.
std::vector<AgentRow> agentRows(const Facts& facts);

struct Wireable {
    AgentCLI cli;
    std::optional<AgentBinary> binary;
    Login login;
    bool operator==(const Wireable&) const = default;
};
// The signed-in logins of the counted, installed agents, less those left unconnected by choice;
// already wired ones included.
std::vector<Wireable> wireable(const Facts& facts, const Progress& progress);

}
