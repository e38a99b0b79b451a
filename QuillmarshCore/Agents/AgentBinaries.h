#pragma once
// Which file on this machine is an agent tool. The search looks on the login shell's PATH, in the
// usual package-manager folders and in every Node.js version nvm keeps (newest first), skips the
// wrapper scripts another terminal program puts in front of the real tool, and notices a tool that
// is a Node.js script so that a node to run it can be checked for. File-system access is injected,
// so the whole search runs against a fake one as well. Nothing is cached and nothing here fails.
#include "QuillmarshCore/Agents/AgentCLI.h"
#include "QuillmarshCore/Git/GitHubCLI.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One agent executable that was found.
struct AgentBinary {
    AgentCLI cli;
    std::string path;      // where it was found; what to call
    std::string resolved;  // `path` with every symbolic link resolved
    bool isNodeScript;     // the resolved file's first line is a "#!" line naming node

    AgentBinary(AgentCLI cli, std::string path, std::optional<std::string> resolved, bool isNodeScript);
    std::string folder() const;  // `path` without its last component
    bool operator==(const AgentBinary&) const = default;
};

namespace AgentBinaries {

// The outcome of a search.
struct Found {
    enum class Kind {
        found,      // a usable tool
        needsNode,  // a Node.js script, and no node to run it
        missing,    // no candidate qualified
    };
    Kind kind = Kind::missing;
    std::optional<AgentBinary> binary;  // present unless `missing`
    bool operator==(const Found&) const = default;
};

// File-system access; each function is safe to call from any thread.
struct Files {
    std::function<bool(const std::string& path)> isExecutable;
    std::function<std::string(const std::string& path)> destination;  // symbolic links resolved
    // The first non-empty line within the first 256 bytes; nothing when unreadable or empty.
    std::function<std::optional<std::string>(const std::string& path)> firstLine;
    std::function<std::vector<std::string>(const std::string& folder)> list;  // empty when unreadable

    static Files live();
};

// Path pieces that mark another terminal program's wrapper in front of the real tool.
constexpr std::array<std::string_view, 2> shimMarkers{"/cmux-cli-shims/", "/.cmuxterm/"};
bool isShim(std::string_view path);

// The first candidate that is executable and does not resolve into a wrapper decides.
Found find(AgentCLI cli, const std::string& loginPath, const std::string& home, const Files& files);
// The paths to try, in order: the PATH's folders, `usualFolders`, then nvm's Node.js bin folders
// newest first; absolute folders only, each once, wrappers left out.
std::vector<std::string> candidates(AgentCLI cli, const std::string& loginPath, const std::string& home,
                                    const Files& files);
std::vector<std::string> usualFolders(AgentCLI cli, const std::string& home);
// The tool's own folder, then the login PATH's absolute entries that are no wrapper folders, each once:
// a node installed beside the tool is found first.
std::string runPath(const AgentBinary& binary, const std::string& loginPath);
// The first word of a successful `--version` output that begins with a digit, holds a "." and reads
// as a dotted version, as printed.
std::optional<std::string> version(const std::optional<GitHubCLI::Output>& output);

}
