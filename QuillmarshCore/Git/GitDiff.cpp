/*
 * Summarises the worktree's changes against a base branch and shows a single file's diff.
 * `baseRef` checks the requested base, and `mergeBase` finds where HEAD left it. `summary`
 * combines numstat entries with untracked files, and `patch` returns one file's diff. Diffing a
 * commit against the working tree counts uncommitted edits too. `parseNumstat` reads git's -z
 * numstat records, including renames.
 */
#include "QuillmarshCore/Git/GitDiff.h"

#include "Platform/Text.h"
#include "QuillmarshCore/Git/Git.h"

#include <algorithm>

namespace {

std::string mergeBase(const std::string& base, const std::filesystem::path& in) {
    try {
        // With no merge base, or on any failure, HEAD is used, so the diff shows only uncommitted
        // work.
        auto found = Text::trimmed(Git::run({"merge-base", "HEAD", base}, in));
        if (!found.empty()) return found;
    } catch (const std::exception&) {}
    return "HEAD";
}

}

std::int64_t DiffSummary::added() const {
    std::int64_t total = 0;
    // Entries without counts add zero: untracked files and fields that are not whole numbers, such
    // as "-" for a binary file.
    for (const auto& file : files) total += file.added.value_or(0);
    return total;
}

std::int64_t DiffSummary::removed() const {
    std::int64_t total = 0;
    for (const auto& file : files) total += file.removed.value_or(0);
    return total;
}

namespace GitDiff {

std::string baseRef(const std::optional<std::string>& requested, const std::filesystem::path& in) {
    // A requested base is used only when it is not option-like and resolves to a commit; otherwise
    // the repository's default applies.
    if (requested && !Git::isUnsafeRevision(*requested)) {
        try {
            Git::run({"rev-parse", "--verify", "--quiet", *requested + "^{commit}"}, in);
            return *requested;
        } catch (const std::exception&) {}
    }
    return Git::baseRef(in);
}

DiffSummary summary(const std::filesystem::path& in, const std::optional<std::string>& base) {
    DiffSummary result;
    result.base = baseRef(base, in);
    // The merge base is a commit id or HEAD, and the base a checked name, so neither reads as an option.
    result.files = parseNumstat(Git::run({"diff", "--numstat", "-z", mergeBase(result.base, in)}, in));
    // Untracked files have no line counts and are marked by the final true.
    auto untracked = Git::run({"ls-files", "--others", "--exclude-standard", "-z"}, in);
    for (auto path : Text::allPieces(untracked, '\0'))
        if (!path.empty()) result.files.push_back({std::string(path), std::nullopt, std::nullopt, true});
    // A stable sort keeps git's order among equal paths.
    std::stable_sort(result.files.begin(), result.files.end(),
                     [](const auto& a, const auto& b) { return a.path < b.path; });
    return result;
}

std::string patch(const std::string& path, const std::filesystem::path& in, const std::optional<std::string>& base) {
    auto resolved = baseRef(base, in);
    // The path names one file: "*", "?", "[" and a leading ":" in it are the file's own characters,
    // never a pattern that picks other files.
    return Git::run({"diff", mergeBase(resolved, in), "--", path}, in, {{"GIT_LITERAL_PATHSPECS", "1"}});
}

std::vector<DiffSummary::File> parseNumstat(std::string_view text) {
    std::vector<DiffSummary::File> files;
    auto tokens = Text::allPieces(text, '\0');
    for (size_t cursor = 0; cursor < tokens.size();) {
        auto token = tokens[cursor++];
        auto firstTab = token.find('\t');
        // Tokens without two tabs are skipped, such as the empty piece after the final NUL.
        if (firstTab == std::string_view::npos) continue;
        auto secondTab = token.find('\t', firstTab + 1);
        if (secondTab == std::string_view::npos) continue;
        auto addedField = token.substr(0, firstTab);
        auto removedField = token.substr(firstTab + 1, secondTab - firstTab - 1);
        std::string path(token.substr(secondTab + 1));
        // For a rename or copy the tab field is empty, and the old and new paths follow as
        // separate NUL-terminated tokens.
        if (path.empty()) {
            // A rename or copy: the old and the new path follow as tokens of their own.
            if (tokens.size() - cursor == 1) {
                // With only one token left, it is consumed and the entry is dropped because its
                // path stays empty.
                ++cursor;
            } else if (tokens.size() - cursor >= 2) {
                // The new path is kept; the old one at `cursor` is skipped.
                path = std::string(tokens[cursor + 1]);
                cursor += 2;
            }
        }
        if (path.empty()) continue;
        files.push_back({std::move(path), Text::wholeNumber(addedField), Text::wholeNumber(removedField), false});
    }
    return files;
}

}
