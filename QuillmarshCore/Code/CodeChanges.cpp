/*
 * Builds a branch's change list from git and answers questions about it. `read` checks for a
 * repository and a branch, then takes the diff summary against the base and finds the merge base.
 * It joins each path's line counts with its name-status record, and counts untracked files' lines
 * from disk. `CodeChangeList` sorts the files into review order once, in its constructor, and
 * `sections` and `firstToReview` rely on that order. `isStale` compares a later summary with the
 * list to tell whether it should be read again.
 */
#include "QuillmarshCore/Code/CodeChanges.h"

#include "Platform/Files.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Code/CodeFileRead.h"
#include "QuillmarshCore/Git/Git.h"
#include "QuillmarshCore/Git/GitDiff.h"

#include <algorithm>
#include <set>

std::string CodeChange::name() const {
    // For "src/app/main.cpp" the name is "main.cpp" and the folder is "src/app"; a path with no
    // slash is its own name with an empty folder.
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string CodeChange::folder() const {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string_view CodeChange::title(Status status) {
    switch (status) {
    case Status::modified: return "Modified";
    case Status::added: return "Added";
    case Status::deleted: return "Deleted";
    case Status::renamed: return "Renamed";
    }
    return "Modified";
}

CodeChangeList::CodeChangeList(std::string branch, std::string base, std::string mergeBase,
                               std::filesystem::path root, std::vector<CodeChange> files)
    : branch(std::move(branch)),
      base(std::move(base)),
      mergeBase(std::move(mergeBase)),
      root(std::move(root)),
      files(CodeReviewOrder::sorted(std::move(files))) {}

std::vector<CodeChangeList::Section> CodeChangeList::sections() const {
    std::vector<Section> sections;
    // Walking the groups in their declared order and filtering the files for each group keeps both
    // group order and list order within a group; a group with no files gets no section.
    for (auto group : CodeReviewGroups::allCases) {
        Section section{group, {}};
        for (const auto& file : files)
            if (file.group() == group) section.files.push_back(file);
        if (!section.files.empty()) sections.push_back(std::move(section));
    }
    return sections;
}

std::int64_t CodeChangeList::added() const {
    std::int64_t total = 0;
    for (const auto& file : files) total += file.added.value_or(0);
    return total;
}

std::int64_t CodeChangeList::removed() const {
    std::int64_t total = 0;
    for (const auto& file : files) total += file.removed.value_or(0);
    return total;
}

std::optional<CodeChange> CodeChangeList::file(std::string_view path) const {
    auto found = std::ranges::find_if(files, [&](const CodeChange& file) { return file.path == path; });
    if (found == files.end()) return std::nullopt;
    return *found;
}

std::optional<CodeChange> CodeChangeList::firstToReview() const {
    auto found =
        std::ranges::find_if(files, [](const CodeChange& file) { return file.group() != CodeReviewGroup::generated; });
    if (found != files.end()) return *found;
    // Reached when every file is generated or there are none.
    if (files.empty()) return std::nullopt;
    return files.front();
}

bool CodeChangeList::isStale(const std::optional<DiffSummary>& summary) const {
    // A summary of another base describes a different diff, so it cannot show this list out of
    // date.
    if (!summary || summary->base != base) return false;
    std::set<std::string> shown, listed, oldPaths;
    for (const auto& file : summary->files) shown.insert(file.path);
    for (const auto& file : files) {
        listed.insert(file.path);
        if (file.oldPath) oldPaths.insert(*file.oldPath);
    }
    // The summary is taken without rename detection, so a renamed file shows there under its old
    // path too.
    for (const auto& old : oldPaths) shown.erase(old);
    if (shown != listed) return true;
    // Counts are compared only for tracked, non-renamed files present in both. This list's
    // untracked counts come from reading the disk, and a rename's counts here were taken with
    // rename detection while the summary's were not.
    for (const auto& file : summary->files) {
        if (file.untracked) continue;
        auto mine = std::ranges::find_if(files, [&](const CodeChange& change) { return change.path == file.path; });
        if (mine == files.end() || mine->untracked || mine->status == CodeChange::Status::renamed) continue;
        if (mine->added != file.added || mine->removed != file.removed) return true;
    }
    return false;
}

namespace CodeChanges {

namespace {

std::string outputValue(const std::string& output) { return Text::trimmed(output); }

// A plain record's status letter: "M", "T", "U" and any other letter read as modified.
CodeChange::Status statusLetter(std::string_view field) {
    // Only ever given a non-empty field, because `parseNameStatus` stops at the first empty one.
    switch (field.front()) {
    case 'A': return CodeChange::Status::added;
    case 'D': return CodeChange::Status::deleted;
    default: return CodeChange::Status::modified;
    }
}

CodeChange untrackedChange(const DiffSummary::File& file, const std::filesystem::path& folder) {
    // An unreadable, oversized or binary file gets no line count. `removed` is set to 0 only when
    // lines were counted, so such a file shows no counts at all.
    auto count = countLines(folder / file.path);
    CodeChange change;
    change.path = file.path;
    change.status = CodeChange::Status::added;
    change.added = count.lines;
    if (count.lines) change.removed = 0;
    change.binary = count.binary;
    change.untracked = true;
    return change;
}

}

Outcome read(const std::filesystem::path& folder, const std::optional<std::string>& base) {
    try {
        // Any failure here is taken as the folder not being inside a repository.
        Git::run({"rev-parse", "--is-inside-work-tree"}, folder);
    } catch (const std::exception&) { return Outcome::notRepository(); }

    std::string branch;
    try {
        // A detached HEAD has no symbolic name. Whether git then prints nothing or fails, the
        // branch stays empty and the result is noBranch.
        branch = outputValue(Git::run({"symbolic-ref", "--short", "-q", "HEAD"}, folder));
    } catch (const std::exception&) {}
    if (branch.empty()) return Outcome::noBranch();

    // Only line ends are taken off the top folder: a folder's name may end in a space.
    std::filesystem::path root = Text::trimmedNewlines(Git::run({"rev-parse", "--show-toplevel"}, folder));
    // The summary settles which base is used; its `base` is what the merge base and the list are
    // taken against.
    auto summary = GitDiff::summary(folder, base);

    std::string mergeBase;
    try {
        mergeBase = outputValue(Git::run({"merge-base", "HEAD", summary.base}, folder));
    } catch (const std::exception&) {}
    // With no common commit, or when git fails, the diff is taken against HEAD, so only
    // uncommitted changes are listed.
    if (mergeBase.empty()) mergeBase = "HEAD";

    // The merge base is a commit id or "HEAD", never read as an option.
    auto statuses = parseNameStatus(Git::run({"diff", "--name-status", "-z", "-M", mergeBase}, folder));

    std::set<std::string> renamedFrom;
    for (const auto& [path, entry] : statuses)
        if (entry.status == CodeChange::Status::renamed && entry.oldPath) renamedFrom.insert(*entry.oldPath);
    // A tracked path in the summary that is a rename's old path means the summary split that
    // rename into a delete and an add with separate counts.
    bool renameUnderOldPath = std::ranges::any_of(
        summary.files, [&](const DiffSummary::File& file) { return !file.untracked && renamedFrom.contains(file.path); });
    auto listed = summary.files;
    if (renameUnderOldPath) {
        // The summary's counts were taken without rename detection; take them again with it, so
        // a rename is one change with its own counts.
        listed = GitDiff::parseNumstat(Git::run({"diff", "--numstat", "-z", "-M", mergeBase}, folder));
        // The recount covers tracked files only, so the summary's untracked files are carried
        // over.
        for (const auto& file : summary.files)
            if (file.untracked) listed.push_back(file);
    }

    std::vector<CodeChange> changes;
    changes.reserve(listed.size());
    for (const auto& file : listed) {
        if (file.untracked) {
            changes.push_back(untrackedChange(file, folder));
            continue;
        }
        CodeChange change;
        change.path = file.path;
        if (auto found = statuses.find(file.path); found != statuses.end()) {
            change.status = found->second.status;
            change.oldPath = found->second.oldPath;
        }
        change.added = file.added;
        change.removed = file.removed;
        // Git gives no counts for a binary file, so both counts missing marks the change binary.
        change.binary = !file.added && !file.removed;
        changes.push_back(std::move(change));
    }
    return Outcome::changes(CodeChangeList(std::move(branch), summary.base, std::move(mergeBase), std::move(root),
                                           std::move(changes)));
}

std::map<std::string, NameStatus> parseNameStatus(std::string_view text) {
    std::map<std::string, NameStatus> records;
    auto fields = Text::allPieces(text, '\0');
    // A status field is followed by one path, or by two for a rename or copy. The empty piece
    // after the last NUL ends the loop. For "R100\0a.c\0b.c\0M\0d.c\0" the records are b.c renamed
    // from a.c and d.c modified.
    for (std::size_t at = 0; at < fields.size() && !fields[at].empty();) {
        auto status = fields[at];
        if (status.front() == 'R' || status.front() == 'C') {
            if (at + 2 >= fields.size()) break;
            auto oldPath = fields[at + 1], newPath = fields[at + 2];
            if (!newPath.empty()) {
                records[std::string(newPath)] = status.front() == 'R'
                                                    ? NameStatus{CodeChange::Status::renamed, std::string(oldPath)}
                                                    : NameStatus{CodeChange::Status::added, std::nullopt};
            }
            at += 3;
        } else {
            if (at + 1 >= fields.size()) break;
            auto path = fields[at + 1];
            if (!path.empty()) records[std::string(path)] = NameStatus{statusLetter(status), std::nullopt};
            at += 2;
        }
    }
    return records;
}

LineCount countLines(const std::filesystem::path& file) {
    // A pipe, a device or a link to one is no regular file, and a file past the limit is never
    // read, so an untracked stranger cannot hang the list or fill the memory.
    auto bytes = Files::read(file, static_cast<std::uint64_t>(sizeLimit));
    if (!bytes) return {};
    if (CodeFileRead::looksBinary(*bytes)) return {std::nullopt, true};
    // Checked before the last byte is looked at, so an empty file counts 0 lines.
    if (bytes->empty()) return {0, false};
    auto count = static_cast<std::int64_t>(std::ranges::count(*bytes, '\n'));
    // A last line without a final newline still counts: "a\nb" has one newline and two lines.
    if (bytes->back() != '\n') ++count;
    return {count, false};
}

}
