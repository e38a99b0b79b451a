/*
 * Finds Claude Code sign-ins. discover starts a Gathering with the default sign-in, then feeds it
 * folders named by shell aliases that set the config variable before starting the program, then
 * the home folder's prefixed folders whose state file has an address. Alias lines are split out of
 * each start-up file, checked for a plain alias name, and the variable's value is expanded against
 * the home folder and kept only when absolute. Gathering remembers seen folders and names, so each
 * folder is added once and a repeated name gives way to the folder's name. ClaudeAccountPicker
 * wraps the result for a control that steps through it, keyed by folder.
 */
#include "QuillmarshCore/Agents/ClaudeAccounts.h"

#include "Platform/Files.h"
#include "Platform/Json.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Git/Paths.h"

#include <algorithm>
#include <filesystem>
#include <unicode/uchar.h>

namespace ClaudeAccounts {
namespace {

// Lines at every line break (LF, CR, CRLF, VT, FF, NEL, LS, PS), empty ones dropped.
std::vector<std::string_view> lines(std::string_view text) {
    // A CR directly followed by LF counts as one break, so "a\r\n\r\nb" gives just "a" and "b";
    // runs of breaks produce no empty lines because flush skips empty ranges.
    std::vector<std::string_view> found;
    size_t start = 0, at = 0;
    auto flush = [&](size_t end) {
        if (end > start) found.push_back(text.substr(start, end - start));
    };
    while (at < text.size()) {
        size_t length = 0;
        unsigned char c = static_cast<unsigned char>(text[at]);
        if (c == '\n' || c == '\v' || c == '\f')
            length = 1;
        else if (c == '\r')
            length = at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
        else if (text.substr(at, 2) == "\xC2\x85")
            length = 2;
        else if (text.substr(at, 3) == "\xE2\x80\xA8" || text.substr(at, 3) == "\xE2\x80\xA9")
            length = 3;
        if (length) {
            flush(at);
            at += length;
            start = at;
        } else {
            ++at;
        }
    }
    flush(text.size());
    return found;
}

bool isAliasNameScalar(UChar32 c) {
    // Letters and numbers of any script are allowed, besides _ - and .; negative values, which are
    // no scalars, are rejected before the category lookup.
    return c == '_' || c == '-' || c == '.' || (c >= 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0);
}

bool isAliasName(std::string_view name) {
    if (name.empty()) return false;
    bool valid = true;
    Text::forEachScalar(name, [&](std::size_t, std::size_t, int32_t scalar) {
        valid = isAliasNameScalar(scalar);
        return valid;
    });
    return valid;
}

// Where the next white space, single quote or double quote begins, and how long it is.
std::pair<size_t, size_t> nextBreak(std::string_view text, size_t from) {
    auto characters = Text::characters(text.substr(from));
    size_t offset = from;
    for (auto character : characters) {
        if (character == "'" || character == "\"" || Text::isWhiteSpace(character)) return {offset, character.size()};
        offset += character.size();
    }
    return {text.size(), 0};
}

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> found;
    size_t at = 0;
    while (at < text.size()) {
        auto [end, length] = nextBreak(text, at);
        if (end > at) found.emplace_back(text.substr(at, end - at));
        // Steps past the break itself, so quotes and spaces never appear in a word; stepping by at
        // least one ends the loop once nextBreak reports the end of the text.
        at = end + std::max<size_t>(length, 1);
    }
    return found;
}

std::string replacedAll(std::string text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::optional<Alias> alias(std::string_view line, const std::string& home, std::string_view variable,
                           std::string_view program) {
    auto trimmed = Text::trimmedSpaces(line);
    std::string_view text = trimmed;
    // Example: alias cw='CLAUDE_CONFIG_DIR=~/.claude-work claude' gives name cw; the value
    // ~/.claude-work runs to the space, the only word after it is claude (the closing quote is a
    // break), and the folder becomes home + /.claude-work.
    if (!text.starts_with("alias ")) return std::nullopt;
    auto equals = text.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    auto name = Text::trimmedSpaces(text.substr(6, equals - 6));
    if (!isAliasName(name)) return std::nullopt;
    // Escaped double quotes become plain ones, so a value written as \"$HOME/x\" inside a
    // double-quoted alias is then read as a quoted value.
    auto definition = replacedAll(std::string(text.substr(equals + 1)), "\\\"", "\"");

    auto assignment = definition.find(std::string(variable) + "=");
    if (assignment == std::string::npos) return std::nullopt;
    auto valueStart = assignment + variable.size() + 1;
    std::string value;
    size_t restStart;
    // A quoted value runs to the next quote of the same kind, and an unclosed one rejects the
    // line; an unquoted value ends at the first space or quote.
    if (valueStart < definition.size() && (definition[valueStart] == '"' || definition[valueStart] == '\'')) {
        auto closing = definition.find(definition[valueStart], valueStart + 1);
        if (closing == std::string::npos) return std::nullopt;
        value = definition.substr(valueStart + 1, closing - valueStart - 1);
        restStart = closing + 1;
    } else {
        restStart = nextBreak(definition, valueStart).first;
        value = definition.substr(valueStart, restStart - valueStart);
    }

    std::vector<std::string> rest;
    for (auto& word : words(std::string_view(definition).substr(restStart)))
        if (word != "command" && word != "exec") rest.push_back(std::move(word));
    if (rest.empty()) return std::nullopt;
    if (rest.front() != program && !rest.front().ends_with("/" + std::string(program))) return std::nullopt;

    auto folder = replacedAll(replacedAll(value, "${HOME}", home), "$HOME", home);
    if (folder == "~" || folder.starts_with("~/")) folder = home + folder.substr(1);
    // Only ~ alone or a leading ~/ is expanded; a relative folder, or one still starting with
    // another variable, is rejected here.
    if (!folder.starts_with('/')) return std::nullopt;
    return Alias{name, folder};
}

bool isDirectory(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

// Used both to read a sign-in's address and, in discover, to test that a prefixed folder holds a
// state file with one.
std::optional<std::string> stateFileEmail(const std::string& folder) { return email(folder + "/.claude.json"); }

}

std::map<std::string, std::string> environment(const std::optional<std::string>& folder) {
    if (!folder || folder->empty()) return {};
    return {{std::string(variable), *folder}};
}

std::string folderName(const std::string& path) {
    auto name = std::filesystem::path(path).filename().string();
    // A path with a trailing slash has an empty file name, so the parent's is taken:
    // /x/.claude-work/ gives claude-work.
    if (name.empty()) name = std::filesystem::path(path).parent_path().filename().string();
    if (name.starts_with('.')) name.erase(0, 1);
    return name;
}

std::optional<std::string> email(const std::string& stateFile) {
    // Read with a 64 MiB limit; a missing, unreadable or non-JSON file, or an address that is
    // absent, not text or empty, gives nothing.
    auto bytes = Files::read(stateFile, 64 * Files::MiB);
    if (!bytes) return std::nullopt;
    auto json = Json::tryParse(*bytes);
    if (!json || !json->is_object()) return std::nullopt;
    auto account = json->find("oauthAccount");
    if (account == json->end() || !account->is_object()) return std::nullopt;
    auto address = account->find("emailAddress");
    if (address == account->end() || !address->is_string() || address->get<std::string>().empty()) return std::nullopt;
    return address->get<std::string>();
}

std::vector<Alias> aliases(const std::string& text, const std::string& home, std::string_view variable,
                           std::string_view program) {
    std::vector<Alias> found;
    for (auto line : lines(text))
        if (auto pair = alias(line, home, variable, program)) found.push_back(std::move(*pair));
    return found;
}

std::vector<std::string> prefixedEntries(const std::string& home, std::string_view prefix) {
    std::vector<std::pair<std::string, std::string>> entries;  // composed name, name
    std::error_code error;
    for (std::filesystem::directory_iterator it(home, error), end; !error && it != end; it.increment(error)) {
        auto name = it->path().filename().string();
        if (name.starts_with(prefix)) entries.emplace_back(Text::composed(name), name);
    }
    // Pairs sort by composed name and then by the name as stored, so names that differ only in
    // Unicode form still get a fixed order.
    std::ranges::sort(entries);
    std::vector<std::string> names;
    for (auto& [composed, name] : entries) names.push_back(std::move(name));
    return names;
}

Gathering::Gathering(AgentAccount defaultAccount, const std::string& defaultFolder) : cli_(defaultAccount.cli) {
    // Registering the default folder and name first makes an alias pointing at the default folder
    // be skipped, and a later sign-in named like the default be renamed after its folder.
    folders_.insert(Paths::standardized(defaultFolder));
    names_.insert(defaultAccount.name);
    accounts_.push_back(std::move(defaultAccount));
}

void Gathering::add(const std::string& name, const std::string& folder,
                    const std::function<std::optional<std::string>(const std::string&)>& readEmail) {
    auto path = Paths::standardized(folder);
    // Folders compare in standardized form; a path that is not an existing directory is dropped
    // and not recorded as seen.
    if (folders_.contains(path) || !isDirectory(path)) return;
    folders_.insert(path);
    // On a name clash the folder's name is shown instead: a second alias cw for /h/.claude-b shows
    // as claude-b.
    auto shown = names_.contains(name) ? folderName(path) : name;
    names_.insert(shown);
    accounts_.push_back(AgentAccount{cli_, shown, path, readEmail ? readEmail(path) : std::nullopt});
}

void Gathering::addAliases(const std::string& home, std::string_view variable, std::string_view program,
                           const std::function<std::optional<std::string>(const std::string&)>& readEmail) {
    auto standardHome = Paths::standardized(home);
    for (auto file : startupFiles) {
        auto text = Files::read(home + "/" + std::string(file), 16 * Files::MiB);
        if (!text) continue;
        // Files are read in startupFiles order, up to 16 MiB each, and aliases keep their text
        // order, so the first alias for a folder decides its name. Substitution uses the
        // standardized home, while files are read from the home as given.
        for (const auto& pair : aliases(*text, standardHome, variable, program)) add(pair.name, pair.dir, readEmail);
    }
}

std::vector<AgentAccount> discover(const std::string& home) {
    AgentCLI claude = AgentCLI::claude;
    // The default sign-in has no config folder of its own; its address comes from ~/.claude.json,
    // and the folder it occupies is recorded only to skip doubles.
    Gathering gathering(AgentAccount{claude, std::string(defaultName), std::nullopt, email(home + "/.claude.json")},
                        home + "/" + std::string(claude.defaultFolder()));
    gathering.addAliases(home, variable, claude.executable(), stateFileEmail);
    for (const auto& entry : prefixedEntries(home, claude.extraFolderPrefix())) {
        auto folder = home + "/" + entry;
        // A prefixed folder counts only when its state file yields an address; folders already
        // added through aliases are skipped by add.
        if (stateFileEmail(folder)) gathering.add(folderName(folder), folder, stateFileEmail);
    }
    return gathering.accounts();
}

}

std::optional<ClaudeAccountPicker> ClaudeAccountPicker::make(const std::vector<AgentAccount>& found,
                                                             const std::optional<std::string>& chosenFolder) {
    auto accounts = found;
    // With nothing found, a default sign-in without folder or address is supplied, so a chosen
    // folder can still pair with it.
    if (accounts.empty())
        accounts.push_back(AgentAccount{AgentCLI::claude, std::string(ClaudeAccounts::defaultName), {}, {}});
    if (chosenFolder && std::ranges::none_of(accounts, [&](const auto& a) { return a.configDir == chosenFolder; }))
        accounts.push_back(AgentAccount{AgentCLI::claude, ClaudeAccounts::folderName(*chosenFolder), chosenFolder, {}});
    if (accounts.size() < 2) return std::nullopt;
    return ClaudeAccountPicker{accounts, chosenFolder};
}

namespace {

std::optional<size_t> selectedPosition(const ClaudeAccountPicker& picker) {
    // An absent selected matches the first sign-in without a folder, such as the default one from
    // discover.
    for (size_t i = 0; i < picker.accounts.size(); ++i)
        if (picker.accounts[i].configDir == picker.selected) return i;
    return std::nullopt;
}

}

std::optional<AgentAccount> ClaudeAccountPicker::chosen() const {
    auto position = selectedPosition(*this);
    if (!position) return std::nullopt;
    return accounts[*position];
}

std::optional<std::string> ClaudeAccountPicker::moved(int step) const {
    auto position = selectedPosition(*this);
    // An unknown selection is returned as it is, so stepping never jumps to an arbitrary sign-in.
    if (!position) return selected;
    auto count = accounts.size();
    // Adding count before subtracting keeps the unsigned index from going below zero: with three
    // sign-ins at position 0, step -1 gives (0 + 3 - 1) % 3 = 2.
    auto neighbour = step > 0 ? (*position + 1) % count : (*position + count - 1) % count;
    return accounts[neighbour].configDir;
}
