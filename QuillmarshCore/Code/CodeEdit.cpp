/*
 * Turns an open document into its "|"-joined token and back, maps a shown path to one relative to
 * the repository's top folder, re-bases an edit buffer after a save or a fresh disk reading, picks
 * one line ending for mixed text, and finds why a file cannot be edited. Only `repoPath` and
 * `CodeEditLock::of` consult the file system; the rest work on values alone.
 */
#include "QuillmarshCore/Code/CodeEdit.h"

#include "Platform/Uuid.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>

namespace fs = std::filesystem;

std::string CodeEditDoc::token() const {
    std::string id = workspace;
    // Upper-casing makes tokens for one workspace equal whatever case its UUID was stored in;
    // `fromToken` upper-cases too, so a token read back and written again comes out unchanged.
    std::ranges::transform(id, id.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return id + "|" + std::string(rawValue(mode)) + "|" + base + "|" + path;
}

std::optional<CodeEditDoc> CodeEditDoc::fromToken(std::string_view token) {
    // At most three splits, so the fourth piece keeps every "|" of the path.
    std::array<std::string_view, 4> pieces;
    std::size_t count = 0;
    std::string_view rest = token;
    while (count < 3) {
        auto bar = rest.find('|');
        if (bar == std::string_view::npos) break;
        pieces[count++] = rest.substr(0, bar);
        rest.remove_prefix(bar + 1);
    }
    // Fewer than three bars means a piece is missing: "ID|e|main" yields two pieces and a
    // remainder, so it is rejected.
    if (count != 3) return std::nullopt;
    pieces[3] = rest;

    auto id = Uuid::lowercased(pieces[0]);
    auto mode = fromRawValue<Mode>(pieces[1]);
    if (!id || !mode || pieces[2].empty() || pieces[3].empty()) return std::nullopt;
    std::ranges::transform(*id, id->begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return CodeEditDoc{std::move(*id), *mode, std::string(pieces[2]), std::string(pieces[3])};
}

std::optional<std::string> CodeWriteTarget::repoPath(const std::string& path, const fs::path& folder,
                                                     const fs::path& root) {
    std::error_code error;
    // Both folders are resolved so links and ".." segments cannot hide where the folder really is.
    // Folder "/repo/src" under root "/repo" gives prefix "src", turning path "a.c" into "src/a.c".
    auto realFolder = fs::canonical(folder, error);
    if (error) return std::nullopt;
    auto realRoot = fs::canonical(root, error);
    if (error) return std::nullopt;

    std::string folderText = realFolder.string();
    std::string rootText = realRoot.string();
    std::string prefix;
    if (folderText != rootText) {
        // The trailing slash keeps a sibling such as "/repo2" from passing as inside "/repo".
        if (!rootText.ends_with('/')) rootText += '/';
        if (!folderText.starts_with(rootText)) return std::nullopt;
        prefix = folderText.substr(rootText.size());
    }
    return prefix.empty() ? path : prefix + "/" + path;
}

std::optional<CodeWriteTarget> CodeWriteTarget::of(const std::string& path, const std::optional<CodeChange>& change,
                                                   const fs::path& directory, const fs::path& root) {
    if (change && !change->untracked) return CodeWriteTarget{root, change->path};
    auto relative = repoPath(change ? change->path : path, directory, root);
    if (!relative) return std::nullopt;
    return CodeWriteTarget{root, std::move(*relative)};
}

CodeFileWrite::Expectation CodeEditBuffer::expectation() const {
    return base ? CodeFileWrite::Expectation::unchanged(*base) : CodeFileWrite::Expectation::absent();
}

std::optional<CodeEditBuffer> CodeEditBuffer::saved(const std::string& written, const std::string& hash) const {
    // When the written text is the whole current text nothing stays unsaved; otherwise the written
    // text and its hash become the base, and what was typed meanwhile stays unsaved against it.
    if (written == text) return std::nullopt;
    return CodeEditBuffer{hash, written, text, target};
}

CodeEditBuffer CodeEditBuffer::comparing(const CodeDiskState& disk) const {
    // With no hash left, the next save expects no file at all and refuses if one has reappeared.
    if (disk.isDeleted()) return CodeEditBuffer{std::nullopt, std::string(), text, target};
    return CodeEditBuffer{disk.hash(), disk.text(), text, target};
}

std::optional<CodeLineEndings::Ending> CodeLineEndings::mixed(std::string_view text) {
    std::size_t lf = 0, cr = 0, crlf = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++lf;
        } else if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                // A pair counts once; skipping its '\n' keeps it from also counting as a lone line
                // feed.
                ++crlf;
                ++i;
            } else {
                ++cr;
            }
        }
    }
    // Two or more kinds must occur. For "a\r\nb\r\nc\n": crlf 2, lf 1, and 2 > 3/2 gives CRLF;
    // with two of each, 2 > 2 fails, so a tie goes to LF.
    if ((lf > 0) + (cr > 0) + (crlf > 0) < 2) return std::nullopt;
    return cr + crlf > (lf + cr + crlf) / 2 ? Ending::crlf : Ending::lf;
}

std::optional<CodeEditLock> CodeEditLock::of(const fs::path& file) {
    struct stat status {};
    // `lstat` reports a final link as a link instead of judging its target; a failed look-up
    // leaves the save to report the problem.
    if (::lstat(file.c_str(), &status) != 0) return std::nullopt;
    if (S_ISLNK(status.st_mode)) {
        std::error_code error;
        auto target = fs::read_symlink(file, error);
        // An unreadable link still locks the file, with an empty target.
        return symbolicLink(error ? std::string() : target.string());
    }
    // The effective ids decide what this process may write.
    if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0) return std::nullopt;
    return readOnly();
}

std::string CodeEditLock::reason() const {
    if (const auto* link = std::get_if<SymbolicLink>(&value))
        return "A symbolic link to " + link->target + ". Open that file to edit it.";
    return "Read-only on disk (no write permission), so it can't be saved from here.";
}
