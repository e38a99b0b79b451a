#pragma once
// One HTML tag as it stands in Markdown text, read leniently: a name of ASCII letters, digits and
// "_-.:", an attribute text up to the first ">" on the same line, and a kind that says how the
// Markdown reader treats it (inline tags become Markdown, transparent ones are dropped, `details`
// collapses and any other pair becomes a labelled section).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct MarkdownTag {
    enum class Kind { inlineTag, transparent, details, block };

    std::string name;        // lower case
    std::string attributes;  // between the name and ">", trimmed, without a self-closing "/"
    std::size_t length = 0;  // characters from "<" through ">"
    bool closing = false;    // written "</name"
    Kind kind = Kind::block;
    bool selfClosing = false;  // written with "/" before ">"
    std::size_t bytes = 0;     // UTF-8 bytes from "<" through ">"

    bool operator==(const MarkdownTag&) const = default;

    // The tag at the start of `text` (which starts with "<"); nothing when no tag stands there.
    static std::optional<MarkdownTag> parse(std::string_view text);

    struct Found {
        std::size_t offset = 0;  // bytes, the tag's "<"
        std::size_t bytes = 0;   // through its ">"
        bool closing = false;
        bool operator==(const Found&) const = default;
    };
    // The first tag named `name` (lower case) in `text`.
    static std::optional<Found> next(std::string_view name, std::string_view text);

    // Whether a tag at the start of `text` (which starts with "<") may be named `name` (lower case):
    // false settles that no tag there has that name, without reading the rest of it.
    static bool mayBeNamed(std::string_view text, std::string_view name);

    // The name in words with its first character upper case, and " · " with the first of the
    // attributes name, title, path, file or id that has a value: «File name · T».
    std::string label() const;

    // The value of the attribute `name` (matched ignoring case), when it has a non-empty one.
    std::optional<std::string> attribute(std::string_view name) const;
};
