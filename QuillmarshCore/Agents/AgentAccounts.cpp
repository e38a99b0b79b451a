/*
 * Creates, checks, finds and removes the extra sign-in folders of each agent tool. A new login
 * goes through `newLogin`, which checks the typed name and works out the folder and whether an
 * unfinished one is resumed. Then `create` or `makingLine` makes the folder with the login marker,
 * and `signIn` builds the command that runs the tool. Once the tool confirms the sign-in,
 * `markSignedIn` swaps that marker for the made marker. `folderState` lists a folder and counts
 * only markers and known tool leftovers as unused, and `removable` and `remove` build on it.
 * `discover` lists each tool's default, alias and marked folders.
 */
#include "QuillmarshCore/Agents/AgentAccounts.h"

#include "Platform/Files.h"
#include "Platform/Json.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Agents/ClaudeAccounts.h"
#include "QuillmarshCore/Agents/FirstRunProbe.h"
#include "QuillmarshCore/Git/Paths.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <system_error>

namespace AgentAccounts {
namespace {

namespace fs = std::filesystem;

bool isPresent(const fs::path& path) {
    std::error_code error;
    // `symlink_status` does not follow links, so a broken link counts as present. An error reads
    // as absent.
    return fs::exists(fs::symlink_status(path, error));
}

// The entries of a folder, or nothing when it cannot be listed.
std::optional<std::vector<std::string>> entries(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    // Any error, here or mid-listing, gives nothing rather than a partial list. Callers then treat
    // the folder as in use.
    if (error) return std::nullopt;
    for (fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) return std::nullopt;
        names.push_back(it->path().filename().string());
    }
    return names;
}

bool allStartWith(const fs::path& folder, std::string_view prefix) {
    auto names = entries(folder);
    // An empty folder passes, since `all_of` holds on no names. An unlistable one fails.
    return names && std::ranges::all_of(*names, [&](const auto& name) { return name.starts_with(prefix); });
}

bool isUnusedClaudeState(const fs::path& file) {
    // A failed read or parse, or a value that is not an object, gives false, so the folder counts
    // as used.
    auto bytes = Files::read(file, 64 * Files::MiB);
    auto json = bytes ? Json::tryParse(*bytes) : std::nullopt;
    if (!json || !json->is_object()) return false;
    return std::ranges::none_of(claudeUseKeys, [&](auto key) { return json->contains(std::string(key)); });
}

// Whether a folder entry leaves the folder unfinished.
bool showsNoUse(AgentCLI cli, const fs::path& folder, const std::string& name) {
    // Only markers, `.DS_Store` and per-tool leftovers count as unused. For `claude` these are a
    // state file without use keys and a backups folder of backup copies only. For `codex` it is a
    // `tmp` folder of `arg0` entries, and for `gemini` an empty `.gemini`.
    if (name == marker || name == ".DS_Store") return true;
    switch (cli) {
    case AgentCLI::claude:
        if (name == ".claude.json") return isUnusedClaudeState(folder / name);
        if (name == "backups") return allStartWith(folder / name, ".claude.json.backup.");
        return false;
    case AgentCLI::codex: return name == "tmp" && allStartWith(folder / name, "arg0");
    case AgentCLI::gemini: {
        if (name != ".gemini") return false;
        auto names = entries(folder / name);
        return names && names->empty();
    }
    }
    return false;
}

FolderState stateOf(AgentCLI cli, const std::string& path, const States& states) {
    // An injected `states` replaces the live file-system check, so callers can supply the folder
    // states themselves.
    return states ? states(path) : folderState(cli, path);
}

std::string sentence(RemoveRefusal::Kind kind) {
    switch (kind) {
    case RemoveRefusal::Kind::inUse: return "This login's folder is in use, so it was left in place.";
    case RemoveRefusal::Kind::signedIn: return "This login is signed in, so it was left in place.";
    case RemoveRefusal::Kind::noAnswer:
        return "The tool didn't say whether this login is signed in, so it was left in place.";
    case RemoveRefusal::Kind::shellKey:
        return "Your shell signs Claude Code in with a key, so this login was left in place.";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

}

// The default login is named by the tool's raw value and has neither folder nor email.
AgentAccount defaultLogin(AgentCLI cli) { return AgentAccount{cli, std::string(cli.rawValue()), {}, {}}; }

RemoveRefusal::RemoveRefusal(Kind kind) : std::runtime_error(sentence(kind)), kind(kind) {}

std::string markerNote(AgentCLI cli) {
    return "Made by Quillmarsh for a " + std::string(cli.displayName()) +
           " sign-in. Safe to delete if that sign-in never finished.";
}

std::variant<NewLogin, NameProblem> newLogin(AgentCLI cli, const std::string& typed,
                                             const std::vector<AgentAccount>& existing,
                                             const std::optional<std::string>& binary, const std::string& home,
                                             const States& states) {
    using Kind = NameProblem::Kind;
    // For example, " Work " typed for `claude` becomes "work", giving the folder ".claude-work",
    // the name "claude-work" and the path "<home>/.claude-work".
    auto name = Text::lowercased(Text::trimmedSpaces(typed));
    if (name.empty()) return NameProblem{Kind::empty, ""};
    if (Text::characterCount(name) > maximumNameLength) return NameProblem{Kind::tooLong, ""};
    auto allowed = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; };
    // A leading '-' is refused along with any character outside a–z, 0–9 and '-'.
    if (!std::ranges::all_of(name, allowed) || name.front() == '-') return NameProblem{Kind::characters, ""};

    auto folderName = std::string(cli.defaultFolder()) + "-" + name;
    auto displayName = folderName.substr(1);
    auto path = Paths::standardized(home + "/" + folderName);
    auto state = stateOf(cli, path, states);
    // The raw value is the default login's name, so it is always taken.
    if (name == cli.rawValue()) return NameProblem{Kind::taken, name};
    for (const auto& login : existing) {
        // A login of the same tool clashes whether it carries the typed name or the folder-derived
        // name.
        if (login.cli != cli || (login.name != name && login.name != displayName)) continue;
        // The one clash allowed is the same folder still unfinished: its sign-in is resumed
        // instead of refused.
        bool sameUnfinished = login.configDir == path && state == FolderState::unfinished;
        if (!sameUnfinished) return NameProblem{Kind::taken, name};
    }
    // A folder showing use that no listed login claims is refused with its path.
    if (state == FolderState::inUse) return NameProblem{Kind::folderExists, path};
    AgentAccount account{cli, displayName, path, std::nullopt};
    return NewLogin{account, fs::path(path), signIn(account, binary), state == FolderState::unfinished};
}

void create(const NewLogin& login) {
    const auto& folder = login.folder;
    if (!isPresent(folder)) {
        // `mkdir` makes one level with mode 0700, before the umask. An existing folder, or a link
        // to one, is reused, while any other existing entry fails with `EEXIST`.
        if (::mkdir(folder.c_str(), 0700) != 0)
            throw std::system_error(errno, std::generic_category(), "Couldn't make " + folder.string());
    } else {
        std::error_code error;
        if (!fs::is_directory(folder, error))
            throw std::system_error(EEXIST, std::generic_category(), "Couldn't make " + folder.string());
    }
    auto markerPath = folder / marker;
    // An existing marker is left as it is, so resuming does not rewrite it.
    if (!isPresent(markerPath)) Files::writeAtomically(markerPath, markerNote(login.account.cli) + "\n", 0600);
}

std::string makingLine(const NewLogin& login) {
    auto folder = TerminalCommand::quote(login.folder.string());
    auto markerPath = TerminalCommand::quote((login.folder / marker).string());
    auto note = TerminalCommand::quote(markerNote(login.account.cli));
    // The shell mirrors `create`. `-p` accepts an existing folder, and the marker is written only
    // when absent, under umask 077, so it ends up 0600.
    return "mkdir -m 700 -p " + folder + " && { [ -e " + markerPath + " ] || (umask 077 && printf '%s\\n' " + note +
           " > " + markerPath + "); }";
}

TerminalCommand signIn(const AgentAccount& account, const std::optional<std::string>& binary) {
    auto line = TerminalCommand::quote(binary.value_or(std::string(account.cli.executable())));
    for (const auto& argument : account.cli.capabilities().loginArguments) line += " " + argument;
    // A default login removes any inherited configuration variable, so the tool falls back to its
    // own folder.
    if (!account.configDir) line = "env -u " + std::string(account.cli.configVariable()) + " " + line;
    return TerminalCommand{account.environment(), line, {}};
}

std::optional<bool> askSignedIn(const AgentAccount& account, const std::optional<std::string>& program, const Run& run,
                                const std::string& home) {
    // `gemini` is asked through a probe of its files, and the other tools are run with their
    // status arguments.
    if (account.cli == AgentCLI::gemini) return FirstRunProbe::geminiSignIn(account, home, false).signedIn;
    auto line = FirstRunProbe::command(account, account.cli.capabilities().statusArguments, program);
    auto output = run(line.tool, line.arguments, std::nullopt);
    if (account.cli == AgentCLI::codex) return FirstRunProbe::codexLoginStatus(output).loggedIn;
    return FirstRunProbe::authStatus(output).loggedIn;
}

void markSignedIn(const AgentAccount& account) {
    if (!account.configDir) return;
    fs::path folder = *account.configDir;
    // Only a folder holding our login marker is touched. Default logins and foreign folders are
    // left alone.
    if (!isPresent(folder / marker)) return;
    auto made = folder / madeMarker;
    // The made marker is written before the login marker is removed, so a successful swap never
    // leaves the folder without one of the two signs that discovery looks for. A failed write is
    // ignored and the login marker is still removed.
    try {
        if (!isPresent(made))
            Files::writeAtomically(
                made, "Made by Quillmarsh for a " + std::string(account.cli.displayName()) + " login, now signed in.\n",
                0600);
    } catch (const std::system_error&) {}
    std::error_code ignored;
    fs::remove(folder / marker, ignored);
}

FolderState folderState(AgentCLI cli, const std::string& path) {
    std::error_code error;
    auto status = fs::symlink_status(path, error);
    if (!fs::exists(status)) return FolderState::missing;
    // `fs::status` follows links, so a link to a folder is listed, while a file or a link to
    // anything else counts as in use.
    if (!fs::is_directory(fs::status(path, error))) return FolderState::inUse;
    auto names = entries(path);
    // An unlistable folder is treated as in use, which keeps `remove` from trashing it.
    if (!names) return FolderState::inUse;
    for (const auto& name : *names)
        if (!showsNoUse(cli, path, name)) return FolderState::inUse;
    return FolderState::unfinished;
}

bool removable(const AgentAccount& account, const States& states) {
    return account.configDir && stateOf(account.cli, *account.configDir, states) == FolderState::unfinished;
}

void remove(const AgentAccount& account, bool shellKey, const std::function<std::optional<bool>()>& signedIn,
            const std::function<void(const fs::path& folder)>& trash) {
    using Kind = RemoveRefusal::Kind;
    // The live folder state is used here, never an injected one.
    if (!removable(account)) throw RemoveRefusal(Kind::inUse);
    if (account.cli == AgentCLI::claude && shellKey) throw RemoveRefusal(Kind::shellKey);
    auto answer = signedIn();
    if (!answer) throw RemoveRefusal(Kind::noAnswer);
    if (*answer) throw RemoveRefusal(Kind::signedIn);
    // The folder is checked again after `signedIn` returns, so a folder that gained use while the
    // answer was awaited is still refused.
    if (!removable(account)) throw RemoveRefusal(Kind::inUse);
    // Appending an empty part gives the path a trailing separator, e.g. "/h/.codex-ci" becomes
    // "/h/.codex-ci/".
    trash(fs::path(*account.configDir) / "");
}

std::vector<AgentAccount> discoverByFolder(AgentCLI cli, const std::string& home,
                                           const std::vector<std::string>& signFiles) {
    // The gathering starts from the default login and its folder, then takes the shell aliases and
    // every prefixed folder holding a sign file.
    ClaudeAccounts::Gathering gathering(defaultLogin(cli), home + "/" + std::string(cli.defaultFolder()));
    gathering.addAliases(home, cli.configVariable(), cli.executable(), nullptr);
    // Either marker counts as a sign, so a folder we made is found even before the tool writes its
    // own files.
    auto signs = signFiles;
    signs.emplace_back(marker);
    signs.emplace_back(madeMarker);
    for (const auto& entry : ClaudeAccounts::prefixedEntries(home, cli.extraFolderPrefix())) {
        auto folder = home + "/" + entry;
        if (std::ranges::any_of(signs, [&](const auto& sign) { return isPresent(folder + "/" + sign); }))
            gathering.add(ClaudeAccounts::folderName(folder), folder, nullptr);
    }
    return gathering.accounts();
}

// Adds marked prefixed folders that the given list lacks. A folder already listed, or one whose
// name is taken, is skipped, and each addition is recorded so later entries cannot repeat it.
std::vector<AgentAccount> withUnfinished(std::vector<AgentAccount> logins, AgentCLI cli, const std::string& home) {
    std::set<std::string> folders, names;
    for (const auto& login : logins) {
        if (login.configDir) folders.insert(*login.configDir);
        names.insert(login.name);
    }
    for (const auto& entry : ClaudeAccounts::prefixedEntries(home, cli.extraFolderPrefix())) {
        auto path = Paths::standardized(home + "/" + entry);
        if (folders.contains(path)) continue;
        if (!isPresent(path + "/" + std::string(marker)) && !isPresent(path + "/" + std::string(madeMarker))) continue;
        // The name is the folder's name without its leading dot, e.g. ".claude-work" gives
        // "claude-work".
        auto name = entry.substr(1);
        if (names.contains(name)) continue;
        folders.insert(path);
        names.insert(name);
        logins.push_back(AgentAccount{cli, name, path, std::nullopt});
    }
    return logins;
}

std::vector<AgentAccount> discover(AgentCLI cli, const std::string& home) {
    switch (cli) {
    // `claude` logins come from the Claude account reader, and unfinished marked folders are added
    // to them.
    case AgentCLI::claude: return withUnfinished(ClaudeAccounts::discover(home), cli, home);
    case AgentCLI::codex: return discoverByFolder(cli, home, {"auth.json", "config.toml"});
    case AgentCLI::gemini:
        return discoverByFolder(cli, home,
                                {".gemini/oauth_creds.json", ".gemini/settings.json", ".gemini/google_accounts.json"});
    }
    return {};
}

std::map<AgentCLI::Value, std::vector<AgentAccount>> discoverAll(const std::string& home) {
    std::map<AgentCLI::Value, std::vector<AgentAccount>> all;
    // Every case in `allCases` gets an entry, even when its list is empty.
    for (AgentCLI cli : AgentCLI::allCases) all[cli] = discover(cli, home);
    return all;
}

}
