/*
 * Finds the Pennoak plugin's map skill file to hand to Codex. `skillSearchRoots` lists plugin
 * folders: the account's own folder first, then each tool's default folder, with duplicates
 * removed. `skillFile` walks each root's cached plugin versions and keeps only files that
 * `isMapSkill` accepts. Among those, it prefers the highest semantic version, and falls back to
 * the newest modification time. The first root yielding any accepted file wins.
 */
#include "QuillmarshCore/RepoLink/MapKickoff.h"

#include "Platform/Files.h"
#include "Platform/Text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace fs = std::filesystem;

namespace MapKickoff {
namespace {

// Front matter is looked for only in the first 4096 bytes, so a `name:` line after that is not
// seen.
constexpr std::size_t frontMatterBytes = 4096;

// At most `limit` bytes from the start of the file; what was read before a failure.
std::string leadingBytes(int file, std::size_t limit) {
    // Retries reads interrupted by a signal and stops at end of file or on error. The buffer is
    // then cut to the bytes actually filled.
    std::string bytes(limit, '\0');
    std::size_t filled = 0;
    while (filled < limit) {
        auto count = ::read(file, bytes.data() + filled, limit - filled);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        filled += static_cast<std::size_t>(count);
    }
    bytes.resize(filled);
    return bytes;
}

std::string trimmedBlanks(std::string_view line) {
    // Only spaces and tabs are trimmed, and an all-blank line becomes empty.
    auto first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    auto last = line.find_last_not_of(" \t");
    return std::string(line.substr(first, last - first + 1));
}

}

std::vector<fs::path> skillSearchRoots(const AgentAccount& account, const fs::path& home) {
    // For example, a Codex account with no config dir and home /h gives the Codex default folder's
    // plugins first, then the Claude default's. Codex is not repeated. A set config dir comes
    // first, ahead of both defaults.
    auto defaultFolder = [&](AgentCLI cli) { return home / std::string(cli.defaultFolder()) / "plugins"; };
    std::vector<fs::path> roots{
        (account.configDir ? fs::path(*account.configDir) : home / std::string(account.cli.defaultFolder())) /
        "plugins"};
    std::vector<AgentCLI> tools{account.cli};
    for (AgentCLI cli : {AgentCLI::claude, AgentCLI::codex})
        if (cli != account.cli) tools.push_back(cli);
    for (AgentCLI cli : tools)
        if (std::ranges::find(roots, defaultFolder(cli)) == roots.end()) roots.push_back(defaultFolder(cli));
    return roots;
}

std::optional<fs::path> skillFile(const std::vector<fs::path>& roots) {
    for (const auto& root : roots) {
        auto plugin = root / "cache" / std::string(pluginMarketplace) / std::string(pluginName);
        std::error_code error;
        fs::directory_iterator listing(plugin, error);
        if (error) continue;
        std::optional<std::pair<FirstRun::Version, fs::path>> newestVersion;
        std::optional<std::pair<fs::file_time_type, fs::path>> newestDate;
        for (const auto& entry : listing) {
            auto name = entry.path().filename().string();
            // Hidden entries are skipped.
            if (name.starts_with(".")) continue;
            auto file = plugin / name / "skills" / "map" / "SKILL.md";
            if (!isMapSkill(file)) continue;
            // Within one root, any version-named folder beats every date-only folder, whatever
            // their times.
            if (auto version = semanticVersion(name)) {
                if (!newestVersion || *version > newestVersion->first) newestVersion.emplace(*version, file);
            } else {
                std::error_code timeError;
                auto date = fs::last_write_time(file, timeError);
                // A file whose time can't be read counts as oldest but is still usable.
                if (timeError) date = fs::file_time_type::min();
                if (!newestDate || date > newestDate->first) newestDate.emplace(date, file);
            }
        }
        // Later roots are not consulted once a root yields a skill.
        if (newestVersion) return newestVersion->second;
        if (newestDate) return newestDate->second;
    }
    return std::nullopt;
}

bool isMapSkill(const fs::path& file) {
    auto opened = Files::openRegular(file);
    if (!opened) return false;
    struct stat status {};
    // The checks use the already-opened descriptor, so they apply to exactly the file whose bytes
    // are read.
    if (::fstat(opened->file.get(), &status) != 0) return false;
    // The Codex brief has the agent follow this file, so a copy someone else could have written is
    // not taken for the skill.
    if (status.st_uid != ::geteuid() || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0) return false;

    auto text = Text::repairedUtf8(leadingBytes(opened->file.get(), frontMatterBytes));
    auto lines = Text::allPieces(text, '\n');
    // The file must open with a "---" line. The scan stops at the closing "---", so a `name: map`
    // line in the body doesn't count.
    if (trimmedBlanks(lines.front()) != "---") return false;
    for (std::size_t index = 1; index < lines.size(); ++index) {
        auto line = trimmedBlanks(lines[index]);
        if (line == "---") break;
        if (line == "name: map" || line == "name: \"map\"") return true;
    }
    return false;
}

std::optional<FirstRun::Version> semanticVersion(std::string_view name) {
    // Any pre-release or build suffix is cut at the first "-" or "+". The core must then be two or
    // three all-digit pieces: "1.4.0-beta" and "1.4" pass, while "v1.4" and "1" return nothing.
    // The full name is still what gets parsed.
    auto core = name.substr(0, name.find_first_of("-+"));
    auto pieces = Text::allPieces(core, '.');
    auto numeric = [](std::string_view piece) {
        return !piece.empty() && std::ranges::all_of(piece, [](char c) { return c >= '0' && c <= '9'; });
    };
    if (pieces.size() < 2 || pieces.size() > 3 || !std::ranges::all_of(pieces, numeric)) return std::nullopt;
    return FirstRun::Version::parse(name);
}

}
