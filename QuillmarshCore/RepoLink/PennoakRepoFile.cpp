/*
 * Reads, checks and writes .pennoak/pennoak.json, which links a repository to a board and server.
 * `parse` is strict: it checks size, byte order mark, UTF-8, trailing commas and duplicate keys,
 * and requires the version to be the literal 1. `escape` keeps reads and writes away from control
 * characters and links that leave the repository. `read` runs `escape`, then a bounded file read,
 * then `parse`. `preflight` decides without writing, and `write` reuses it before creating the
 * folder, rechecking the path, sweeping leftovers and writing atomically. The git helpers classify
 * the file's status and build a commit line.
 */
#include "QuillmarshCore/RepoLink/PennoakRepoFile.h"

#include "Platform/Files.h"
#include "Platform/Json.h"
#include "Platform/PendingFile.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Agents/TerminalCommand.h"
#include "QuillmarshCore/Git/Git.h"
#include "QuillmarshCore/RepoLink/RepoDetection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <set>
#include <utility>

namespace {

using Read = PennoakRepoFile::Read;

// Every unreadable sentence starts with this path.
const std::string fileName(PennoakRepoFile::relativePath);

std::string unreadableBecause(const std::string& reason) { return fileName + " " + reason; }

// These are JSON's four whitespace bytes.
bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Only A to Z change, and every other byte, UTF-8 included, is left as it is.
std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A "]" or "}" whose last character before it, outside strings and white space, is ",". Every
// structural character is ASCII, so walking bytes walks the scalars that matter.
bool hasTrailingComma(std::string_view text) {
    // `lastWasComma` tracks the last structural byte outside strings. For example, `[1,]` and
    // `{"a":1,}` are true, while `{"a":",}"}` is false because its comma sits inside a string.
    bool inString = false, escaped = false, lastWasComma = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (isJsonSpace(c)) continue;
        if ((c == ']' || c == '}') && lastWasComma) return true;
        // Any other non-space byte clears the flag, and a quote then starts a string.
        lastWasComma = c == ',';
        if (c == '"') inString = true;
    }
    return false;
}

struct Member {
    std::string key;
    // Keeping the raw text lets `parse` tell the literal `1` apart from other spellings of the
    // version.
    std::string raw;  // the value's text as written
};

// The members of the top-level object in order, with each value's raw text; nothing when the
// text isn't shaped like an object.
std::optional<std::vector<Member>> topLevelTokens(std::string_view text) {
    std::size_t at = 0;
    auto skip = [&] {
        while (at < text.size() && isJsonSpace(text[at])) ++at;
    };
    // From a '"' at `at` to its closing '"', both included; a backslash makes the next character ordinary.
    auto stringToken = [&]() -> std::optional<std::string_view> {
        if (at >= text.size() || text[at] != '"') return std::nullopt;
        std::size_t start = at++;
        while (at < text.size()) {
            if (text[at] == '\\') {
                // A backslash skips itself and the next byte. Running past the end leaves the loop
                // and fails.
                at += 2;
                continue;
            }
            if (text[at++] == '"') return text.substr(start, at - start);
        }
        return std::nullopt;
    };
    skip();
    if (at >= text.size() || text[at] != '{') return std::nullopt;
    ++at;
    skip();
    std::vector<Member> members;
    // `{}` yields an empty list.
    if (at < text.size() && text[at] == '}') return members;
    while (true) {
        skip();
        auto keyToken = stringToken();
        if (!keyToken) return std::nullopt;
        auto key = Json::tryParse(*keyToken);
        if (!key || !key->is_string()) return std::nullopt;
        skip();
        if (at >= text.size() || text[at] != ':') return std::nullopt;
        ++at;
        skip();
        std::string_view raw;
        if (at < text.size() && text[at] == '"') {
            auto token = stringToken();
            if (!token) return std::nullopt;
            raw = *token;
        } else {
            // A non-string value runs to the first depth-0 comma, bracket or space. Strings inside
            // it are skipped whole, so `[1,"]",2]` stays one value.
            std::size_t start = at;
            int depth = 0;
            while (true) {
                if (at >= text.size()) {
                    // Text ending inside brackets fails here. Ending at depth 0 fails instead at
                    // the check after the member, since no "}" follows.
                    if (depth > 0) return std::nullopt;
                    break;
                }
                char c = text[at];
                if (depth == 0 && (c == ',' || c == ']' || c == '}' || isJsonSpace(c))) break;
                if (c == '"') {
                    if (!stringToken()) return std::nullopt;
                    continue;
                }
                if (c == '[' || c == '{') ++depth;
                if (c == ']' || c == '}') --depth;
                ++at;
            }
            raw = text.substr(start, at - start);
        }
        members.push_back({key->get<std::string>(), std::string(raw)});
        skip();
        // The object must close with "}", or continue with ",", before the text ends.
        if (at >= text.size()) return std::nullopt;
        if (text[at] == '}') return members;
        if (text[at] != ',') return std::nullopt;
        ++at;
    }
}

