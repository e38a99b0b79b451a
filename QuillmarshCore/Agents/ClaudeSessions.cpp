/*
 * Lists the Claude Code conversations belonging to a set of folders, reading the session files
 * under each sign-in root's projects folder. Project folders are picked by comparing their encoded
 * names with the scope. Each .jsonl file is then read from its end, and from its start only when
 * needed, for title, working folder, branch and newest timestamp. The Index passed in caches
 * results by path, size and modification time, so unchanged files are not read again. Sessions
 * seen under several roots are merged by id, the latest update winning, and returned newest first.
 */
#include "QuillmarshCore/Agents/ClaudeSessions.h"

#include "Platform/FileDescriptor.h"
#include "Platform/Json.h"
#include "Platform/Text.h"
#include "Platform/Uuid.h"
#include "QuillmarshCore/Agents/TerminalCommand.h"
#include "QuillmarshCore/Git/Paths.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace ClaudeSessions {
namespace {

namespace fs = std::filesystem;

constexpr size_t nameMatchLength = 200;

Date modificationDate(const struct stat& info) {
    auto since = std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
    return Date(std::chrono::duration_cast<std::chrono::milliseconds>(since));
}

// Whether a project folder's (comparable) name matches the scope.
bool matches(const std::string& name, const Scope& scope) {
    for (const auto& folder : scope.folders) {
        // Example: the folder /w/app.v2 encodes as -w-app-v2, which is then made comparable like
        // the listed name.
        auto wanted = comparable(folderName(folder));
        if (name == wanted) return true;
        // Names of at least 200 characters also match when they begin with the first 200
        // characters of a longer wanted name; shorter names must match exactly.
        if (name.size() >= nameMatchLength && wanted.size() > nameMatchLength &&
            name.starts_with(std::string_view(wanted).substr(0, nameMatchLength)))
            return true;
    }
    for (const auto& home : scope.homes) {
        // Under a home, a project name must start with the home's encoded name and a hyphen:
        // /w/trees gives -w-trees-, matching -w-trees-fix-login.
        auto prefix = comparable(folderName(home)) + "-";
        if (name.starts_with(prefix)) return true;
        if (name.size() >= nameMatchLength && prefix.size() >= nameMatchLength &&
            name.starts_with(std::string_view(prefix).substr(0, nameMatchLength)))
            return true;
    }
    return false;
}

// A title or branch on one line: line breaks become single spaces, blanks at the ends go.
std::optional<std::string> cleaned(const std::string& text) {
    std::string joined;
    size_t start = 0;
    auto flush = [&](size_t end) {
        // Each run of non-break text is joined with one space, and the empty run between adjacent
        // breaks adds nothing, so "a\r\n\nb" becomes "a b".
        if (end > start) joined += (joined.empty() ? "" : " ") + text.substr(start, end - start);
    };
    for (size_t at = 0; at < text.size();) {
        size_t length = 0;
        char c = text[at];
        if (c == '\n' || c == '\v' || c == '\f' || c == '\r')
            length = 1;
        else if (text.compare(at, 2, "\xC2\x85") == 0)
            length = 2;
        else if (text.compare(at, 3, "\xE2\x80\xA8") == 0 || text.compare(at, 3, "\xE2\x80\xA9") == 0)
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
    auto trimmed = Text::trimmedSpaces(joined);
    // A title or branch of only blanks counts as absent, so in take it never replaces an earlier
    // value.
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

struct Record {
    std::optional<std::string> type, aiTitle, customTitle, cwd, gitBranch, timestamp;
    std::optional<bool> isSidechain;
};

// Nothing when the line is no JSON object or one of the keys has a value of another type.
std::optional<Record> record(const std::string& line) {
    auto json = Json::tryParse(line);
    if (!json || !json->is_object()) return std::nullopt;
    Record record;
    bool wellTyped = true;
    // Absent and null keys leave the field empty; any other non-text value marks the line
    // ill-typed and the whole record is dropped.
    auto text = [&](const char* key, std::optional<std::string>& into) {
        auto found = json->find(key);
        if (found == json->end() || found->is_null()) return;
        if (found->is_string())
            into = found->get<std::string>();
        else
            wellTyped = false;
    };
    text("type", record.type);
    text("aiTitle", record.aiTitle);
    text("customTitle", record.customTitle);
    text("cwd", record.cwd);
    text("gitBranch", record.gitBranch);
    text("timestamp", record.timestamp);
    if (auto found = json->find("isSidechain"); found != json->end() && !found->is_null()) {
        if (found->is_boolean())
            record.isSidechain = found->get<bool>();
        else
            wellTyped = false;
    }
    if (!wellTyped) return std::nullopt;
    return record;
}

void take(Facts& facts, const Record& record) {
    // Titles come only from records of the matching type; each later usable one replaces the
    // earlier, so the last in file order wins.
    if (record.type == "custom-title" && record.customTitle)
        if (auto title = cleaned(*record.customTitle)) facts.customTitle = title;
    if (record.type == "ai-title" && record.aiTitle)
        if (auto title = cleaned(*record.aiTitle)) facts.aiTitle = title;
    // Only absolute working folders are taken; like the branch, the last one read wins.
    if (record.cwd && record.cwd->starts_with('/')) facts.folder = record.cwd;
    if (record.gitBranch)
        if (auto branch = cleaned(*record.gitBranch)) facts.branch = branch;
    if (record.timestamp)
        if (auto when = date(*record.timestamp); when && (!facts.newest || *when > *facts.newest)) facts.newest = when;
    // One flag per record that has both a working folder and a sidechain flag; read drops sessions
    // whose flags are all true.
    if (record.cwd && record.isSidechain) facts.sidechain.push_back(*record.isSidechain);
}

// `length` bytes from `offset`; nothing on a read error.
std::optional<std::string> window(int fd, std::int64_t offset, std::int64_t length) {
    std::string bytes(static_cast<size_t>(length), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        // pread leaves the descriptor's offset alone; interrupted reads are retried, and end of
        // file ends the loop with a shorter result.
        ssize_t count = ::pread(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::nullopt;
        if (count == 0) break;
        done += static_cast<size_t>(count);
    }
    bytes.resize(done);
    return bytes;
}

// Enough to stop reading further: a working folder and either kind of title.
bool named(const Facts& facts) { return facts.folder && (facts.aiTitle || facts.customTitle); }

}

std::optional<std::string> Login::configDir() const {
    if (kind == Kind::folder) return path;
    return std::nullopt;
}

std::string Login::typed(const std::string& command) const {
    switch (kind) {
    case Kind::shell: return command;
    // The plain default removes any inherited CLAUDE_CONFIG_DIR for the command; a shell login
    // types the command unchanged, so whatever the shell has set applies.
    case Kind::plainDefault: return "env -u CLAUDE_CONFIG_DIR " + command;
    case Kind::folder: return "CLAUDE_CONFIG_DIR=" + TerminalCommand::quote(path) + " " + command;
    }
    return command;
}

Scope::Scope(const std::vector<std::string>& folders, const std::vector<std::string>& homes) {
    auto clean = [](const std::vector<std::string>& paths) {
        std::vector<std::string> kept;
        for (const auto& path : paths) {
            auto standard = Paths::standardized(path);
            // Empty paths and / are dropped, as are repeats after standardizing; the first
            // occurrence keeps its place.
            if (standard.empty() || standard == "/" || std::ranges::find(kept, standard) != kept.end()) continue;
            kept.push_back(standard);
        }
        return kept;
    };
    this->folders = clean(folders);
    this->homes = clean(homes);
}

bool Scope::contains(const std::string& path) const {
    auto standard = Paths::standardized(path);
    if (std::ranges::find(folders, standard) != folders.end()) return true;
    // A home matches only what lies below it, hence the added slash: /w/trees/a is in scope for
    // the home /w/trees, /w/trees2 is not.
    return std::ranges::any_of(homes, [&](const auto& home) { return standard.starts_with(home + "/"); });
}

std::string root(const std::optional<std::string>& configDir, const std::string& home) {
    if (configDir && !configDir->empty()) return *configDir;
    return home + "/.claude";
}

std::vector<Root> roots(const std::optional<std::string>& shell, const std::vector<std::string>& logins,
                        const std::string& home) {
    std::vector<Root> found;
    std::set<std::string> taken;
    auto add = [&](const std::string& folder, Login login) {
        if (taken.insert(Paths::standardized(folder)).second) found.push_back(Root{folder, std::move(login)});
    };
    // The shell's root comes first; when the shell sets no folder it is ~/.claude, and the
    // plain-default entry for the same folder is then skipped as taken.
    add(shell.value_or(home + "/.claude"), Login{});
    add(home + "/.claude", Login{Login::Kind::plainDefault, ""});
    for (const auto& path : logins)
        if (!path.empty()) add(path, Login::folder(path));
    return found;
}

std::string folderName(const std::string& path) {
    std::string name = path;
    std::ranges::replace(name, '/', '-');
    std::ranges::replace(name, '.', '-');
    return name;
}

std::string comparable(std::string_view name) {
    std::string mapped;
    for (auto character : Text::characters(name)) {
        // Every character except a single ASCII letter or digit becomes one hyphen, so é gives a
        // single - however many bytes it takes.
        bool kept = character.size() == 1 && std::isalnum(static_cast<unsigned char>(character[0]));
        mapped += kept ? character[0] : '-';
    }
    return mapped;
}

std::optional<Date> date(std::string_view text) { return Iso8601::parse(text, Iso8601::Fraction::optional); }

std::vector<std::string> lines(std::string_view bytes, bool cutStart, bool cutEnd) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (true) {
        auto end = bytes.find('\n', start);
        pieces.push_back(bytes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    // cutStart drops the first piece, partial when a window begins mid-file; cutEnd drops the
    // last, cut off by a window's end. Example: "x\nA\nB" with cutStart gives A and B.
    size_t first = cutStart ? 1 : 0, last = pieces.size() - (cutEnd ? 1 : 0);
    std::vector<std::string> kept;
    for (size_t i = first; i < last && i < pieces.size(); ++i)
        if (!pieces[i].empty()) kept.emplace_back(pieces[i]);
    return kept;
}

Facts facts(const std::vector<std::string>& lines) {
    Facts found;
    for (const auto& line : lines) {
        // A cheap text test before parsing: only lines mentioning a cwd key or a key ending in
        // itle, as in aiTitle and customTitle, are parsed.
        if (line.find("\"cwd\"") == std::string::npos && line.find("itle\"") == std::string::npos) continue;
        if (auto decoded = record(line)) take(found, *decoded);
    }
    return found;
}

Facts merged(const Facts& older, const Facts& newer) {
    Facts facts = older;
    // Fields present in newer override; newest keeps the later of the two; sidechain flags from
    // both are kept.
    if (newer.aiTitle) facts.aiTitle = newer.aiTitle;
    if (newer.customTitle) facts.customTitle = newer.customTitle;
    if (newer.folder) facts.folder = newer.folder;
    if (newer.branch) facts.branch = newer.branch;
    if (newer.newest && (!facts.newest || *newer.newest > *facts.newest)) facts.newest = newer.newest;
    facts.sidechain.insert(facts.sidechain.end(), newer.sidechain.begin(), newer.sidechain.end());
    return facts;
}

std::optional<ClaudeSession> read(const std::string& file, const Login& login, std::optional<Date> modified) {
    fs::path path(file);
    if (path.extension() != ".jsonl") return std::nullopt;
    auto id = Uuid::lowercased(path.stem().string());
    if (!id) return std::nullopt;
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) return std::nullopt;
    off_t end = ::lseek(fd.get(), 0, SEEK_END);
    if (end < 0) return std::nullopt;
    std::int64_t size = end;

    // The last tailWindow bytes come first; when the file is larger, the first line of that window
    // may be partial and is cut.
    std::int64_t tailStart = std::max<std::int64_t>(0, size - tailWindow);
    auto tail = window(fd.get(), tailStart, size - tailStart);
    if (!tail) return std::nullopt;
    Facts found = facts(lines(*tail, size > tailWindow, false));
    // Still unnamed and the file holds more than the tail: the head, up to headWindow bytes and
    // never past the tail's start, is read, its last line cut when it stops short of the file's
    // end.
    if (!named(found) && tailStart > 0) {
        auto headLength = std::min(tailStart, headWindow);
        auto head = window(fd.get(), 0, headLength);
        if (!head) return std::nullopt;
        Facts headFacts = facts(lines(*head, false, headLength < size));
        // Head facts count as older, so values found in the tail win.
        found = merged(headFacts, found);
        // If head and tail leave a gap, a wider tail of maxTailWindow bytes replaces the first
        // tail and is merged with the head again.
        if (!named(found) && tailStart > headWindow) {
            std::int64_t wideStart = std::max<std::int64_t>(0, size - maxTailWindow);
            auto wide = window(fd.get(), wideStart, size - wideStart);
            if (!wide) return std::nullopt;
            found = merged(headFacts, facts(lines(*wide, size > maxTailWindow, false)));
        }
    }
    // A session without an absolute working folder cannot be placed in a scope and is skipped.
    if (!found.folder) return std::nullopt;
    // Files whose every flagged record is a sidechain are skipped; files without any flag pass.
    if (!found.sidechain.empty() && std::ranges::all_of(found.sidechain, [](bool side) { return side; }))
        return std::nullopt;

    Date updated = distantPast;
    struct stat info;
    // The update time prefers the newest record timestamp, then the given modification time, then
    // the file's own, else distantPast.
    if (found.newest)
        updated = *found.newest;
    else if (modified)
        updated = *modified;
    else if (::fstat(fd.get(), &info) == 0)
        updated = modificationDate(info);
    auto title = found.customTitle ? found.customTitle : found.aiTitle;
    return ClaudeSession{*id, title, Paths::standardized(*found.folder), found.branch, updated, login};
}

std::vector<ClaudeSession> list(const Scope& scope, const std::vector<Root>& roots, Index& index,
                                const Reader& reader) {
    const Reader& reading = reader ? reader : Reader(read);
    std::set<std::string> seenProjects, listedProjects;
    std::map<std::string, Index::Entry> recorded;
    std::map<std::string, ClaudeSession> collected;
    for (const auto& root : roots) {
        auto projects = root.folder + "/" + std::string(projectsFolder);
        // Roots whose projects folders standardize alike are listed once; a folder that cannot be
        // opened is skipped and not marked as listed.
        if (!seenProjects.insert(Paths::standardized(projects)).second) continue;
        std::error_code error;
        fs::directory_iterator projectEntries(projects, error);
        if (error) continue;
        listedProjects.insert(projects);
        for (fs::directory_iterator end; projectEntries != end; projectEntries.increment(error)) {
            if (error) break;
            auto name = projectEntries->path().filename().string();
            if (!matches(comparable(name), scope)) continue;
            std::error_code folderError;
            fs::directory_iterator items(projectEntries->path(), folderError);
            if (folderError) continue;
            for (fs::directory_iterator last; items != last; items.increment(folderError)) {
                if (folderError) break;
                const auto& item = items->path();
                if (item.extension() != ".jsonl") continue;
                struct stat info;
                if (::stat(item.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
                std::int64_t size = info.st_size;
                Date modified = modificationDate(info);
                auto full = item.string();
                auto old = index.entries.find(full);
                Index::Entry entry;
                // An entry with the same size and modification time is reused, including a cached
                // nothing, so unreadable or unnamed files are not read again until they change.
                if (old != index.entries.end() && old->second.size == size && old->second.modified == modified) {
                    entry = old->second;
                } else {
                    entry = Index::Entry{size, modified, reading(full, root.login, modified), projects, name};
                }
                recorded[full] = entry;
                if (!entry.session) continue;
                auto session = *entry.session;
                // The folder is standardized again and checked against the scope, since project
                // matching compares only encoded names.
                session.folder = Paths::standardized(session.folder);
                if (!scope.contains(session.folder)) continue;
                // The login is set from the root being listed, also for sessions taken from the
                // cache.
                session.login = root.login;
                auto [place, inserted] = collected.try_emplace(session.id, session);
                // The same id under several roots keeps the latest update; on a tie the first one
                // met stays.
                if (!inserted && place->second.updated < session.updated) place->second = session;
            }
        }
    }
    // Entries inside the listed, in-scope project folders are removed and those met on this pass
    // put back, so files that vanished leave the index while entries for other scopes stay.
    std::erase_if(index.entries, [&](const auto& pair) {
        const auto& entry = pair.second;
        bool outside = !listedProjects.contains(entry.projects) || !matches(comparable(entry.folderName), scope);
        return !outside;
    });
    for (auto& [path, entry] : recorded) index.entries[path] = std::move(entry);

    std::vector<ClaudeSession> sessions;
    for (auto& [id, session] : collected) sessions.push_back(std::move(session));
    // Newest first, ties by id, so the order does not depend on map or directory order.
    std::ranges::sort(sessions, [](const auto& a, const auto& b) {
        if (a.updated != b.updated) return a.updated > b.updated;
        return a.id < b.id;
    });
    return sessions;
}

}
