/*
 * Reads a folder's git facts and turns remote addresses into a form without credentials. `detect`
 * checks the folder, finds the working tree's top folder through `top`, then asks git for origin
 * and the default branch, where any git failure leaves that fact none, and reads the link file.
 * `redacted` treats addresses with "://" as URLs and the rest as scp-like "user@host:path" or
 * plain paths, keeping a user name only when it is a plain account name.
 */
#include "QuillmarshCore/RepoLink/RepoDetection.h"

#include "Platform/Text.h"
#include "QuillmarshCore/Git/Git.h"
#include "QuillmarshCore/Git/GitHubRepository.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdio>

namespace {

// The path as a double-quoted literal: quotes and backslashes escaped, line feed, carriage return
// and tab as \n, \r and \t, any other control or format character as \u{hex}.
std::string quotedLiteral(std::string_view text) {
    std::string out = "\"";
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t at = 0; at < length;) {
        int32_t start = at;
        UChar32 c;
        // U8_NEXT moves `at` past one code point; an ill-formed sequence sets c negative, failing
        // the c >= 0 test below, so its bytes reach the last branch and are copied unchanged.
        U8_NEXT(bytes, at, length, c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c >= 0 && (u_charType(c) == U_CONTROL_CHAR || u_charType(c) == U_FORMAT_CHAR)) {
            char escaped[16];
            std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out.append(text.substr(static_cast<size_t>(start), static_cast<size_t>(at - start)));
        }
    }
    return out + "\"";
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// 1 to 32 ASCII letters, digits, ".", "_" and "-": a user name that can't hide a password.
bool isAccountName(std::string_view text) {
    if (text.empty() || text.size() > 32) return false;
    for (char c : text)
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '.' && c != '_' && c != '-') return false;
    return true;
}

bool hasWhiteSpace(std::string_view text) {
    for (auto character : Text::characters(text))
        if (Text::isWhiteSpace(character)) return true;
    return false;
}

std::optional<std::string> runLine(const std::vector<std::string>& arguments, const std::filesystem::path& in) {
    try {
        // Any exception from running git becomes none, so callers treat a failed command the same
        // as a missing answer.
        return Git::line(Git::run(arguments, in));
    } catch (const std::exception&) { return std::nullopt; }
}

}

RepoDetection::Problem RepoDetection::Problem::notAFolder(const std::string& path) {
    return Problem(Kind::notAFolder, path, path + " isn't a folder.");
}

RepoDetection::Problem RepoDetection::Problem::notARepository(const std::string& path) {
    return Problem(Kind::notARepository, path,
                   path + " isn't a git repository. Pick the folder you cloned, or run `git init` there first.");
}

RepoDetection::Problem RepoDetection::Problem::unusablePath(const std::string& path) {
    return Problem(Kind::unusablePath, path,
                   quotedLiteral(path) +
                       " has a control character (a newline, say) in its path, so Quillmarsh won't use it as a repo.");
}

std::filesystem::path RepoDetection::top(const std::filesystem::path& folder) {
    std::string output;
    try {
        output = Git::run({"rev-parse", "--show-toplevel"}, folder);
    } catch (const std::exception&) { throw Problem::notARepository(folder.string()); }
    auto path = Git::line(std::move(output));
    if (path.empty()) throw Problem::notARepository(folder.string());
    // Checked on git's answer, so unusablePath names the top folder, which may differ from the
    // folder asked about.
    if (Text::hasControlOrFormatCharacters(path)) throw Problem::unusablePath(path);
    return path;
}

std::optional<RepoDetection::DefaultBranch> RepoDetection::defaultBranchOf(const std::filesystem::path& top) {
    constexpr std::string_view prefix = "origin/";
    // Origin's HEAD at "origin/main" gives "main" from remoteHead; an answer of just "origin/" has
    // nothing after the prefix and falls through to the guesses.
    if (auto head = runLine({"symbolic-ref", "--quiet", "--short", "refs/remotes/origin/HEAD"}, top);
        head && head->starts_with(prefix) && head->size() > prefix.size())
        return DefaultBranch{head->substr(prefix.size()), BranchSource::remoteHead};
    for (const char* name : {"main", "master"})
        if (runLine({"rev-parse", "--verify", "--quiet", std::string("refs/remotes/origin/") + name}, top))
            return DefaultBranch{name, BranchSource::remoteGuess};
    // On a detached HEAD this command fails, runLine gives none, and the result is nothing.
    if (auto current = runLine({"symbolic-ref", "--quiet", "--short", "HEAD"}, top); current && !current->empty())
        return DefaultBranch{*current, BranchSource::local};
    return std::nullopt;
}

