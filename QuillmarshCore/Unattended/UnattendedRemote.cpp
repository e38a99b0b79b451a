/*
 * Sorts where a repository's origin pushes to: a folder on this machine, GitHub, another host, or
 * nothing. `read` asks git for the push address of origin and hands the text to `classify`. That
 * function checks the local-path forms first and only then pulls out a host with `hostOf`, which
 * handles both URLs and git's scp form.
 */
#include "QuillmarshCore/Unattended/UnattendedRemote.h"

#include "Platform/Text.h"
#include "QuillmarshCore/Git/Git.h"
#include "QuillmarshCore/Git/GitHubRepository.h"
#include "QuillmarshCore/Git/Paths.h"

namespace Unattended {

namespace {

// `substr` clamps to the text's length, so text shorter than the prefix compares unequal rather
// than throwing.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::string lastPiece(std::string_view text, std::string_view separator) {
    auto pieces = Text::nonEmptyPieces(text, separator);
    return pieces.empty() ? std::string() : pieces.back();
}

std::string firstPiece(std::string_view text, std::string_view separator) {
    auto pieces = Text::nonEmptyPieces(text, separator);
    return pieces.empty() ? std::string() : pieces.front();
}

// The host of a URL ("scheme://user@host:port/path") or of git's scp form ("user@host:path").
std::string hostOf(std::string_view remote) {
    if (auto scheme = remote.find("://"); scheme != std::string_view::npos) {
        std::string_view rest = remote.substr(scheme + 3);
        std::string_view authority = rest.substr(0, rest.find('/'));
        return firstPiece(lastPiece(authority, "@"), ":");
    }
    // For "git@host:o/r" the text before the colon is "git@host", which gives "host". Text with no
    // colon has no host, so `classify` keeps the whole text as "other".
    auto colon = remote.find(':');
    if (colon == std::string_view::npos) return {};
    return lastPiece(remote.substr(0, colon), "@");
}

}

Remote Remote::classify(std::string_view remote, const std::filesystem::path& repository) {
    std::string text = Text::trimmed(remote);
    if (text.empty()) return none();
    if (startsWith(text, "file://")) return local(Paths::standardized(text.substr(7)));
    if (startsWith(text, "/")) return local(Paths::standardized(text));
    // A relative path is resolved against the repository made absolute, then standardized.
    if (startsWith(text, "./") || startsWith(text, "../"))
        return local(Paths::standardized((std::filesystem::absolute(repository) / text).string()));
    std::string host = Text::lowercased(hostOf(text));
    if (host == GitHubRepository::host) return github();
    return other(host.empty() ? text : host);
}

Remote Remote::read(const std::filesystem::path& repository) {
    try {
        // Any exception, such as a missing origin or git failing, reads as having no remote.
        return classify(Git::run({"remote", "get-url", "--push", "origin"}, repository), repository);
    } catch (const std::exception&) { return none(); }
}

}
