/*
 * Pure string work over git's output and log text. parseList walks the NUL-separated porcelain
 * listing field by field: it opens an Entry at each "worktree" key and closes it at an empty field
 * or at the next record. branchName lower-cases the reference and title, splits them into Unicode
 * words and joins the words with "-". fitted then trims the result so that its last path piece
 * plus ".lock", and the whole name, stay within the file-name limit.
 */
#include "QuillmarshCore/Git/WorktreeNames.h"

#include "Platform/Text.h"

#include <algorithm>

#include <unicode/uchar.h>

namespace Worktrees {
namespace {

// git takes a branch by making "<last piece>.lock" beside its ref file.
constexpr size_t longestRefPiece = longestFileName - std::string_view(".lock").size();

// Lower-cased pieces of `text` between characters that are not letters, marks or numbers.
std::vector<std::string> alphanumericWords(std::string_view text) {
    auto lower = Text::lowercased(text);
    std::vector<std::string> words;
    std::string current;
    Text::forEachScalar(lower, [&](size_t start, size_t end, UChar32 c) {
        // A negative scalar, one that is not a valid character, acts as a separator, as
        // punctuation and spaces do.
        bool keep = c >= 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
        if (keep) {
            current.append(lower, start, end - start);
        } else if (!current.empty()) {
            words.push_back(std::move(current));
            current.clear();
        }
        return true;
    });
    if (!current.empty()) words.push_back(std::move(current));
    return words;
}

}

std::vector<Entry> parseList(std::string_view listing) {
    std::vector<Entry> entries;
    std::optional<Entry> current;
    auto close = [&] {
        if (current) entries.push_back(std::move(*current));
        current.reset();
    };
    size_t start = 0;
    // With `<=`, a last field that has no trailing NUL is still read; a NUL at the very end yields
    // one more empty field, which just closes the record.
    while (start <= listing.size()) {
        size_t end = listing.find('\0', start);
        if (end == std::string_view::npos) end = listing.size();
        auto field = listing.substr(start, end - start);
        start = end + 1;
        if (field.empty()) {
            close();
            continue;
        }
        auto space = field.find(' ');
        auto key = field.substr(0, space);
        // A key without a value, such as "bare", gets an empty value.
        auto value = space == std::string_view::npos ? std::string_view() : field.substr(space + 1);
        if (key == "worktree") {
            close();
            current = Entry{};
            current->path = std::string(value);
            // Only the first record parsed counts as the main checkout.
            current->isMain = entries.empty();
        } else if (!current) {
            // Fields before any "worktree" line have no record to belong to.
            continue;
        } else if (key == "HEAD") {
            current->head = std::string(value);
        } else if (key == "branch") {
            constexpr std::string_view heads = "refs/heads/";
            // "refs/heads/kep-12" becomes "kep-12"; a value without the prefix is kept whole.
            current->branch = std::string(value.starts_with(heads) ? value.substr(heads.size()) : value);
        } else if (key == "bare") {
            current->isBare = true;
        } else if (key == "locked") {
            current->isLocked = true;
        } else if (key == "prunable") {
            current->isPrunable = true;
        }
    }
    close();
    return entries;
}

std::string branchName(std::string_view ref, std::string_view title, int maxWords) {
    auto words = alphanumericWords(ref);
    auto titleWords = alphanumericWords(title);
    // A negative maxWords takes no title words. Example: ref "KEP-12", title "Fix login page",
    // maxWords 2 gives "kep-12-fix-login".
    size_t taken = std::min(titleWords.size(), static_cast<size_t>(std::max(maxWords, 0)));
    words.insert(words.end(), titleWords.begin(), titleWords.begin() + static_cast<std::ptrdiff_t>(taken));
    if (words.empty()) return "work";
    std::string name;
    for (const auto& word : words) {
        if (!name.empty()) name += '-';
        name += word;
    }
    return fitted(name);
}

std::string fitted(std::string_view branch) {
    auto slash = branch.rfind('/');
    // Bytes up to and including the last "/"; only the piece after them needs room for ".lock".
    size_t folders = slash == std::string_view::npos ? 0 : slash + 1;
    // With no slash the limit is 250; for "feat/" followed by 300 characters it is min(255, 5 +
    // 250) = 255.
    size_t limit = std::min(longestFileName, folders + longestRefPiece);
    if (branch.size() <= limit) return std::string(branch);
    auto cut = Text::firstCharactersWithin(branch, limit);
    while (cut.ends_with('-')) cut.pop_back();
    return cut;
}

}
