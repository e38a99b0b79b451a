#pragma once
// Editable documents of the code editor page: which document is open (and its compact token, the
// "doc" of the editor messages), the unsaved text with the disk content it started from, so a
// save can refuse to overwrite a file that changed under it, the line ending to settle on when a
// text mixes kinds, why a file cannot be edited here, and where a save writes.
// All pure, apart from the file-system look-ups of `CodeEditLock::of` and `CodeWriteTarget::repoPath`.
#include "Platform/EnumWords.h"
#include "QuillmarshCore/Code/CodeChanges.h"
#include "QuillmarshCore/Code/CodeFileWrite.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// One open document.
struct CodeEditDoc {
    enum class Mode { edit, compare };

    std::string workspace;  // the workspace's UUID text, upper case
    Mode mode = Mode::edit;
    std::string base;  // the base it is shown against
    std::string path;

    // "<WORKSPACE UUID>|<e or c>|<base>|<path>". A "|" in the path survives reading; one in the base does not.
    std::string token() const;
    // Nothing for a text that is not a token: four pieces split at the first three "|", a UUID of
    // either letter case, "e" or "c", and a base and path that are not empty.
    static std::optional<CodeEditDoc> fromToken(std::string_view token);

    bool operator==(const CodeEditDoc&) const = default;
};

template <>
struct EnumWords<CodeEditDoc::Mode> {
    static constexpr std::pair<CodeEditDoc::Mode, std::string_view> cases[] = {
        {CodeEditDoc::Mode::edit, "e"},
        {CodeEditDoc::Mode::compare, "c"},
    };
};

// Where a save writes: a path relative to the repository's top folder.
struct CodeWriteTarget {
    std::filesystem::path root;
    std::string path;

    // `path`, relative to `folder`, made relative to `root`; both folders are resolved to real paths
    // first. Nothing when either cannot be resolved or `folder` is not `root` or inside it.
    static std::optional<std::string> repoPath(const std::string& path, const std::filesystem::path& folder,
                                               const std::filesystem::path& root);
    // A tracked change's path is relative to the top folder already; an untracked change's path, or
    // `path` without a change, is relative to the shown folder `directory`.
    static std::optional<CodeWriteTarget> of(const std::string& path, const std::optional<CodeChange>& change,
                                             const std::filesystem::path& directory,
                                             const std::filesystem::path& root);

    bool operator==(const CodeWriteTarget&) const = default;
};

// The editor's unsaved text of one file, with the disk content it started from.
struct CodeEditBuffer {
    std::optional<std::string> base;      // content hash of the disk file it was based on; none for a new file
    std::optional<std::string> baseText;  // that disk text, when known
    std::string text;                     // the editor's current text
    std::optional<CodeWriteTarget> target;

    CodeEditBuffer() = default;
    CodeEditBuffer(std::optional<std::string> base, std::optional<std::string> baseText, std::string text,
                   std::optional<CodeWriteTarget> target = std::nullopt)
        : base(std::move(base)), baseText(std::move(baseText)), text(std::move(text)), target(std::move(target)) {}

    // Unsaved when the disk text is unknown or differs from the editor's.
    bool isUnsaved() const { return !baseText || *baseText != text; }
    // The disk must still hold the base, or no file at all for a buffer without one.
    CodeFileWrite::Expectation expectation() const;
    // After `written` was saved with the disk hash `hash`: nothing when that was the whole current
    // text, else the buffer re-based on what was written (the person typed on meanwhile).
    std::optional<CodeEditBuffer> saved(const std::string& written, const std::string& hash) const;
    // Re-based on a fresh reading of the disk; a deleted file leaves no base and an empty base text.
    CodeEditBuffer comparing(const CodeDiskState& disk) const;

    bool operator==(const CodeEditBuffer&) const = default;
};

namespace CodeLineEndings {

enum class Ending { lf, crlf };

// The ending to settle on when `text` mixes line feeds, lone carriage returns and CRLF pairs:
// CRLF when carriage returns (lone or paired) are more than half of all endings, else LF. Nothing
// for a text with one kind or none.
std::optional<Ending> mixed(std::string_view text);

}

template <>
struct EnumWords<CodeLineEndings::Ending> {
    static constexpr std::pair<CodeLineEndings::Ending, std::string_view> cases[] = {
        {CodeLineEndings::Ending::lf, "LF"},
        {CodeLineEndings::Ending::crlf, "CRLF"},
    };
};

// Why a file cannot be edited here.
struct CodeEditLock {
    struct SymbolicLink {
        std::string target;  // as stored in the link; empty when it cannot be read
        bool operator==(const SymbolicLink&) const = default;
    };
    struct ReadOnly {
        bool operator==(const ReadOnly&) const = default;
    };
    std::variant<SymbolicLink, ReadOnly> value;

    static CodeEditLock symbolicLink(std::string target) { return {SymbolicLink{std::move(target)}}; }
    static CodeEditLock readOnly() { return {ReadOnly{}}; }

    // The lock of the file at `file`, not following a final link; nothing when it may be edited or
    // cannot be examined (the save then reports what is wrong).
    static std::optional<CodeEditLock> of(const std::filesystem::path& file);
    // The sentence shown to the person.
    std::string reason() const;

    bool operator==(const CodeEditLock&) const = default;
};
