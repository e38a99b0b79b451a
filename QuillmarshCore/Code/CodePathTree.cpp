/*
 * Keeps the file paths in one sorted vector and answers every tree question with binary searches
 * over it. `range` finds the slice under a folder, and `children` walks that slice, jumping over
 * each subfolder with one more search. `rows` flattens the open folders recursively, folding
 * chains of single-child folders into one row through `soleFolder`. Sorting and searching must
 * both compare the same Key form of a path. Names shown to the person are re-sorted by an ICU
 * collator cached per thread and locale.
 */
#include "QuillmarshCore/Code/CodePathTree.h"

#include "Platform/Text.h"

#include <unicode/coll.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

namespace {

bool isAscii(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A path as the order sees it: canonically equivalent texts compare equal. Most paths are ASCII
// and are compared as they are, without a copy.
struct Key {
    // Points either into the caller's path or into `held`, so it is only good while both the Key
    // and that path live.
    std::string_view text;
    std::string held;
    explicit Key(std::string_view path) {
        if (isAscii(path)) {
            text = path;
        } else {
            held = Text::composed(path);
            text = held;
        }
    }
};

bool before(std::string_view a, std::string_view b) { return Key(a).text < Key(b).text; }

// The order a file browser shows names in: the locale's, case ignored, digit runs by value.
// Made once per thread and locale: making a collator costs far more than a comparison.
icu::Collator* collator(const std::string& locale) {
    thread_local std::map<std::string, std::unique_ptr<icu::Collator>> made;
    // operator[] adds an empty pointer on first sight of a locale. If creation fails the pointer
    // stays null, and each later call tries again.
    auto& held = made[locale];
    if (!held) {
        UErrorCode status = U_ZERO_ERROR;
        auto where = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
        held.reset(icu::Collator::createInstance(where, status));
        // On failure sortByName leaves entries in the order they came in, which is code-point
        // order.
        if (U_FAILURE(status) || !held) return nullptr;
        // At secondary strength accents still count but case does not.
        held->setStrength(icu::Collator::SECONDARY);
        // Numeric collation compares digit runs by value, so "file2" sorts before "file10".
        held->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        held->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
    }
    return held.get();
}

void sortByName(std::vector<CodePathTree::Child>& entries, const std::string& locale) {
    auto* order = collator(locale);
    if (!order) return;
    // Each name is converted to UTF-16 once, not once per comparison.
    std::vector<std::pair<icu::UnicodeString, std::size_t>> names;
    names.reserve(entries.size());
    for (std::size_t at = 0; at < entries.size(); ++at)
        names.emplace_back(icu::UnicodeString::fromUTF8(entries[at].name), at);
    std::stable_sort(names.begin(), names.end(), [order](const auto& a, const auto& b) {
        UErrorCode status = U_ZERO_ERROR;
        // Errors in `status` are ignored. stable_sort keeps names the collator calls equal, such
        // as ones differing only in case, in their incoming order.
        return order->compare(a.first, b.first, status) == UCOL_LESS;
    });
    std::vector<CodePathTree::Child> sorted;
    sorted.reserve(entries.size());
    for (auto& [name, at] : names) sorted.push_back(std::move(entries[at]));
    entries = std::move(sorted);
}

}

std::string CodeTreeRow::label() const {
    // A labelStart past the end gives the empty label; a negative one converts to a huge size and
    // does the same.
    return path.substr(std::min<std::size_t>(static_cast<std::size_t>(labelStart), path.size()));
}

std::string CodeTreeRow::parent() const {
    if (labelStart <= 0) return "";
    // For "src/app/main.c" with labelStart 8 this takes "src/app/", and dropping the last byte
    // leaves "src/app".
    auto before = path.substr(0, std::min<std::size_t>(static_cast<std::size_t>(labelStart), path.size()));
    if (!before.empty()) before.pop_back();
    return before;
}

CodePathTree::CodePathTree(std::vector<std::string> given) {
    std::vector<std::pair<std::string, std::string>> keyed;  // (order key, path)
    keyed.reserve(given.size());
    for (auto& path : given) {
        // Copied into a string because a non-ASCII Key's own storage dies at the end of this
        // statement.
        auto key = std::string(Key(path).text);
        keyed.emplace_back(std::move(key), std::move(path));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // stable_sort followed by unique keeps the first of equal keys in input order. Of two
    // canonically equivalent spellings, the one given first survives.
    auto last = std::unique(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first == b.first; });
    keyed.erase(last, keyed.end());
    paths.reserve(keyed.size());
    for (auto& [key, path] : keyed) paths.push_back(std::move(path));
}

CodePathTree CodePathTree::fromSorted(std::vector<std::string> sorted) {
    CodePathTree tree;
    tree.paths = std::move(sorted);
    return tree;
}

std::size_t CodePathTree::lowerBound(std::string_view probe, std::size_t from) const {
    Key key(probe);
    // Recomputes the Key of each path the search visits. This is only correct if `paths` is
    // ordered by Key text: the constructor makes that so, while fromSorted relies on its caller.
    auto found = std::lower_bound(paths.begin() + static_cast<std::ptrdiff_t>(from), paths.end(), key.text,
                                  [](const std::string& path, std::string_view wanted) { return Key(path).text < wanted; });
    return static_cast<std::size_t>(found - paths.begin());
}

std::pair<std::size_t, std::size_t> CodePathTree::range(std::string_view folder) const {
    if (folder.empty()) return {0, paths.size()};
    // Every path under the folder starts with "folder/"; "0" is the character right after "/".
    std::string prefix(folder);
    auto start = lowerBound(prefix + "/", 0);
    // For "src", start is the first path at or after "src/" and end the first at or after "src0".
    // '0' is the byte right after '/', so everything starting "src/" lies between them, and
    // "src.txt" ('.' sorts before '/') lies before.
    return {start, lowerBound(prefix + "0", start)};
}

std::size_t CodePathTree::count(std::string_view folder) const {
    auto [start, end] = range(folder);
    return end - start;
}

bool CodePathTree::contains(std::string_view path) const {
    auto at = lowerBound(path, 0);
    // lowerBound gives the first path not less than `path`; it equals `path` exactly when `path`
    // is also not less than it.
    return at < paths.size() && !before(path, paths[at]);
}

std::vector<CodePathTree::Child> CodePathTree::children(std::string_view folder) const {
    auto [start, end] = range(folder);
    std::string prefix = folder.empty() ? std::string() : std::string(Key(folder).text) + "/";
    std::vector<Child> folders, files;
    for (std::size_t i = start; i < end;) {
        Key key(paths[i]);
        // The prefix is in Key form, so it cuts the Key text at the right byte.
        auto rest = key.text.substr(std::min(prefix.size(), key.text.size()));
        auto slash = rest.find('/');
        if (slash == std::string_view::npos) {
            auto& path = paths[i];
            auto last = path.rfind('/');
            // The file's name comes from the stored path, not the key, so it shows as stored.
            files.push_back({last == std::string::npos ? path : path.substr(last + 1), path, false, 1});
            ++i;
            continue;
        }
        std::string name(rest.substr(0, slash));
        std::string path = prefix + name;
        // Skips the whole subfolder at once. With "a/x", "a/y", "b" at the root, i=0 gives name
        // "a", next is lowerBound("a0") = 2, and the count is 2. The max guarantees progress even
        // if the search lands on i.
        auto next = std::max(lowerBound(path + "0", i), i + 1);
        folders.push_back({name, path, true, static_cast<std::int64_t>(next - i)});
        i = next;
    }
    sortByName(folders, locale);
    sortByName(files, locale);
    // Folders come before files. If no collator can be made, each group stays in code-point order.
    folders.insert(folders.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
    return folders;
}

std::vector<std::string> CodePathTree::ancestors(std::string_view path) {
    std::vector<std::string> found;
    for (auto at = path.find('/'); at != std::string_view::npos; at = path.find('/', at + 1))
        found.emplace_back(path.substr(0, at));
    return found;
}

// The folder's only entry when that entry is a folder; found by two searches, without listing
// and sorting the folder's entries.
std::optional<std::string> CodePathTree::soleFolder(std::string_view folder) const {
    auto [start, end] = range(folder);
    if (start == end) return std::nullopt;
    std::string prefix = folder.empty() ? std::string() : std::string(Key(folder).text) + "/";
    // In a sorted range the first path starts with the first entry's name. If that entry is a
    // file, there is no sole folder.
    Key first(paths[start]);
    auto rest = first.text.substr(std::min(prefix.size(), first.text.size()));
    auto slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    auto path = prefix + std::string(rest.substr(0, slash));
    // Only when the search past the whole subfolder reaches the range's end do all paths under
    // `folder` lie in that subfolder.
    if (lowerBound(path + "0", start) != end) return std::nullopt;
    return path;
}

// A folder whose only entry is one folder shows as one row with it.
std::string CodePathTree::compacted(std::string folder) const {
    while (auto next = soleFolder(folder)) folder = std::move(*next);
    return folder;
}

void CodePathTree::addRows(const std::string& folder, std::int64_t depth,
                           const std::function<bool(const std::string&)>& isOpen, std::vector<CodeTreeRow>& into) const {
    for (auto& entry : children(folder)) {
        // Taken from the uncompacted entry, so a compacted root row "a/b/c" keeps labelStart 0 and
        // its label shows the whole chain. For entry "src/a" it is 4.
        auto labelStart = static_cast<std::int64_t>(entry.path.size() - entry.name.size());
        if (!entry.isFolder) {
            into.push_back({std::move(entry.path), depth, labelStart, false, false, 1});
            continue;
        }
        auto path = compacted(entry.path);
        // With no isOpen callback every folder stays closed. Open state is asked for by the
        // compacted path, which is also the row's id.
        bool open = isOpen && isOpen(path);
        // The first folder's count equals the compacted folder's, because the chain has no other
        // entries.
        into.push_back({path, depth, labelStart, true, open, entry.count});
        if (open) addRows(path, depth + 1, isOpen, into);
    }
}

std::vector<CodeTreeRow> CodePathTree::rows(const std::function<bool(const std::string&)>& isOpen) const {
    std::vector<CodeTreeRow> found;
    addRows("", 0, isOpen, found);
    return found;
}

std::vector<std::string> CodePathTree::openPathsToShow(std::string_view file) const {
    auto folders = ancestors(file);
    std::vector<std::string> found;
    for (std::size_t k = 0; k < folders.size(); ++k) {
        std::string path = folders[k];
        // Each folder absorbed by compaction also advances k, so the returned paths match the
        // compacted ids that rows uses. For "a/b/c/f" where "a" holds only "b" but "a/b" holds
        // more, the result is "a/b" then "a/b/c".
        for (auto next = soleFolder(path); next; next = soleFolder(path)) {
            path = std::move(*next);
            ++k;
        }
        found.push_back(std::move(path));
    }
    return found;
}

std::vector<std::string> CodePathTree::openPathsToReveal(std::string_view folder) const {
    if (folder.empty() || count(folder) == 0) return {};
    // The trailing "/" makes the folder itself its last ancestor, so it is opened too.
    return openPathsToShow(std::string(folder) + "/");
}
