#pragma once
// "Work on this": the file (and the lines) a person picked in the Code tab, what the branch changed
// in it and the log the worktree serves, written as the brief of the agent that starts on it. The
// brief tells the agent to ask the person first; everything in it is context, none of it an order.
// Only `diff` runs git; the rest is pure. `code` and `longestRun` are the inline-code rule that
// other briefs naming paths and refs reuse.
#include "QuillmarshCore/Code/CodeEditorMessage.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

struct CodeWorkContext {
    struct Selection {
        enum class Version { current, base };
        int startLine = 1;
        int endLine = 1;
        Version version = Version::current;

        // The smaller line first.
        Selection(int startLine, int endLine, Version version);
        // Nothing for a bare caret; a selection that stops at column 1 of its last line leaves that
        // line out; the original side of a diff is the base's version.
        static std::optional<Selection> from(const CodeEditorEvent::Selection& selection);
        bool operator==(const Selection&) const = default;
    };

    struct Diff {
        struct Patch {
            std::string text;  // exactly as git printed it
            bool operator==(const Patch&) const = default;
        };
        struct Unreadable {
            std::string message;
            bool operator==(const Unreadable&) const = default;
        };
        struct Unchanged {
            bool operator==(const Unchanged&) const = default;
        };
        struct Untracked {
            bool operator==(const Untracked&) const = default;
        };
        std::variant<Patch, Unreadable, Unchanged, Untracked> value;
        bool operator==(const Diff&) const = default;

        static Diff patch(std::string text) { return {Patch{std::move(text)}}; }
        static Diff unreadable(std::string message) { return {Unreadable{std::move(message)}}; }
        static Diff unchanged() { return {Unchanged{}}; }
        static Diff untracked() { return {Untracked{}}; }
    };

    // The most characters of a patch the brief carries.
    static constexpr std::size_t diffLimit = 100000;

    std::string path;  // as the Code tab shows it
    std::filesystem::path file;
    std::optional<Selection> selection;
    std::optional<std::string> base;
    Diff diff;
    std::optional<std::string> log;
    bool operator==(const CodeWorkContext&) const = default;

    // The brief, line by line.
    std::string markdown() const;
    // The last component of `path`, plain.
    std::string name() const;
    // "What would you like to do with <name>?"
    std::string opener() const;

    // What the branch changed in the file: git runs only for a tracked file; its failure is the
    // `unreadable` case.
    static Diff diffFor(const std::string& path, const std::filesystem::path& in, const std::optional<std::string>& base,
                        bool untracked);
    // The text as one Markdown inline code span that nothing inside can end early.
    static std::string code(std::string_view text);
    // The longest run of `character` (one user-perceived character) in `text`.
    static std::size_t longestRun(std::string_view character, std::string_view text);
    // Control characters, spaces and DEL made spaces, one per code point.
    static std::string plain(std::string_view text);
};