std::optional<std::string> realPath(const std::filesystem::path& path) {
    // `realpath` allocates the buffer, and the `unique_ptr` frees it. Nothing is returned when the
    // path doesn't resolve, for example a dangling link.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real) return std::nullopt;
    return std::string(real.get());
}

bool isSymlink(const std::filesystem::path& path) {
    struct stat info;
    // `lstat` looks at the link itself, not its target.
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool exists(const std::filesystem::path& path, bool followLinks) {
    struct stat info;
    // A dangling link exists when `followLinks` is false but not when it is true.
    return (followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) == 0;
}

bool isFolder(const std::string& path) {
    struct stat info;
    // Links are followed, so a link to a folder counts as a folder.
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A symbolic link whose stored target or whose resolved path has a control or format character.
bool controlledLink(const std::filesystem::path& path) {
    // Both the stored target and the resolved path are checked, since either could hold such a
    // character.
    if (!isSymlink(path)) return false;
    std::error_code error;
    auto target = std::filesystem::read_symlink(path, error);
    if (!error && Text::hasControlOrFormatCharacters(target.string())) return true;
    auto real = realPath(path);
    return real && Text::hasControlOrFormatCharacters(*real);
}

bool isInside(const std::string& real, const std::string& top) {
    if (real == top) return true;
    // The separator keeps "/a/repo2" from counting as inside "/a/repo". A top that already ends in
    // "/" is used as it is.
    return real.starts_with(top.ends_with('/') ? top : top + "/");
}

// A JSON string as the standard encoder writes one, "/" left as it is; "" when it can't be encoded.
std::string jsonString(const std::string& value) {
    // If the value can't be encoded, an empty JSON string is written instead.
    try {
        return Json::Value(value).dump();
    } catch (const std::exception&) { return "\"\""; }
}

bool isConventional(std::string_view subject) {
    // For example, "feat(ui)!: x" drops "!" and the scope, leaving "feat", which is true. "Fix: x"
    // has an uppercase letter and "feat:x" lacks the space, so both are false. "(x): y" leaves an
    // empty type and is false.
    auto colon = subject.find(':');
    if (colon == std::string_view::npos || colon + 1 >= subject.size() || subject[colon + 1] != ' ') return false;
    auto head = subject.substr(0, colon);
    if (head.ends_with('!')) head.remove_suffix(1);
    if (auto paren = head.find('('); paren != std::string_view::npos) {
        if (!head.ends_with(')')) return false;
        head = head.substr(0, paren);
    }
    if (head.empty()) return false;
    for (char c : head)
        if (c < 'a' || c > 'z') return false;
    return true;
}

}

// ---- values ---------------------------------------------------------------

PennoakRepoFile::PennoakRepoFile(std::string_view board, const Url& server)
    : version(currentVersion), board(Text::lowercased(board)) {
    // The server is stored as normalized origin text when the URL yields one, and as given
    // otherwise. In the second case `preflight` later refuses it.
    auto origin = Origin::of(server);
    this->server = origin ? origin->text() : server.text;
}

std::optional<PennoakRepoFile::Origin> PennoakRepoFile::Origin::reading(std::string_view text) {
    for (char c : text)
        if (c < 0x21 || c > 0x7E) return std::nullopt;
    if (text.size() > maximumServerLength) return std::nullopt;
    if (text.find_first_of("?#") != std::string_view::npos) return std::nullopt;
    auto separator = text.find("://");
    if (separator == std::string_view::npos) return std::nullopt;
    Origin origin;
    origin.scheme = asciiLowercased(text.substr(0, separator));
    if (origin.scheme != "https" && origin.scheme != "http") return std::nullopt;
    auto rest = text.substr(separator + 3);
    // The authority runs up to the first "/", or to the end when there is none.
    auto authority = rest.substr(0, std::min(rest.find('/'), rest.size()));
    if (authority.find('@') != std::string_view::npos) return std::nullopt;
    std::optional<std::string_view> portText;
    if (authority.starts_with('[')) {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        auto literal = authority.substr(1, close - 1);
        if (literal.empty() || literal.find(':') == std::string_view::npos) return std::nullopt;
        if (literal.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos) return std::nullopt;
        origin.host = "[" + asciiLowercased(literal) + "]";
        auto after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            portText = after.substr(1);
        }
    } else {
        auto colon = authority.find(':');
        origin.host = asciiLowercased(authority.substr(0, colon));
        if (origin.host.empty() ||
            origin.host.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-.") != std::string::npos)
            return std::nullopt;
        if (colon != std::string_view::npos) portText = authority.substr(colon + 1);
    }
    if (portText) {
        if (portText->empty() || portText->find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        // Leading zeros are cut but one digit is kept, so "000" becomes "0" and is rejected. The
        // five-digit cap keeps `stoi` from overflowing.
        auto digits = portText->substr(std::min(portText->find_first_not_of('0'), portText->size() - 1));
        if (digits.size() > 5) return std::nullopt;
        int port = std::stoi(std::string(digits));
        if (port < 1 || port > 65535) return std::nullopt;
        if (port != (origin.scheme == "https" ? 443 : 80)) origin.port = port;
    }
    return origin;
}

std::optional<PennoakRepoFile::Origin> PennoakRepoFile::Origin::of(const Url& url) {
    if (url.scheme.empty() || !url.host || url.host->empty()) return std::nullopt;
    // The URL's parts are rebuilt into text so the same `reading` rules apply.
    return reading(url.scheme + "://" + *url.host + (url.port ? ":" + *url.port : ""));
}

std::string PennoakRepoFile::Origin::text() const {
    return scheme + "://" + host + (port ? ":" + std::to_string(*port) : "");
}

bool PennoakRepoFile::Origin::isSame(const Origin& other) const {
    auto bare = [](std::string_view host) { return host.starts_with("www.") ? host.substr(4) : host; };
    return scheme == other.scheme && bare(host) == bare(other.host) && port == other.port;
}

bool PennoakRepoFile::isOn(const Url& url) const {
    // A stored server that no longer reads as an origin matches nothing.
    auto mine = Origin::reading(server);
    auto theirs = Origin::of(url);
    return mine && theirs && mine->isSame(*theirs);
}

bool PennoakRepoFile::sameServer(std::string_view a, std::string_view b) {
    auto first = Origin::reading(a);
    auto second = Origin::reading(b);
    return first && second && first->isSame(*second);
}

std::filesystem::path PennoakRepoFile::url(const std::filesystem::path& top) { return top / relativePath; }

std::string PennoakRepoFile::encoded() const {
    // Keys come in a fixed order with a two-space indent and a final newline. The version written
    // is the member's own.
    return "{\n  \"version\": " + std::to_string(version) + ",\n  \"board\": " + jsonString(board) +
           ",\n  \"server\": " + jsonString(server) + "\n}\n";
}

bool PennoakRepoFile::isBoardSlug(std::string_view text) {
    // One to 64 bytes of lowercase letters, digits and dashes, not starting with a dash. "a-"
    // passes and "-a" fails.
    if (text.empty() || text.size() > 64) return false;
    auto lowerOrDigit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    if (!lowerOrDigit(text.front())) return false;
    for (char c : text)
        if (!lowerOrDigit(c) && c != '-') return false;
    return true;
}

std::optional<std::string> PennoakRepoFile::slug(std::string_view text) {
    // Non-ASCII bytes are refused before lowercasing, so "Team-1" becomes "team-1" but any
    // accented letter fails.
    for (char c : text)
        if (static_cast<unsigned char>(c) > 0x7F) return std::nullopt;
    auto lower = asciiLowercased(text);
    if (!isBoardSlug(lower)) return std::nullopt;
    return lower;
}

std::string PennoakRepoFile::Conflict::message() const {
    switch (kind) {
    case Kind::otherBoard:
        return "This repo's .pennoak/pennoak.json already points at the board \u201C" + existing->board + "\u201D on " +
               existing->server + ". Replace it?";
    case Kind::newerVersion:
        return "This repo's .pennoak/pennoak.json is version " + std::to_string(version) +
               ", newer than this Quillmarsh knows. Update Quillmarsh, or replace it.";
    case Kind::unreadable: break;
    }
    // An unreadable file's message reuses the sentence `read` produced.
    return sentence + " Replace it?";
}

PennoakRepoFile::WriteError PennoakRepoFile::WriteError::badBoard(const std::string& board) {
    return WriteError(Kind::badBoard, board,
                      "\u201C" + board + "\u201D isn't a board slug Quillmarsh can write into .pennoak/pennoak.json.");
}

PennoakRepoFile::WriteError PennoakRepoFile::WriteError::badServer(const std::string& server) {
    return WriteError(Kind::badServer, server,
                      "\u201C" + server +
                          "\u201D isn't a server address Quillmarsh can write into .pennoak/pennoak.json.");
}

PennoakRepoFile::WriteError PennoakRepoFile::WriteError::inTheWay(const std::string& sentence) {
    // The sentence serves as both the detail and the message.
    return WriteError(Kind::inTheWay, sentence, sentence);
}

PennoakRepoFile::WriteError PennoakRepoFile::WriteError::failed(const std::string& description) {
    return WriteError(Kind::failed, description, "Couldn't write .pennoak/pennoak.json: " + description);
}

// ---- reading --------------------------------------------------------------

Read PennoakRepoFile::parse(std::string_view bytes) {
    // Cheap byte-level checks come first, and the JSON parse only after they pass.
    if (bytes.size() > maximumFileSize) return Read::unreadable(unreadableBecause("is over 64 KiB."));
    if (bytes.starts_with("\xEF\xBB\xBF")) return Read::unreadable(unreadableBecause("starts with a byte order mark."));
    if (!Text::isValidUtf8(bytes)) return Read::unreadable(unreadableBecause("isn't valid UTF-8."));
    // Trailing commas are caught by this file's own scan, whatever `Json::tryParse` would make of
    // them.
    if (hasTrailingComma(bytes)) return Read::unreadable(unreadableBecause("has a trailing comma."));
    auto notAnObject = Read::unreadable(unreadableBecause("isn't a JSON object."));
    auto document = Json::tryParse(bytes);
    // Both the parser and `topLevelTokens` must see an object.
    if (!document || !document->is_object()) return notAnObject;
    auto members = topLevelTokens(bytes);
    if (!members) return notAnObject;

    std::optional<std::string> versionText;
    // Only the three known keys are checked for repeats, and other keys may repeat freely.
    for (std::string_view key : {"version", "board", "server"}) {
        int count = 0;
        for (const auto& member : *members)
            if (member.key == key) {
                ++count;
                if (key == "version") versionText = member.raw;
            }
        if (count > 1) return Read::unreadable(unreadableBecause("has more than one \"" + std::string(key) + "\"."));
    }
    auto noVersion = Read::unreadable(unreadableBecause("has no integer \"version\"."));
    const auto* version = Json::member(*document, "version");
    // The version must appear both in the raw scan and as a parsed integer.
    if (!versionText || !version || !(version->is_number_integer() || version->is_number_unsigned())) return noVersion;
    // Version 2 or higher is reported as newer. An unsigned value above INT64_MAX is clamped to
    // INT64_MAX, while 0 and negatives fall through to the raw check below.
    if (version->is_number_unsigned() ? version->get<std::uint64_t>() >= 2 : version->get<std::int64_t>() >= 2) {
        auto n = version->is_number_unsigned() && version->get<std::uint64_t>() > std::uint64_t(INT64_MAX)
                     ? INT64_MAX
                     : version->get<std::int64_t>();
        return Read::newerVersion(n);
    }
    // Only the literal text `1` passes, so 0 or -3 fail here with the same sentence.
    if (*versionText != "1") return noVersion;

    const auto* board = Json::member(*document, "board");
    // The board goes through `slug`, so "Team-A" is stored as "team-a".
    auto slugged = board && board->is_string() ? slug(board->get<std::string>()) : std::nullopt;
    if (!slugged)
        return Read::unreadable(
            unreadableBecause("has no usable \"board\" (a slug: lowercase letters, digits and dashes)."));
    const auto* server = Json::member(*document, "server");
    // A missing server and an unusable one get different sentences.
    if (!server) return Read::unreadable(unreadableBecause("has no server."));
    auto origin = server->is_string() ? Origin::reading(server->get<std::string>()) : std::nullopt;
    if (!origin)
        return Read::unreadable(
            unreadableBecause("has no usable \"server\" (an http or https address, no user, query or fragment)."));
    // The server is stored in its normalized origin form, not as written.
    return Read::valid(PennoakRepoFile(currentVersion, *slugged, origin->text()));
}

// Returns a sentence when any check fails, and nothing when the path may be used. In order:
// control characters in the top folder; a .pennoak link whose target has control characters, leads
// nowhere or leaves the repository; a .pennoak that is not a folder; then the same link checks for
// the file itself, and a file that is a folder.
std::optional<std::string> PennoakRepoFile::escape(const std::filesystem::path& top) {
    if (Text::hasControlOrFormatCharacters(top.string()))
        return "This repo's folder has a control character (a newline, say) in its path, so Quillmarsh won't read or "
               "write .pennoak/pennoak.json there.";
    auto folder = top / ".pennoak";
    // `lstat` is used here, so a dangling .pennoak link still counts as existing and is refused
    // further down.
    if (!exists(folder, false)) return std::nullopt;
    auto realTop = realPath(top);
    if (!realTop) return "Quillmarsh couldn't find this repo's real folder.";
    if (controlledLink(folder))
        return "This repo's .pennoak is a link to a path with a control character in it, so Quillmarsh won't use it.";
    auto realFolder = realPath(folder);
    if (!realFolder) return "This repo's .pennoak is a link to nowhere, so Quillmarsh won't use it.";
    if (!isInside(*realFolder, *realTop))
        return "This repo's .pennoak leads outside the repo (to " + *realFolder +
               "), so Quillmarsh won't read or write it.";
    if (!isFolder(*realFolder))
        return "This repo has a .pennoak that isn't a folder, so Quillmarsh can't keep .pennoak/pennoak.json there.";
    auto file = url(top);
    if (controlledLink(file))
        return "This repo's .pennoak/pennoak.json is a link to a path with a control character in it, so Quillmarsh "
               "won't read or write it.";
    // A linked file must resolve inside the repository, while a plain file needs no resolving.
    if (isSymlink(file)) {
        auto realFile = realPath(file);
        if (!realFile || !isInside(*realFile, *realTop))
            return "This repo's .pennoak/pennoak.json is a link that leads outside the repo, so Quillmarsh won't read "
                   "or write it.";
    }
    if (isFolder(file.string()))
        return "This repo's .pennoak/pennoak.json is a folder, so Quillmarsh can't write the file there.";
    return std::nullopt;
}

Read PennoakRepoFile::read(const std::filesystem::path& top) {
    // A missing .pennoak means no file, without running `escape`. Otherwise `escape` must pass
    // before anything is read.
    if (!exists(top / ".pennoak", false)) return Read::absent();
    if (auto problem = escape(top)) return Read::unreadable(*problem);
    auto file = url(top);
    // `escape` has already refused a link that resolves nowhere, so here only a truly missing file
    // reads as absent.
    if (!exists(file, true)) return Read::absent();
    // The read is capped at `maximumFileSize`, so an oversized file fails instead of being loaded.
    auto bytes = Files::read(file, maximumFileSize);
    if (bytes) return parse(*bytes);
    switch (bytes.error()) {
    // A file that vanished between the existence check and the read counts as absent.
    case Files::ReadFailure::missing: return Read::absent();
    case Files::ReadFailure::notRegularFile: return Read::unreadable(unreadableBecause("isn't a regular file."));
    case Files::ReadFailure::tooLarge: return Read::unreadable(unreadableBecause("is over 64 KiB."));
    case Files::ReadFailure::folder:
    case Files::ReadFailure::unreadable: break;
    }
    return Read::unreadable(unreadableBecause("couldn't be read."));
}

std::optional<PennoakRepoFile::AtTop> PennoakRepoFile::readAtTop(const std::filesystem::path& folder) {
    try {
        // Only `RepoDetection::Problem` is turned into nothing, and other exceptions pass through.
        auto root = RepoDetection::top(folder);
        return AtTop{root, read(root)};
    } catch (const RepoDetection::Problem&) { return std::nullopt; }
}

// ---- writing --------------------------------------------------------------

namespace {

// Removes what writes killed before their rename left beside the file, but never one git tracks:
// the folder is meant to be committed, and an agent's `git add -A` may have taken a leftover in.
// A git that can't tell keeps them all. A .pennoak that is a link (to a folder inside the
// repository, as `escape` allows) is not swept at all: git knows the files past a link by their own
// path only and calls ".pennoak/<name>" untracked, committed or not. The open refuses the link, so
// no link put there after a look is followed either.
void sweepLeftovers(const std::filesystem::path& top) {
    // `O_NOFOLLOW` with `O_DIRECTORY` opens only a real directory. The listing and each removal go
    // through this descriptor, not by path.
    FileDescriptor folder(::open((top / ".pennoak").c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return;
    const auto file = PennoakRepoFile::url(top);
    // Only names that `Files::isTemporaryOf` ties to the repository file are candidates.
    auto found = PendingFile::leftovers(folder.get(), [&](std::string_view name) { return Files::isTemporaryOf(file, name); });
    if (found.empty()) return;
    auto inRepository = [](const std::string& name) { return ".pennoak/" + name; };
    std::vector<std::string> paths;
    for (const auto& name : found) paths.push_back(inRepository(name));
    std::set<std::string> tracked;
    try {
        // All candidates are checked in a single git query.
        tracked = Git::tracked(paths, top);
    } catch (const std::exception&) {
        return;
    }
    for (const auto& name : found)
        if (!tracked.contains(inRepository(name))) PendingFile::removeLeftover(folder.get(), name);
}

}

PennoakRepoFile::Write PennoakRepoFile::preflight(const std::filesystem::path& top) const {
    // The file's own board and server are checked first, then the path, then whatever file is
    // already there.
    auto refused = [](std::string sentence) { return Write{Write::Kind::refused, {}, {}, std::move(sentence)}; };
    if (!isBoardSlug(board)) return refused(WriteError::badBoard(board).what());
    if (!Origin::reading(server)) return refused(WriteError::badServer(server).what());
    if (auto problem = escape(top)) return refused(*problem);
    auto conflict = [](Conflict c) { return Write{Write::Kind::conflict, {}, std::move(c), {}}; };
    auto existing = read(top);
    switch (existing.kind) {
    // No readable file exists yet, so a write would create it fresh.
    case Read::Kind::absent: return Write{Write::Kind::written, {}, {}, {}};
    case Read::Kind::newerVersion: return conflict({Conflict::Kind::newerVersion, std::nullopt, existing.version, {}});
    case Read::Kind::unreadable: return conflict({Conflict::Kind::unreadable, std::nullopt, 0, existing.sentence});
    case Read::Kind::valid: break;
    }
    if (existing.value->board == board && sameServer(existing.value->server, server))
        return Write{Write::Kind::unchanged, {}, {}, {}};
    return conflict({Conflict::Kind::otherBoard, existing.value, 0, {}});
}

PennoakRepoFile::Write PennoakRepoFile::write(const std::filesystem::path& top, bool overwrite) const {
    // `write` decides through `preflight` so the two always agree. A refusal is rethrown as the
    // specific error that caused it.
    auto plan = preflight(top);
    switch (plan.kind) {
    case Write::Kind::refused:
        if (!isBoardSlug(board)) throw WriteError::badBoard(board);
        if (!Origin::reading(server)) throw WriteError::badServer(server);
        throw WriteError::inTheWay(plan.sentence);
    // Nothing is written when the file already says the same.
    case Write::Kind::unchanged: return plan;
    case Write::Kind::conflict:
        // Without `overwrite`, a conflict is handed back for the caller to confirm.
        if (!overwrite) return plan;
        break;
    default: break;
    }
    try {
        std::filesystem::create_directories(top / ".pennoak");
        // If .pennoak was absent at preflight, `escape` stopped early and skipped the folder
        // checks, so they run here on the folder just made.
        if (auto problem = escape(top)) throw WriteError::inTheWay(*problem);
        sweepLeftovers(top);
        Files::writeAtomically(url(top), encoded());
    } catch (const WriteError&) { throw; } catch (const std::exception& error) {
        throw WriteError::failed(error.what());
    }
    // A first write reports `written`. An overwritten conflict reports `replaced`, and only a
    // different-board file had a value to return as the previous one.
    if (plan.kind == Write::Kind::written) return plan;
    std::optional<PennoakRepoFile> previous;
    if (plan.conflict->kind == Conflict::Kind::otherBoard) previous = plan.conflict->existing;
    return Write{Write::Kind::replaced, previous, {}, {}};
}

// ---- git ------------------------------------------------------------------

PennoakRepoFile::GitState PennoakRepoFile::gitState(const std::filesystem::path& top) {
    // With no file, even through a link, git is not run.
    if (!exists(url(top), true)) return {GitState::Kind::absent, {}};
    try {
        // `--ignored` and `--untracked-files=all` make ignored and untracked files show a line, so
        // they are not read as committed.
        return gitStateFromPorcelain(Git::run(
            {"status", "--porcelain=v1", "--ignored", "--untracked-files=all", "--", std::string(relativePath)}, top));
    } catch (const Git::Failure& failure) {
        return {GitState::Kind::unknown, failure.message};
    } catch (const std::exception& error) { return {GitState::Kind::unknown, error.what()}; }
}

PennoakRepoFile::GitState PennoakRepoFile::gitStateFromPorcelain(std::string_view porcelain) {
    std::string_view line;
    for (std::size_t start = 0; start < porcelain.size();) {
        auto end = std::min(porcelain.find('\n', start), porcelain.size());
        if (end > start) {
            line = porcelain.substr(start, end - start);
            break;
        }
        start = end + 1;
    }
    using Kind = GitState::Kind;
    if (line.size() < 2) return {Kind::committed, {}};
    char x = line[0], y = line[1];
    if (x == '?' && y == '?') return {Kind::untracked, {}};
    if (x == '!' && y == '!') return {Kind::ignored, {}};
    if (y != ' ') return {Kind::modified, {}};
    if (x != ' ') return {Kind::staged, {}};
    return {Kind::committed, {}};
}

std::vector<std::string> PennoakRepoFile::recentSubjects(const std::filesystem::path& top) {
    std::vector<std::string> subjects;
    std::string output;
    try {
        // Up to the last 20 subjects are read, and a git failure yields an empty list.
        output = Git::run({"log", "-20", "--format=%s"}, top);
    } catch (const std::exception&) { return subjects; }
    for (std::size_t start = 0; start < output.size();) {
        auto end = std::min(output.find('\n', start), output.size());
        if (end > start) subjects.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    return subjects;
}

bool PennoakRepoFile::usesConventionalCommits(const std::vector<std::string>& subjects) {
    std::size_t conventional = 0;
    for (const auto& subject : subjects)
        if (isConventional(subject)) ++conventional;
    // Needs a strict majority: 10 of 20 conventional subjects give false and 11 give true. An
    // empty list gives false.
    return !subjects.empty() && conventional * 2 > subjects.size();
}

std::string PennoakRepoFile::commitMessage(const std::filesystem::path& top) {
    return usesConventionalCommits(recentSubjects(top)) ? "chore: link this repo to its Pennoak board"
                                                        : "Link this repo to its Pennoak board";
}

std::optional<std::string> PennoakRepoFile::commitCommand(const GitState& state, const std::filesystem::path& top,
                                                          const std::string& message) {
    // Returns nothing when the state says the file can't be committed. Otherwise it stages and
    // commits only the repository file's path, with each folder and message shell-quoted.
    if (!state.canCommit()) return std::nullopt;
    const auto folder = TerminalCommand::quote(top.string());
    const std::string path(relativePath);
    return "git -C " + folder + " add -- " + path + " && git -C " + folder + " commit -m " +
           TerminalCommand::quote(message) + " -- " + path;
}
