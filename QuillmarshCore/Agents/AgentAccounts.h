#pragma once
// Extra sign-ins ("logins") of the agent tools. Each lives in a folder of its own directly in the
// home folder (".claude-work", ".codex-ci", ...), which the tool is pointed at through its
// configuration variable. This namespace checks a new login's name, makes its folder and marker
// (itself or through a typed line), builds the sign-in command, asks the tool whether the login is
// signed in, records a finished sign-in, tells an unused folder from one in use, removes an
// unfinished login, lists every login of each tool and tells which one a project starts in.
// It keeps no state and reads the file system on the caller's thread.
#include "QuillmarshCore/Agents/AgentAccount.h"
#include "QuillmarshCore/Agents/TerminalCommand.h"
#include "QuillmarshCore/Git/GitHubCLI.h"

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace AgentAccounts {

inline constexpr std::string_view marker = ".quillmarsh-login";        // a login whose sign-in is unconfirmed
inline constexpr std::string_view madeMarker = ".quillmarsh-account";  // made here and confirmed signed in
inline constexpr std::size_t maximumNameLength = 32;
// Keys of a Claude Code ".claude.json" whose presence shows the folder has been used.
inline constexpr std::array<std::string_view, 9> claudeUseKeys{
    "oauthAccount",          "mcpServers",    "projects",
    "customApiKeyResponses", "primaryApiKey", "hasCompletedOnboarding",
    "lastOnboardingVersion", "numStartups",   "tipsHistory"};

// Why a typed name cannot become a new login.
struct NameProblem {
    enum class Kind { taken, folderExists, empty, characters, tooLong };
    Kind kind;
    std::string detail;  // the login's name (`taken`) or the folder's path (`folderExists`)
    bool operator==(const NameProblem&) const = default;
};

struct NewLogin {
    AgentAccount account;
    std::filesystem::path folder;
    TerminalCommand signIn;
    bool resuming = false;  // the folder exists unfinished and its sign-in is taken up again
    bool operator==(const NewLogin&) const = default;
};

enum class FolderState {
    missing,     // nothing at the path
    unfinished,  // a folder holding nothing that shows use
    inUse,       // anything else
};

// Why a login may not be removed. Thrown by `remove`.
class RemoveRefusal : public std::runtime_error {
public:
    enum class Kind {
        inUse,     // no folder, or the folder shows use
        signedIn,  // the tool reports the login signed in
        noAnswer,  // the tool gave no usable answer
        shellKey,  // a Claude Code login while the person's shell sets a key for the tool
    };
    explicit RemoveRefusal(Kind kind);
    Kind kind;
};

using States = std::function<FolderState(const std::string& path)>;
using Run = std::function<std::optional<GitHubCLI::Output>(const std::string& program,
                                                           const std::vector<std::string>& arguments,
                                                           const std::optional<std::filesystem::path>& directory)>;

std::string markerNote(AgentCLI cli);

std::variant<NewLogin, NameProblem> newLogin(AgentCLI cli, const std::string& name,
                                             const std::vector<AgentAccount>& existing,
                                             const std::optional<std::string>& binary, const std::string& home,
                                             const States& states = nullptr);
// Makes the folder (0700) and, unless there, the marker (0600). Throws std::system_error.
void create(const NewLogin& login);
// A shell line that makes the same folder and marker when typed into a terminal.
std::string makingLine(const NewLogin& login);
TerminalCommand signIn(const AgentAccount& account, const std::optional<std::string>& binary);
// Whether the tool says the login is signed in; nothing when it cannot tell.
std::optional<bool> askSignedIn(const AgentAccount& account, const std::optional<std::string>& program, const Run& run,
                                const std::string& home);
// Swaps the login marker for the made marker; failures are ignored.
void markSignedIn(const AgentAccount& account);
FolderState folderState(AgentCLI cli, const std::string& path);
bool removable(const AgentAccount& account, const States& states = nullptr);
// Hands the folder to `trash` when the login is unfinished and the tool does not report it signed
// in. Throws RemoveRefusal, or what `trash` throws.
void remove(const AgentAccount& account, bool shellKey, const std::function<std::optional<bool>()>& signedIn,
            const std::function<void(const std::filesystem::path& folder)>& trash);

std::vector<AgentAccount> discover(AgentCLI cli, const std::string& home);
std::map<AgentCLI::Value, std::vector<AgentAccount>> discoverAll(const std::string& home);
std::vector<AgentAccount> discoverByFolder(AgentCLI cli, const std::string& home,
                                           const std::vector<std::string>& signFiles);
std::vector<AgentAccount> withUnfinished(std::vector<AgentAccount> logins, AgentCLI cli, const std::string& home);

// The tool's own login: its default folder, no sign-in folder of ours.
AgentAccount defaultLogin(AgentCLI cli);

}
