/*
 * Reads git's NUL-separated porcelain worktree listing into entries, and builds branch names out
 * of words. `parseList` keeps one open record and closes it at an empty field, at the next
 * "worktree" key and at the end. `branchName` joins the words that `alphanumericWords` splits out
 * of the ref and the title.
 */
#include "QuillmarshCore/Worktrees.h"

#include "Platform/Text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace Worktrees {
namespace {

// Lower-cased pieces of `text` between characters that are not letters, marks or numbers.
std::vector<std::string> alphanumericWords(std::string_view text) {
    auto lower = Text::lowercased(text);
    const auto* bytes = reinterpret_cast<const uint8_t*>(lower.data());
    const auto length = static_cast<int32_t>(lower.size());
    std::vector<std::string> words;
    std::string current;
    for (int32_t at = 0; at < length;) {
        int32_t start = at;
        UChar32 c;
        U8_NEXT(bytes, at, length, c);
        // A byte sequence that is not valid UTF-8 decodes to a negative `c`, so it ends a word the
        // way punctuation does.
        bool keep = c >= 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
        if (keep) {
            current.append(lower, static_cast<size_t>(start), static_cast<size_t>(at - start));
        } else if (!current.empty()) {
            words.push_back(std::move(current));
            current.clear();
        }
    }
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
        auto value = space == std::string_view::npos ? std::string_view() : field.substr(space + 1);
        if (key == "worktree") {
            close();
            current = Entry{};
            current->path = std::string(value);
            // Only the first record opened gets `isMain`, because `entries` stays empty until a
            // record is closed.
            current->isMain = entries.empty();
        } else if (!current) {
            continue;
        } else if (key == "HEAD") {
            current->head = std::string(value);
        } else if (key == "branch") {
            constexpr std::string_view heads = "refs/heads/";
            // "refs/heads/main" is stored as "main"; a value without that prefix is kept whole.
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
    // A negative `maxWords` takes no title words. With ref "LOG-12", title "Fix the Crash!" and 2,
    // the words are log, 12, fix, the, giving "log-12-fix-the".
    size_t taken = std::min(titleWords.size(), static_cast<size_t>(std::max(maxWords, 0)));
    words.insert(words.end(), titleWords.begin(), titleWords.begin() + static_cast<std::ptrdiff_t>(taken));
    if (words.empty()) return "work";
    std::string name;
    for (const auto& word : words) {
        if (!name.empty()) name += '-';
        name += word;
    }
    return name;
}

}
