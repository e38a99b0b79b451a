/*
 * Keeps, for each repository and branch, which changed files a person has marked viewed. Each mark
 * stores the file's fingerprint when it was marked, so a file that changes afterwards no longer
 * counts as viewed. CodeViewedFingerprint computes those fingerprints: a link's target, a content
 * hash for a regular file up to `hashedLimit` bytes, or size and modification time above that. The
 * queries compare current fingerprints with the stored marks; `tick`, `untick` and `carry` change
 * them, and `tick` trims the store to `keptScopes` scopes. `load` and `save` move the store to and
 * from a JSON file, either by path or through a FolderClaim's folder descriptor.
 */
#include "QuillmarshCore/Code/CodeViewed.h"

#include "Platform/Files.h"
#include "Platform/FolderClaim.h"
#include "Platform/Json.h"
#include "Platform/LenientFields.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Code/CodeFileWrite.h"
#include "QuillmarshCore/Git/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>

namespace {

// The most bytes read from a store file or from an existing file before it is replaced.
constexpr std::uint64_t largestStore = 64 * Files::MiB;
// Regular files up to this size are hashed; larger ones are fingerprinted by size and modification
// time.
constexpr std::int64_t hashedLimit = 1'048'576;
// 2001-01-01T00:00:00Z in seconds since 1970.
constexpr double referenceEpoch = 978307200;
// The start of year 1, what an entry without a date counts as.
constexpr Date earliest{std::chrono::milliseconds(-62135596800000)};

// Milliseconds since 1970 become seconds since the reference epoch, so a Date of 978307200000 ms
// is stored as 0.
double storedSeconds(Date at) {
    return static_cast<double>(at.time_since_epoch().count()) / 1000.0 - referenceEpoch;
}
// The inverse of `storedSeconds`, rounded to the nearest millisecond.
Date storedDate(double seconds) {
    return Date(std::chrono::milliseconds(static_cast<std::int64_t>(std::llround((seconds + referenceEpoch) * 1000))));
}

// Throws Json::DecodeError when any value has the wrong type.
CodeViewed decode(std::string_view bytes) {
    auto document = Json::parse(bytes);
    JsonFields::requireObject(document);
    CodeViewed store;
    // An absent field falls back: no entries, an empty repo or branch, no files, and `earliest`
    // for the date.
    auto entries = JsonFields::member(document, "entries", [](const Json::Value& v) { return Json::decode<std::vector<Json::Value>>(v); });
    for (const auto& value : entries.value_or(std::vector<Json::Value>{})) {
        JsonFields::requireObject(value);
        auto text = [](const Json::Value& v) { return Json::decode<std::string>(v); };
        CodeViewed::Entry entry;
        entry.scope.repo = JsonFields::member(value, "repo", text).value_or("");
        entry.scope.branch = JsonFields::member(value, "branch", text).value_or("");
        entry.files = JsonFields::member(value, "files", [](const Json::Value& v) {
                          return Json::decode<std::map<std::string, std::string>>(v);
                      }).value_or(std::map<std::string, std::string>{});
        auto at = JsonFields::member(value, "at", [](const Json::Value& v) { return Json::decode<double>(v); });
        entry.at = at ? storedDate(*at) : earliest;
        store.entries.push_back(std::move(entry));
    }
    return store;
}

// Any decode error discards the whole file, so one bad field anywhere empties the store.
std::optional<CodeViewed> decoded(std::string_view bytes) {
    try {
        return decode(bytes);
    } catch (const Json::DecodeError&) {
        return std::nullopt;
    }
}

// Compact JSON has "/" only inside strings, so escaping every one is exact.
std::string withEscapedSlashes(const std::string& json) {
    std::string out;
    out.reserve(json.size());
    for (char c : json) {
        // "a/b" becomes "a\/b"; a JSON reader takes both as the same string.
        if (c == '/') out += '\\';
        out += c;
    }
    return out;
}

}

std::string CodeViewedProgress::label() const {
    return std::to_string(viewed) + " of " + std::to_string(total) + " viewed";
}