RepoDetection RepoDetection::detect(const std::filesystem::path& folder) {
    std::error_code ignored;
    // is_directory follows links, so a link to a folder passes; an error reading the status counts
    // as not a folder.
    if (!std::filesystem::is_directory(folder, ignored)) throw Problem::notAFolder(folder.string());
    RepoDetection detection;
    detection.folder = folder;
    detection.root = top(folder);
    auto origin = runLine({"remote", "get-url", "origin"}, detection.root);
    if (auto branch = defaultBranchOf(detection.root)) {
        detection.defaultBranch = branch->name;
        detection.branchSource = branch->source;
    }
    // An empty origin counts as none; the slug comes from the address as written, but only the
    // redacted form is kept.
    if (origin && !origin->empty()) {
        detection.repository = GitHubRepository::slug(*origin);
        detection.origin = redacted(*origin);
    }
    // The link file is read from the top folder, not from the folder the caller gave.
    detection.file = PennoakRepoFile::read(detection.root);
    return detection;
}

std::string RepoDetection::redacted(std::string_view address) {
    const std::string refused(unparseableRemote);
    const auto text = Text::trimmed(address);
    if (text.empty() || Text::hasControlOrFormatCharacters(text)) return refused;
    const std::string_view view = text;

    if (auto separator = view.find("://"); separator != std::string_view::npos) {
        auto scheme = view.substr(0, separator);
        // The scheme must start with an ASCII letter and hold only letters, digits, "+", "." and
        // "-"; anything else is refused whole.
        if (scheme.empty() || !isAsciiLetter(scheme.front())) return refused;
        for (char c : scheme)
            if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '+' && c != '.' && c != '-') return refused;
        auto rest = view.substr(separator + 3);
        auto slash = std::min(rest.find('/'), rest.size());
        auto authority = rest.substr(0, slash);
        auto path = rest.substr(slash);
        // Any "@" after the first "/" refuses the whole address.
        if (path.find('@') != std::string_view::npos) return refused;
        std::optional<std::string_view> user;
        auto host = authority;
        if (auto at = authority.rfind('@'); at != std::string_view::npos) {
            user = authority.substr(0, at);
            host = authority.substr(at + 1);
        }
        auto lowerScheme = Text::lowercased(scheme);
        bool keepUser = user && (lowerScheme == "ssh" || lowerScheme == "git+ssh" || lowerScheme == "ssh+git") &&
                        isAccountName(*user);
        if (auto cut = host.find_first_of("?#"); cut != std::string_view::npos) {
            host = host.substr(0, cut);
            path = {};
        }
        path = path.substr(0, std::min(path.find_first_of("?#"), path.size()));
        if (host.empty()) {
            if (lowerScheme == "file" && !path.empty()) return std::string(scheme) + "://" + std::string(path);
            return refused;
        }
        if (hasWhiteSpace(host)) return refused;
        return std::string(scheme) + "://" + (keepUser ? std::string(*user) + "@" : "") + std::string(host) +
               std::string(path);
    }

    auto slash = std::min(view.find('/'), view.size());
    auto head = view.substr(0, slash);
    if (view.substr(slash).find('@') != std::string_view::npos) return refused;
    auto at = head.rfind('@');
    // Without "@" before the first "/", local paths and "host:path" forms come back trimmed but
    // otherwise as written.
    if (at == std::string_view::npos) return text;
    auto after = view.substr(at + 1);
    auto host = after.substr(0, std::min(after.find(':'), after.size()));
    if (host.empty() || hasWhiteSpace(host)) return refused;
    return isAccountName(view.substr(0, at)) ? text : std::string(after);
}

bool RepoDetection::contains(const std::vector<std::string>& list, std::string_view text) {
    auto wanted = Text::lowercased(text);
    for (const auto& entry : list)
        if (Text::lowercased(entry) == wanted) return true;
    return false;
}
