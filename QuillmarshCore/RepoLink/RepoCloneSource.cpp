/*
 * Turns what a person typed into a clone `Source`, or refuses it, by screening in stages: trimmed
 * text that starts with "-", contains "::", is overlong or has hidden characters is refused first;
 * then the text is sorted by form into an address with "://", a bare owner/name, or scp-like
 * "user@host:path". GitHub web pages and owner/names become sources through `Source::fromSlug`, so
 * both share one normalised slug. Every other accepted form has its folder name taken from the
 * address last.
 */
#include "QuillmarshCore/RepoLink/RepoCloneSource.h"

#include "Platform/Text.h"
#include "QuillmarshCore/Git/GitHubRepository.h"
#include "QuillmarshCore/RepoLink/RepoDetection.h"

#include <unicode/uchar.h>

#include <array>
#include <functional>

namespace RepoClone {
namespace {

// Counted first in bytes, then in characters only when the bytes run over.
constexpr std::size_t longestTyped = 2048;
constexpr std::size_t longestFolderName = 100;

bool endsWithGit(std::string_view text) {
    // Case is ignored, so "Repo.GIT" counts too.
    return text.size() >= 4 && Text::lowercased(text.substr(text.size() - 4)) == ".git";
}

std::string withoutGitSuffix(std::string_view text) {
    // Only one suffix goes: "a.git.git" becomes "a.git".
    if (endsWithGit(text)) text.remove_suffix(4);
    return std::string(text);
}

std::optional<std::string> slugOnGitHub(std::string_view ownerAndName) {
    return GitHubRepository::slug(gitHubWebPrefix() + std::string(ownerAndName));
}

// The owner/name a GitHub web page names, at any depth below the repository, with or without
// "www." and ".git".
std::optional<std::string> gitHubPage(std::string_view text) {
    auto separator = text.find("://");
    if (separator == std::string_view::npos) return std::nullopt;
    auto pieces = Text::nonEmptyPieces(text.substr(separator + 3), "/");
    if (pieces.empty()) return std::nullopt;
    auto host = Text::lowercased(pieces[0]);
    if (host != GitHubRepository::host && host != "www." + std::string(GitHubRepository::host)) return std::nullopt;
    if (pieces.size() < 3) return std::nullopt;
    return slugOnGitHub(pieces[1] + "/" + withoutGitSuffix(pieces[2]));
}

bool isFolderNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

// White space, line breaks, controls, format characters or bytes that aren't UTF-8: nothing git
// should be handed, and nothing a person can see plainly in the dialog.
bool hasHiddenOrBlankCharacters(std::string_view text) {
    bool found = false;
    Text::forEachScalar(text, [&](std::size_t, std::size_t, int32_t scalar) {
        // `found` is overwritten for each scalar, so the walk has to stop at the first hit or a
        // later plain scalar would clear it; a negative scalar marks bytes that aren't UTF-8.
        found = scalar < 0 || u_isUWhiteSpace(scalar);
        return !found;
    });
    return found || Text::hasControlOrFormatCharacters(text);
}

// Whether a user, host or port in `authority` ("user@host:port") starts with "-": ssh would read
// it as one of its own options ("-oProxyCommand=...") and run what it names.
bool hasOptionLikePart(std::string_view authority) {
    // Splitting on both "@" and ":" yields user, host and port; in "git@-oProxy:22" the host piece
    // starts with "-".
    for (const auto& part : Text::nonEmptyPieces(authority, "@:"))
        if (part.front() == '-') return true;
    return false;
}

// The checks of an address written with "://"; the GitHub page form is handled by the caller.
bool isCloneableAddress(std::string_view text, std::string_view scheme) {
    // Callers reach this only when `text` holds "://", so `find` can't fail here.
    auto rest = text.substr(text.find("://") + 3);
    // With no "/", the whole rest is the authority and the path is empty.
    auto slash = std::min(rest.find('/'), rest.size());
    if (hasOptionLikePart(rest.substr(0, slash))) return false;
    auto users = Text::nonEmptyPieces(rest.substr(0, slash), "@");
    // The last piece after any "@" is "host" or "host:port".
    auto host = users.empty() ? std::string() : Text::lowercased(users.back());
    auto path = rest.substr(slash);
    if (path.find_first_not_of('/') == std::string_view::npos) return false;
    if (host.empty()) return scheme == "file";
    auto ports = Text::nonEmptyPieces(host, ":");
    // The GitHub host, on any port, must also pass the slug rule; any other host passes here.
    if (!ports.empty() && ports.front() == GitHubRepository::host) return GitHubRepository::slug(text).has_value();
    return true;
}

// "user@host:path", as scp writes it: a user part and a host without "/", a path after the ":".
bool isScpLike(std::string_view text) {
    auto at = text.find('@');
    if (at == std::string_view::npos) return false;
    auto colon = text.find(':', at + 1);
    if (colon == std::string_view::npos) return false;
    if (text.substr(0, at).find('/') != std::string_view::npos) return false;
    if (text.substr(0, colon).find('/') != std::string_view::npos) return false;
    if (hasOptionLikePart(text.substr(0, colon))) return false;
    // Something must follow the ":", so "git@host:" is refused.
    return colon + 1 < text.size();
}

}

std::string gitHubWebPrefix() { return "https://" + std::string(GitHubRepository::host) + "/"; }

std::optional<Source> Source::fromSlug(std::string_view slug) {
    auto normalised = slugOnGitHub(slug);
    if (!normalised) return std::nullopt;
    auto pieces = Text::nonEmptyPieces(*normalised, "/");
    if (pieces.empty()) return std::nullopt;
    // Example: "Owner/Repo" normalised to "owner/repo" gives the address prefix + "owner/repo.git"
    // and the folder name "repo".
    return Source{gitHubWebPrefix() + *normalised + ".git", *normalised, pieces.back()};
}

std::string Source::title() const { return slug ? *slug : RepoDetection::redacted(url); }

bool isOwnerAndName(std::string_view text) {
    // A ":" would make the text scp-like or an address, handled elsewhere.
    if (text.find(':') != std::string_view::npos) return false;
    if (std::count(text.begin(), text.end(), '/') != 1) return false;
    return slugOnGitHub(text).has_value();
}

std::optional<std::string> folderName(std::string_view address) {
    auto text = address.substr(0, std::min(address.find_first_of("?#"), address.size()));
    while (text.ends_with('/')) text.remove_suffix(1);
    // ":" splits too, so "git@host:repo.git" ends in "repo.git".
    auto pieces = Text::nonEmptyPieces(text, "/:");
    auto name = withoutGitSuffix(pieces.empty() ? std::string() : pieces.back());
    if (name.empty() || name == "." || name == ".." || name.front() == '-' || name.size() > longestFolderName)
        return std::nullopt;
    if (!std::all_of(name.begin(), name.end(), isFolderNameCharacter)) return std::nullopt;
    return name;
}

std::optional<Source> source(std::string_view typed) {
    const auto text = Text::trimmed(typed);
    // Refusing "::" keeps out transport helper forms such as "ext::".
    if (text.empty() || text.front() == '-' || text.find("::") != std::string::npos) return std::nullopt;
    if (text.size() > longestTyped && Text::characterCount(text) > longestTyped) return std::nullopt;
    if (hasHiddenOrBlankCharacters(text)) return std::nullopt;

    if (auto separator = text.find("://"); separator != std::string::npos) {
        auto scheme = Text::lowercased(std::string_view(text).substr(0, separator));
        constexpr std::array<std::string_view, 5> schemes{"https", "http", "ssh", "git", "file"};
        if (std::find(schemes.begin(), schemes.end(), scheme) == schemes.end()) return std::nullopt;
        // A GitHub page, even on "http", becomes the https ".git" address of its slug.
        if (scheme == "https" || scheme == "http")
            if (auto page = gitHubPage(text)) return Source::fromSlug(*page);
        if (!isCloneableAddress(text, scheme)) return std::nullopt;
    } else if (isOwnerAndName(text)) {
        return Source::fromSlug(text);
    } else if (!isScpLike(text)) {
        return std::nullopt;
    }

    auto name = folderName(text);
    if (!name) return std::nullopt;
    // The slug is set only when the GitHub slug rule accepts the whole address.
    return Source{text, GitHubRepository::slug(text), *name};
}

std::optional<Source> suggested(const std::optional<std::vector<std::string>>& boardRepos) {
    if (!boardRepos) return std::nullopt;
    // Entries are tried in order; the first that `fromSlug` accepts wins, and a missing list or no
    // match gives nothing.
    for (const auto& entry : *boardRepos)
        if (auto found = Source::fromSlug(entry)) return found;
    return std::nullopt;
}

}

std::size_t std::hash<RepoClone::Source>::operator()(const RepoClone::Source& source) const noexcept {
    std::hash<std::string> text;
    std::size_t seed = text(source.url);
    // Mixes url, slug and name in that order; a missing slug is hashed as a one-NUL string so it
    // differs from an empty slug.
    for (const auto& part : {source.slug.value_or(std::string(1, '\0')), source.name})
        seed ^= text(part) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}
