/*
 * Pulls the owner/name out of a git remote address when its host is GitHub, and reads that address
 * from a folder's origin remote. slug handles scheme addresses, where the user info and port
 * around the host are dropped, and the scp-like "user@host:path" form. Both forms then strip one
 * trailing slash and a ".git" ending and require exactly two plain pieces. slugIn asks git for the
 * push address first and falls back to the fetch address.
 */
#include "QuillmarshCore/Git/GitHubRepository.h"

#include "Platform/Text.h"
#include "QuillmarshCore/Git/Git.h"

#include <vector>

namespace GitHubRepository {
namespace {

// The pieces between the "/" separators, empty ones kept.
std::vector<std::string_view> pathPieces(std::string_view text) {
    // Empty pieces are kept, so "o//n" gives three pieces and is refused.
    std::vector<std::string_view> out;
    for (std::size_t start = 0;;) {
        auto end = text.find('/', start);
        out.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return out;
        start = end + 1;
    }
}

bool isGitHubHost(std::string_view text) { return Text::lowercased(text) == host; }

// A piece of an owner/name: 1 to 100 ASCII letters, digits, "-", "." and "_", not starting with
// "-" or ".".
bool isPlain(std::string_view piece) {
    if (piece.empty() || piece.size() > 100 || piece.front() == '-' || piece.front() == '.') return false;
    for (char c : piece) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                  c == '_';
        if (!ok) return false;
    }
    return true;
}

}

std::optional<std::string> slug(std::string_view address) {
    auto text = Text::trimmed(address);
    std::string_view view = text;
    std::string_view path;
    if (auto scheme = view.find("://"); scheme != std::string_view::npos) {
        auto rest = view.substr(scheme + 3);
        auto slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        auto users = Text::nonEmptyPieces(rest.substr(0, slash), "@");
        auto hostPart = users.empty() ? std::string() : users.back();
        auto ports = Text::nonEmptyPieces(hostPart, ":");
        if (ports.empty() || !isGitHubHost(ports.front())) return std::nullopt;
        path = rest.substr(slash + 1);
    } else {
        auto colon = view.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        auto users = Text::nonEmptyPieces(view.substr(0, colon), "@");
        if (users.empty() || !isGitHubHost(users.back())) return std::nullopt;
        path = view.substr(colon + 1);
    }
    if (path.ends_with('/')) path.remove_suffix(1);
    if (path.size() >= 4 && Text::lowercased(path.substr(path.size() - 4)) == ".git") path.remove_suffix(4);
    auto parts = pathPieces(path);
    if (parts.size() != 2 || !isPlain(parts[0]) || !isPlain(parts[1])) return std::nullopt;
    return std::string(parts[0]) + "/" + std::string(parts[1]);
}

std::optional<std::string> slugIn(const std::filesystem::path& folder) {
    try {
        // A failing git command is caught here so that the fetch address is still tried.
        if (auto found = slug(Git::run({"remote", "get-url", "--push", "origin"}, folder))) return found;
    } catch (const std::exception&) {}
    try {
        return slug(Git::run({"remote", "get-url", "origin"}, folder));
    } catch (const std::exception&) { return std::nullopt; }
}

}
