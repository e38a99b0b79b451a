/*
 * Reads what the viewer shows for one file or one change. read works out which sides exist from
 * the change's status and takes the old side from git's object store (readBefore) and the new side
 * from disk (readAfter). It then folds the two Sides into one CodeFileContent: any too-large side
 * wins with the larger size, then any binary side, then the text. Both readers check the path with
 * isInside before reading anything, and decoded applies the shared binary test.
 */
#include "QuillmarshCore/Code/CodeFileRead.h"

#include "Platform/Descriptors.h"
#include "Platform/Files.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Git/Git.h"
#include "QuillmarshCore/Git/Paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

std::optional<std::pair<std::string, std::string>> CodeFileContent::texts() const {
    // Whole, TooLarge and Binary give nothing.
    if (auto* d = std::get_if<Diff>(&value)) return std::pair{d->before, d->after};
    if (auto* a = std::get_if<Added>(&value)) return std::pair{std::string(), a->after};
    if (auto* d = std::get_if<Deleted>(&value)) return std::pair{d->before, std::string()};
    return std::nullopt;
}

namespace CodeFileRead {
namespace {

constexpr double blobTimeout = 60;

// These build Failures with fixed messages; callers throw them.
Failure outside(const std::string& path) { return Failure(path + " is outside the repository."); }
Failure gone(const std::string& path) { return Failure(path + " isn't in the working tree any more."); }

Side decoded(std::string bytes) {
    // A NUL byte early on or invalid UTF-8 makes the side binary; otherwise the bytes are kept as
    // they are.
    if (looksBinary(bytes) || !Text::isValidUtf8(bytes)) return Side::binary();
    return Side::text(std::move(bytes));
}

std::string linkTarget(const std::filesystem::path& file) {
    std::error_code error;
    auto target = std::filesystem::read_symlink(file, error);
    // A link that cannot be read shows as empty text rather than throwing.
    return error ? std::string() : target.string();
}

}

CodeFileContent read(const CodeChange& change, const CodeChangeList& list, const std::filesystem::path& directory,
                     std::int64_t limit) {
    // A change that is already marked binary is never read.
    if (change.binary) return CodeFileContent::binary();
    // Untracked paths are relative to the opened folder and tracked ones to the top folder, so the
    // after side is looked up under the matching folder.
    const auto& afterFolder = change.untracked ? directory : list.root;
    std::optional<Side> before, after;
    if (change.status != CodeChange::Status::added)
        before = readBefore(change.oldPath.value_or(change.path), list.mergeBase, list.root, limit);
    if (change.status != CodeChange::Status::deleted) after = readAfter(change.path, afterFolder, list.root, limit);

    std::optional<std::int64_t> largest;
    bool binary = false;
    for (const auto* side : {&before, &after}) {
        if (!*side) continue;
        // Example: a before side over the limit at 3 MB and a binary after side give tooLarge 3
        // MB, because size is checked before binary.
        if (auto* big = std::get_if<Side::TooLarge>(&(*side)->value)) largest = std::max(largest.value_or(0), big->bytes);
        if (std::holds_alternative<Side::Binary>((*side)->value)) binary = true;
    }
    if (largest) return CodeFileContent::tooLarge(*largest);
    if (binary) return CodeFileContent::binary();
    // Reached only when every present side is Text, so std::get does not throw here.
    auto text = [](const std::optional<Side>& side) { return std::get<Side::Text>(side->value).text; };
    if (before && after) return CodeFileContent::diff(text(before), text(after));
    if (before) return CodeFileContent::deleted(text(before));
    if (after) return CodeFileContent::added(text(after));
    return CodeFileContent::binary();  // a change neither added nor deleted always has both sides
}

CodeFileContent readWhole(const std::string& path, const std::filesystem::path& directory,
                          const std::filesystem::path& root, std::int64_t limit) {
    // readAfter then checks the joined path again in absolute form.
    if (!isInside(path, root, false)) throw outside(path);
    auto side = readAfter(path, directory, root, limit);
    if (auto* text = std::get_if<Side::Text>(&side.value)) return CodeFileContent::whole(std::move(text->text));
    if (auto* big = std::get_if<Side::TooLarge>(&side.value)) return CodeFileContent::tooLarge(big->bytes);
    return CodeFileContent::binary();
}

bool looksBinary(std::string_view bytes) {
    // Only the first 8000 bytes are scanned. NUL is valid UTF-8, so a later NUL leaves the file as
    // text.
    return bytes.substr(0, std::min<std::size_t>(bytes.size(), 8000)).find('\0') != std::string_view::npos;
}

Side readBefore(const std::string& path, const std::string& at, const std::filesystem::path& root,
                std::int64_t limit) {
    if (!isInside(path, root, false)) throw outside(path);
    // Git's "<commit>:<path>" form names the blob at that commit.
    std::string object = at + ":" + path;
    // The size is asked for first so a large blob is never loaded. A size that cannot be parsed
    // counts as 0, and the blob is then fetched.
    auto size = Text::wholeNumber(Text::trimmed(Git::run({"cat-file", "-s", object}, root))).value_or(0);
    if (size > limit) return Side::tooLarge(size);
    return decoded(Git::runData({"cat-file", "blob", object}, root, std::nullopt, blobTimeout));
}

Side readAfter(const std::string& path, const std::filesystem::path& under, const std::filesystem::path& root,
               std::int64_t limit) {
    auto file = under / path;
    // The absolute check resolves links in the parent folders of the joined path.
    if (!isInside(file.string(), root, true)) throw outside(path);
    auto opened = Files::openRegular(file, Files::Links::refuse);
    if (!opened) {
        // errno is saved at once, before the calls below can change it, and it is used for the
        // unreadable case.
        int error = errno;
        switch (opened.error()) {
        case Files::ReadFailure::missing: throw gone(path);
        case Files::ReadFailure::unreadable: throw Failure(std::strerror(error));
        case Files::ReadFailure::folder:
        case Files::ReadFailure::notRegularFile:
        // These three fall through to the link test below.
        case Files::ReadFailure::tooLarge: break;
        }
        // A link shows its target, as git stores a link's blob; a pipe, socket, device or folder
        // has no text to show.
        if (Paths::kind(file) == Paths::Kind::symlink) return Side::text(linkTarget(file));
        return Side::binary();
    }
    auto size = static_cast<std::int64_t>(opened->size);
    if (size > limit) return Side::tooLarge(size);
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(size));
    // A 64 KiB buffer reused for each read.
    char buffer[1 << 16];
    while (true) {
        // One byte past the limit is asked for, so a file that grew while read is known to be too large.
        auto room = static_cast<std::size_t>(limit) - bytes.size();
        ssize_t count = Descriptors::readSome(opened->file.get(), buffer, std::min(sizeof buffer, room + 1));
        if (count == 0) break;
        if (count < 0) throw Failure(std::strerror(errno));
        bytes.append(buffer, static_cast<std::size_t>(count));
        if (bytes.size() > static_cast<std::size_t>(limit)) {
            struct stat info {};
            ::fstat(opened->file.get(), &info);
            // Reports the larger of the stat size and the bytes read. info starts zeroed, so if
            // fstat fails the byte count is used.
            return Side::tooLarge(std::max<std::int64_t>(info.st_size, static_cast<std::int64_t>(bytes.size())));
        }
    }
    return decoded(std::move(bytes));
}

bool isInside(const std::string& path, const std::filesystem::path& root, bool absolute) {
    if (!absolute) {
        // Example: "a/b" and "a/./b" pass, while "", "/etc" and "a/../b" fail.
        if (path.empty() || path.starts_with('/')) return false;
        return std::ranges::none_of(Text::allPieces(path, '/'), [](std::string_view component) {
            return component == ".." || component.find('\0') != std::string_view::npos;
        });
    }
    auto base = Paths::canonical(root).string();
    // The trailing slash stops "/repo-other/x" from matching "/repo", and makes the root itself
    // fail.
    if (!base.ends_with('/')) base += '/';
    std::filesystem::path standard(Paths::standardized(path));
    // Only the parent is resolved, so a final link inside the root passes here; readAfter then
    // refuses to follow it and shows its target text instead.
    auto candidate = (Paths::canonical(standard.parent_path()) / standard.filename()).string();
    return candidate.starts_with(base);
}

}
