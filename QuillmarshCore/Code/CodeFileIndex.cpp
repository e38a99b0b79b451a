/*
 * Builds the opened folder's file list from git and maps change-list entries onto it. read first
 * checks for a work tree, then asks git for the top folder, the folder's prefix and a
 * NUL-separated listing. It parses the listing, drops what the save sweep removed and passes the
 * rest to the constructor, which sorts and removes duplicates. change, changes and path then
 * translate between listed paths and change entries: tracked entries carry the prefix and
 * untracked ones do not.
 */
#include "QuillmarshCore/Code/CodeFileIndex.h"

#include "Platform/Text.h"
#include "QuillmarshCore/Code/CodeFileWrite.h"
#include "QuillmarshCore/Git/Git.h"

#include <algorithm>

CodeFileIndex::CodeFileIndex(std::filesystem::path root, std::string prefix, std::vector<std::string> paths)
    : root(std::move(root)), prefix(std::move(prefix)), paths(std::move(paths)) {
    // Byte order of UTF-8 is code-point order: capital B before small a, no locale.
    std::ranges::sort(this->paths);
    // unique removes only adjacent duplicates, so it has to run after the sort.
    auto [first, last] = std::ranges::unique(this->paths);
    this->paths.erase(first, last);
}

std::optional<CodeChange> CodeFileIndex::change(std::string_view path,
                                                const std::optional<CodeChangeList>& list) const {
    if (!list) return std::nullopt;
    std::string full = prefix + std::string(path);
    // Example: with prefix "app/" and path "a.c", a tracked change at "app/a.c" is tried first. If
    // that entry is untracked, it is skipped, and only an untracked entry at "a.c" can match.
    auto tracked = std::ranges::find_if(list->files, [&](const CodeChange& c) { return c.path == full; });
    if (tracked != list->files.end() && !tracked->untracked) return *tracked;
    auto untracked =
        std::ranges::find_if(list->files, [&](const CodeChange& c) { return c.untracked && c.path == path; });
    if (untracked != list->files.end()) return *untracked;
    return std::nullopt;
}

std::map<std::string, CodeChange> CodeFileIndex::changes(const std::optional<CodeChangeList>& list) const {
    std::map<std::string, CodeChange> keyed;
    if (!list) return keyed;
    for (const auto& change : list->files)
        if (auto key = path(change)) keyed.insert_or_assign(*key, change);
    return keyed;
}

std::optional<std::string> CodeFileIndex::path(const CodeChange& change) const {
    // Untracked entries are already relative to the opened folder.
    if (change.untracked) return change.path;
    // Example: with prefix "app/", "lib/x.c" gives none and "app/x.c" gives "x.c". An empty prefix
    // lets every tracked path through.
    if (!change.path.starts_with(prefix)) return std::nullopt;
    return change.path.substr(prefix.size());
}

namespace CodeFiles {

Outcome read(const std::filesystem::path& in) {
    try {
        // Only success matters: an exception of any type means the folder is not a repository.
        Git::run({"rev-parse", "--is-inside-work-tree"}, in);
    } catch (...) {
        return NotRepository{};
    }
    auto top = Text::trimmed(Git::run({"rev-parse", "--show-toplevel"}, in));
    std::string prefix;
    // If this query fails, prefix stays empty and tracked paths are taken as relative to the top
    // folder; exceptions other than Git::Failure propagate.
    try {
        prefix = Text::trimmedNewlines(Git::run({"rev-parse", "--show-prefix"}, in));
    } catch (const Git::Failure&) {
    }
    // -z separates entries with NUL, and --others with --exclude-standard adds untracked files
    // that are not ignored. 60 is the timeout.
    auto listing = Git::runData({"ls-files", "-z", "--cached", "--others", "--exclude-standard"}, in,
                                std::nullopt, 60);
    auto paths = parse(listing);
    // What saves killed before their rename left goes as the folder opens, before git shows it to
    // the person or an agent's `git add -A` takes it, rather than at the next save of that file.
    auto swept = CodeFileWrite::sweep(in, paths);
    std::erase_if(paths, [&](const std::string& path) { return std::ranges::find(swept, path) != swept.end(); });
    return CodeFileIndex(std::filesystem::path(top), std::move(prefix), std::move(paths));
}

// Example: "a\0b\0\0c" gives "a", "b", "c": the empty piece between two NULs is dropped, and a
// last piece with no trailing NUL is kept.
std::vector<std::string> parse(std::string_view bytes) {
    std::vector<std::string> paths;
    std::size_t start = 0;
    while (start < bytes.size()) {
        auto end = bytes.find('\0', start);
        if (end == std::string_view::npos) end = bytes.size();
        if (end > start) paths.push_back(Text::repairedUtf8(bytes.substr(start, end - start)));
        start = end + 1;
    }
    return paths;
}

}
