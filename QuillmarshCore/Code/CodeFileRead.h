#pragma once
// Reading what the Code tab's viewer shows: a whole file, or both sides of a change (the merge
// base's side from git's object store, the working tree's from the disk), under three guards: a
// size limit (a larger side is reported by its size and never loaded), a binary test (a NUL byte
// near the start, or bytes that are not UTF-8) and a containment test (no path reaches outside
// the repository). Blocks the caller while git or the disk is read.
//
// The working tree's side is opened without following a final link and without blocking, and its
// type and size come from what was opened: a file swapped for a link after the containment test
// cannot lead the read outside the repository, and a pipe, socket or device is `binary` at once.
#include "QuillmarshCore/Code/CodeChanges.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

// What the viewer shows.
struct CodeFileContent {
    struct Diff {
        std::string before, after;
        bool operator==(const Diff&) const = default;
    };
    struct Added {
        std::string after;
        bool operator==(const Added&) const = default;
    };
    struct Deleted {
        std::string before;
        bool operator==(const Deleted&) const = default;
    };
    struct TooLarge {
        std::int64_t bytes = 0;  // the larger size found
        bool operator==(const TooLarge&) const = default;
    };
    struct Whole {
        std::string text;
        bool operator==(const Whole&) const = default;
    };
    struct Binary {
        bool operator==(const Binary&) const = default;
    };
    std::variant<Diff, Added, Deleted, TooLarge, Whole, Binary> value;

    static CodeFileContent diff(std::string before, std::string after) {
        return {Diff{std::move(before), std::move(after)}};
    }
    static CodeFileContent added(std::string after) { return {Added{std::move(after)}}; }
    static CodeFileContent deleted(std::string before) { return {Deleted{std::move(before)}}; }
    static CodeFileContent tooLarge(std::int64_t bytes) { return {TooLarge{bytes}}; }
    static CodeFileContent whole(std::string text) { return {Whole{std::move(text)}}; }
    static CodeFileContent binary() { return {Binary{}}; }

    // Both texts of a diff; an added or deleted file's missing side is empty. Nothing otherwise.
    std::optional<std::pair<std::string, std::string>> texts() const;

    bool operator==(const CodeFileContent&) const = default;
};

namespace CodeFileRead {

// One side of a file.
struct Side {
    struct Text {
        std::string text;
        bool operator==(const Text&) const = default;
    };
    struct TooLarge {
        std::int64_t bytes = 0;
        bool operator==(const TooLarge&) const = default;
    };
    struct Binary {
        bool operator==(const Binary&) const = default;
    };
    std::variant<Text, TooLarge, Binary> value;

    static Side text(std::string text) { return {Text{std::move(text)}}; }
    static Side tooLarge(std::int64_t bytes) { return {TooLarge{bytes}}; }
    static Side binary() { return {Binary{}}; }

    bool operator==(const Side&) const = default;
};

// A path outside the repository, a file gone from the working tree, or one that cannot be read.
class Failure : public std::runtime_error {
public:
    explicit Failure(std::string message) : std::runtime_error(message), message(std::move(message)) {}
    std::string message;
    bool operator==(const Failure& other) const { return message == other.message; }
};

// Both sides of `change` of `list`: the merge base's side at the old path of a rename, the
// working tree's under the list's root (under `directory`, the opened folder, when untracked).
// Throws `Failure` and git's failures unchanged.
CodeFileContent read(const CodeChange& change, const CodeChangeList& list, const std::filesystem::path& directory,
                     std::int64_t limit);

// The working-tree file `path`, relative to `directory`, without a diff. Throws `Failure`.
CodeFileContent readWhole(const std::string& path, const std::filesystem::path& directory,
                          const std::filesystem::path& root, std::int64_t limit);

// A NUL byte among the first 8000 bytes.
bool looksBinary(std::string_view bytes);

// The side of `path` at commit `at`, from git's object store in `root`. A size over `limit` is
// told without reading the object.
Side readBefore(const std::string& path, const std::string& at, const std::filesystem::path& root,
                std::int64_t limit);
// The side of `path` in the folder `under`: a link's side is its target text.
Side readAfter(const std::string& path, const std::filesystem::path& under, const std::filesystem::path& root,
               std::int64_t limit);
// Relative form: a non-empty path, not starting with "/", no ".." component, no NUL. Absolute
// form: the path, its parent's links resolved and its last component appended as it is, lies
// strictly under the resolved root.
bool isInside(const std::string& path, const std::filesystem::path& root, bool absolute);

}

namespace CodeLanguage {
// The code editor's language id of a path, from its file name; "plaintext" when none fits.
std::string id(std::string_view path);
}
