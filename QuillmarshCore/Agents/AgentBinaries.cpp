/*
 * Finds an agent tool's executable and works out how to run it. `candidates` orders the folders to
 * search: the login PATH, then usual install folders, then nvm's Node.js versions newest first.
 * `find` takes the first executable candidate whose resolved file lies outside a wrapper folder,
 * and checks its first line for a node "#!". For a node script it searches `runPath` for node, and
 * reports `needsNode` when none is found. All file access goes through a `Files` value, and
 * `Files::live` supplies the real one.
 */
#include "QuillmarshCore/Agents/AgentBinaries.h"

#include "Platform/Descriptors.h"
#include "Platform/Files.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Git/RunnerTool.h"
#include "QuillmarshCore/Agents/FirstRunVersion.h"

#include <algorithm>
#include <filesystem>
#include <set>

AgentBinary::AgentBinary(AgentCLI cli, std::string path, std::optional<std::string> resolved, bool isNodeScript)
    : cli(cli), path(path), resolved(resolved.value_or(path)), isNodeScript(isNodeScript) {}

// For example, "/usr/local/bin/tool" gives "/usr/local/bin".
std::string AgentBinary::folder() const { return std::filesystem::path(path).parent_path().string(); }

namespace AgentBinaries {

Files Files::live() {
    Files files;
    files.isExecutable = [](const std::string& path) { return RunnerTool::isExecutableFile(path); };
    files.destination = [](const std::string& path) {
        std::error_code error;
        // `weakly_canonical` resolves the links along the path's existing part. On error the path
        // is returned as given.
        auto resolved = std::filesystem::weakly_canonical(path, error);
        return error ? path : resolved.string();
    };
    files.firstLine = [](const std::string& path) -> std::optional<std::string> {
        // A program on the search path is a regular file; anything else there is never waited on.
        auto opened = ::Files::openRegular(path);
        if (!opened) return std::nullopt;
        char bytes[256];
        size_t count = 0;
        // `readSome` may return fewer bytes than asked, so reading goes on until 256 bytes, end of
        // file or an error.
        while (count < sizeof bytes) {
            ssize_t read = Descriptors::readSome(opened->file.get(), bytes + count, sizeof bytes - count);
            if (read <= 0) break;
            count += static_cast<size_t>(read);
        }
        // A cut at 256 bytes may split a character, hence the UTF-8 repair. Empty pieces are
        // dropped, so a blank first line is skipped.
        auto lines = Text::nonEmptyPieces(Text::repairedUtf8(std::string_view(bytes, count)), "\n");
        if (lines.empty()) return std::nullopt;
        return lines.front();
    };
    files.list = [](const std::string& folder) {
        std::vector<std::string> names;
        std::error_code error;
        // Listing stops at the first error and keeps what it has gathered so far.
        for (std::filesystem::directory_iterator entries(folder, error), end; !error && entries != end;
             entries.increment(error))
            names.push_back(entries->path().filename().string());
        return names;
    };
    return files;
}

bool isShim(std::string_view path) {
    // The match is a plain substring test anywhere in the path.
    return std::ranges::any_of(shimMarkers, [&](auto marker) { return path.find(marker) != std::string_view::npos; });
}

std::vector<std::string> usualFolders(AgentCLI cli, const std::string& home) {
    std::vector<std::string> folders{"/opt/homebrew/bin",       "/usr/local/bin",   home + "/.local/bin",
                                     home + "/.npm-global/bin", home + "/.bun/bin", home + "/.volta/bin",
                                     home + "/Library/pnpm",    home + "/bin"};
    switch (cli) {
    case AgentCLI::claude:
        // This folder is already in the shared list, and `candidates` drops the repeat.
        folders.push_back(home + "/.local/bin");
        folders.push_back(home + "/.claude/local");
        break;
    case AgentCLI::codex: folders.push_back(home + "/.cargo/bin"); break;
    case AgentCLI::gemini: break;
    }
    return folders;
}

std::vector<std::string> candidates(AgentCLI cli, const std::string& loginPath, const std::string& home,
                                    const Files& files) {
    auto nvmFolder = home + "/.nvm/versions/node";
    std::vector<std::pair<FirstRun::Version, std::string>> nodes;
    for (const auto& entry : files.list(nvmFolder)) {
        std::string_view number = entry;
        // nvm names folders like "v20.11.0", which gives "20.11.0". Entries that do not parse as
        // versions are ignored.
        if (number.starts_with('v')) number.remove_prefix(1);
        if (auto version = FirstRun::Version::parse(number)) nodes.emplace_back(*version, entry);
    }
    // The sort puts the newest first, and a stable sort keeps the listing order between equal
    // versions.
    std::ranges::stable_sort(nodes, [](const auto& a, const auto& b) { return a.first > b.first; });

    auto folders = Text::nonEmptyPieces(loginPath, ":");
    for (auto& folder : usualFolders(cli, home)) folders.push_back(std::move(folder));
    for (const auto& [version, entry] : nodes) folders.push_back(nvmFolder + "/" + entry + "/bin");

    std::set<std::string> seen;
    std::vector<std::string> paths;
    for (const auto& folder : folders) {
        // Relative PATH entries are skipped, and the first occurrence of a folder decides its
        // place.
        if (!folder.starts_with('/') || !seen.insert(folder).second) continue;
        auto candidate = folder + "/" + std::string(cli.executable());
        if (!isShim(candidate)) paths.push_back(candidate);
    }
    return paths;
}

std::string runPath(const AgentBinary& binary, const std::string& loginPath) {
    std::vector<std::string> entries{binary.folder()};
    for (auto& entry : Text::nonEmptyPieces(loginPath, ":")) entries.push_back(std::move(entry));
    std::set<std::string> seen;
    std::string joined;
    for (const auto& entry : entries) {
        // The markers end in a slash, so one is appended to let a folder ending in a marker's last
        // component match.
        if (!entry.starts_with('/') || isShim(entry + "/") || !seen.insert(entry).second) continue;
        if (!joined.empty()) joined += ':';
        joined += entry;
    }
    return joined;
}

Found find(AgentCLI cli, const std::string& loginPath, const std::string& home, const Files& files) {
    for (const auto& candidate : candidates(cli, loginPath, home, files)) {
        if (!files.isExecutable(candidate)) continue;
        auto resolved = files.destination(candidate);
        if (isShim(resolved)) continue;
        auto line = files.firstLine(resolved).value_or("");
        auto words = Text::nonEmptyPieces(line, " /");
        // Splitting on spaces and slashes finds node both in "#!/usr/bin/env node" and in
        // "#!/opt/node/bin/node".
        if (line.starts_with("#!") && std::ranges::find(words, "node") != words.end()) {
            AgentBinary binary(cli, candidate, resolved, true);
            auto node = RunnerTool::locate("node", runPath(binary, loginPath),
                                           [&](const std::filesystem::path& path) { return files.isExecutable(path); });
            // The first node script decides even when no node is found, and later candidates are
            // not tried.
            return Found{node ? Found::Kind::found : Found::Kind::needsNode, binary};
        }
        return Found{Found::Kind::found, AgentBinary(cli, candidate, resolved, false)};
    }
    return Found{};
}

std::optional<std::string> version(const std::optional<GitHubCLI::Output>& output) {
    if (!output || output->status != 0) return std::nullopt;
    for (const auto& word : Text::nonEmptyPieces(output->stdout, " \t\n\r\v\f")) {
        // A word must start with a digit and hold a dot before it is parsed. For example, "tool
        // 2.1.0 (build)" gives "2.1.0".
        if (word.find('.') == std::string::npos || !(word.front() >= '0' && word.front() <= '9')) continue;
        if (FirstRun::Version::parse(word)) return word;
    }
    return std::nullopt;
}

}
