#pragma once
// Files ticked as viewed while a person reviews a branch, per repository and branch (a scope).
// A tick remembers the file's content fingerprint, so a file that changes afterwards counts as not
// viewed again without anyone unticking it. The store keeps the marks of at most 200 scopes.
//
// The store file is compact JSON with sorted keys, "/" written "\/" (both read), and dates as
// seconds since 2001-01-01T00:00:00Z. A file that does not read loads as an empty store and is
// moved aside (`Files::moveAside`) before the next save replaces it.
#include "Platform/Iso8601.h"
#include "QuillmarshCore/Code/CodeChanges.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class FolderClaim;

struct CodeViewedProgress {
    std::int64_t viewed = 0;
    std::int64_t total = 0;
    std::string label() const;  // "3 of 10 viewed"
    bool isComplete() const { return total > 0 && viewed >= total; }
    bool operator==(const CodeViewedProgress&) const = default;
};

using CodeFingerprints = std::map<std::string, std::string>;

struct CodeViewed {
    struct Scope {
        std::string repo;    // the repository folder's path
        std::string branch;
        Scope() = default;
        Scope(std::string repo, std::string branch) : repo(std::move(repo)), branch(std::move(branch)) {}
        // The list's root, standardized, and its branch.
        explicit Scope(const CodeChangeList& list);
        bool operator==(const Scope&) const = default;
        auto operator<=>(const Scope&) const = default;
    };
    struct Entry {
        Scope scope;
        std::map<std::string, std::string> files;  // path to the fingerprint it had when ticked
        Date at;                                   // the latest tick in this scope
        bool operator==(const Entry&) const = default;
    };
    static constexpr std::size_t keptScopes = 200;

    std::vector<Entry> entries;

    bool isViewed(const std::string& path, const std::optional<std::string>& content, const Scope& in) const;
    std::set<std::string> viewed(const CodeFingerprints& fingerprints, const Scope& in) const;
    // Over `paths` in order, repeats counted, of those that have a fingerprint.
    CodeViewedProgress progress(const std::vector<std::string>& paths, const CodeFingerprints& fingerprints,
                                const Scope& in) const;
    // The paths without a fingerprint.
    static std::set<std::string> untickable(const std::vector<std::string>& paths, const CodeFingerprints& fingerprints);
    // The first path behind `after` (from the top when `after` is none or not listed) that has a
    // fingerprint and is not viewed; no wrapping round.
    std::optional<std::string> nextUnviewed(const std::optional<std::string>& after, const std::vector<std::string>& in,
                                            const CodeFingerprints& fingerprints, const Scope& scope) const;

    // Marks `path` viewed with `content`; keeps the newest 200 scopes.
    void tick(const std::string& path, const std::string& content, const Scope& in, Date at);
    void untick(const std::string& path, const Scope& in);
    // Moves a tick from `from` to `to`, only when the stored mark is exactly `from`.
    void carry(const std::string& path, const std::optional<std::string>& from, const std::string& to,
               const Scope& in, Date at);

    // Never fails: a file that is missing or does not read gives an empty store.
    static CodeViewed load(const std::filesystem::path& from);
    // Makes the folder (0700), sets an unreadable file aside, writes atomically (0600); throws on failure.
    void save(const std::filesystem::path& to) const;
    // The same for a file of a claimed folder (FolderClaim.h), read and written through the folder
    // as it was claimed, which is there already. A copy that doesn't own the folder saves nothing:
    // `save` throws std::system_error, the claim's refusal or why the folder can't be written.
    static CodeViewed load(const std::filesystem::path& from, const FolderClaim& claim);
    void save(const std::filesystem::path& to, const FolderClaim& claim) const;

    bool operator==(const CodeViewed&) const = default;

private:
    const Entry* entry(const Scope& scope) const;
};

namespace CodeViewedFingerprint {
inline constexpr std::string_view deleted = "deleted";
// "link:<target>", "size:<bytes>:<mtime>" above 1 MiB, else the SHA-256 of the bytes; none for
// anything else or what cannot be read.
std::optional<std::string> of(const std::filesystem::path& file);
// Every change's fingerprint: "deleted" for a deletion, untracked files under `directory`.
CodeFingerprints of(const CodeChangeList& list, const std::filesystem::path& directory);
}