// The repo path is standardized, so scopes compare standardized paths.
CodeViewed::Scope::Scope(const CodeChangeList& list)
    : repo(Paths::standardized(list.root.string())), branch(list.branch) {}

const CodeViewed::Entry* CodeViewed::entry(const Scope& scope) const {
    auto found = std::ranges::find(entries, scope, &Entry::scope);
    return found == entries.end() ? nullptr : &*found;
}

// A path with no current fingerprint is never viewed. Otherwise it is viewed only when its stored
// mark equals that fingerprint exactly.
bool CodeViewed::isViewed(const std::string& path, const std::optional<std::string>& content, const Scope& in) const {
    if (!content) return false;
    const Entry* marks = entry(in);
    if (!marks) return false;
    auto mark = marks->files.find(path);
    return mark != marks->files.end() && mark->second == *content;
}

std::set<std::string> CodeViewed::viewed(const CodeFingerprints& fingerprints, const Scope& in) const {
    std::set<std::string> result;
    for (const auto& [path, content] : fingerprints)
        if (isViewed(path, content, in)) result.insert(path);
    return result;
}

// Paths without a fingerprint leave both counts alone: of three paths, one without a fingerprint
// and one viewed, the result is "1 of 2 viewed".
CodeViewedProgress CodeViewed::progress(const std::vector<std::string>& paths, const CodeFingerprints& fingerprints,
                                        const Scope& in) const {
    CodeViewedProgress progress;
    for (const auto& path : paths) {
        auto content = fingerprints.find(path);
        if (content == fingerprints.end()) continue;
        ++progress.total;
        if (isViewed(path, content->second, in)) ++progress.viewed;
    }
    return progress;
}

// These are the paths that have no fingerprint and so cannot be marked.
std::set<std::string> CodeViewed::untickable(const std::vector<std::string>& paths,
                                             const CodeFingerprints& fingerprints) {
    std::set<std::string> result;
    for (const auto& path : paths)
        if (!fingerprints.contains(path)) result.insert(path);
    return result;
}

// The scan starts just after `after` when it is listed, and from the start otherwise; it never
// wraps, and it skips paths that have no fingerprint.
std::optional<std::string> CodeViewed::nextUnviewed(const std::optional<std::string>& after,
                                                    const std::vector<std::string>& in,
                                                    const CodeFingerprints& fingerprints, const Scope& scope) const {
    auto start = in.begin();
    if (after) {
        auto found = std::ranges::find(in, *after);
        if (found != in.end()) start = found + 1;
    }
    for (auto it = start; it != in.end(); ++it) {
        auto content = fingerprints.find(*it);
        if (content != fingerprints.end() && !isViewed(*it, content->second, scope)) return *it;
    }
    return std::nullopt;
}

// Each tick refreshes the scope's date. Once there are more than `keptScopes` scopes, the stable
// sort puts the newest first, keeping the order of equal dates, and the oldest are dropped.
void CodeViewed::tick(const std::string& path, const std::string& content, const Scope& in, Date at) {
    auto found = std::ranges::find(entries, in, &Entry::scope);
    if (found != entries.end()) {
        found->files[path] = content;
        found->at = at;
    } else {
        entries.push_back({in, {{path, content}}, at});
    }
    if (entries.size() > keptScopes) {
        std::ranges::stable_sort(entries, [](const Entry& a, const Entry& b) { return a.at > b.at; });
        entries.resize(keptScopes);
    }
}

// A scope whose last mark is removed is dropped entirely.
void CodeViewed::untick(const std::string& path, const Scope& in) {
    auto found = std::ranges::find(entries, in, &Entry::scope);
    if (found == entries.end() || !found->files.erase(path)) return;
    if (found->files.empty()) entries.erase(found);
}

// A file marked at fingerprint `from` is moved to `to` and stays viewed; a file that is unmarked
// or marked at another fingerprint is left as it is.
void CodeViewed::carry(const std::string& path, const std::optional<std::string>& from, const std::string& to,
                       const Scope& in, Date at) {
    if (!from) return;
    const Entry* marks = entry(in);
    if (!marks) return;
    auto mark = marks->files.find(path);
    if (mark != marks->files.end() && mark->second == *from) tick(path, to, in, at);
}

namespace {

// The store at `from`, found through `folder` (Files.h).
CodeViewed readFrom(int folder, const std::filesystem::path& from) {
    // When the read yields nothing, or the bytes do not decode, the store starts empty.
    auto bytes = Files::read(folder, from, largestStore);
    if (!bytes) return {};
    return decoded(*bytes).value_or(CodeViewed{});
}

// Sets an unreadable file at `to` aside and writes `store` there, owner-only, through `folder`.
void writeTo(const CodeViewed& store, int folder, const std::filesystem::path& to) {
    struct stat facts {};
    // The check looks at the entry itself, without following a link. An existing file that cannot
    // be read or decoded is moved aside before being overwritten, so its bytes are not lost.
    if (::fstatat(folder, Files::within(folder, to).c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0) {
        auto bytes = Files::read(folder, to, largestStore);
        if (!bytes || !decoded(*bytes)) Files::moveAside(folder, to);
    }
    Json::Value list = Json::Value::array();
    for (const auto& entry : store.entries)
        list.push_back(Json::Value{{"at", storedSeconds(entry.at)},
                                   {"branch", entry.scope.branch},
                                   {"files", entry.files},
                                   {"repo", entry.scope.repo}});
    // The file is written atomically with owner-only mode 0600.
    Files::writeAtomically(folder, to, withEscapedSlashes(Json::compact(Json::Value{{"entries", list}})), 0600);
}

}

CodeViewed CodeViewed::load(const std::filesystem::path& from) {
    // Temporary files left in the folder are swept before the store is read.
    Files::sweepTemporaries(from);
    return readFrom(AT_FDCWD, from);
}

CodeViewed CodeViewed::load(const std::filesystem::path& from, const FolderClaim& claim) {
    const int folder = FolderClaim::folderToRead(&claim);
    if (!claim.readOnly()) Files::sweepTemporaries(folder, from);  // another copy's folder is left as it is
    return readFrom(folder, from);
}

void CodeViewed::save(const std::filesystem::path& to) const {
    // Which files a person has reviewed is theirs alone: owner-only, like the other stores.
    if (!to.parent_path().empty()) Files::createFolders(to.parent_path(), 0700);
    writeTo(*this, AT_FDCWD, to);
}

void CodeViewed::save(const std::filesystem::path& to, const FolderClaim& claim) const {
    // Unlike the path form, this creates no folders and writes through the claim's folder for
    // writing.
    writeTo(*this, FolderClaim::folderToWrite(&claim), to);
}

namespace CodeViewedFingerprint {

// A link is fingerprinted by its target text, never by its content; a non-link makes
// `read_symlink` fail and falls through. Anything but a regular file gives none. A 2 MiB file
// gives "size:2097152:" followed by its modification time in seconds, and smaller files give the
// hash of their bytes, read with links refused.
std::optional<std::string> of(const std::filesystem::path& file) {
    std::error_code error;
    auto target = std::filesystem::read_symlink(file, error);
    if (!error) return "link:" + target.string();
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    if (info.st_size > hashedLimit) {
        double seconds = static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
        return "size:" + std::to_string(info.st_size) + ":" + Text::decimal(seconds);
    }
    auto bytes = Files::read(file, hashedLimit, Files::Links::refuse);
    if (!bytes) return std::nullopt;
    return CodeFileWrite::hash(*bytes);
}

// Deleted changes get the `deleted` marker. Untracked files are looked up under `directory` and
// the rest under `list.root`. A file with no fingerprint has its path erased, so an earlier entry
// for the same path does not linger.
CodeFingerprints of(const CodeChangeList& list, const std::filesystem::path& directory) {
    CodeFingerprints result;
    for (const auto& change : list.files) {
        if (change.status == CodeChange::Status::deleted) {
            result.insert_or_assign(change.path, std::string(deleted));
            continue;
        }
        auto fingerprint = of((change.untracked ? directory : list.root) / change.path);
        if (fingerprint)
            result.insert_or_assign(change.path, *fingerprint);
        else
            result.erase(change.path);
    }
    return result;
}

}
