#pragma once
// Markdown text (a log's description, a brief) read into a tree of blocks for drawing: a practical
// subset of Markdown with fenced code, pipe tables, task items and quote kinds ("> [!note]"), plus
// two HTML conventions: `details` with its `summary` becomes a collapsible block, and any other
// block-like tag pair a labelled section. Indentation alone never makes code. Inline text is cleaned
// (`MarkdownInline::clean`), so inline HTML arrives as Markdown; code stays raw. Never fails:
// malformed or unclosed constructs fall back to plainer readings.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct MarkdownTable {
    enum class Alignment { leading, center, trailing };
    // The header, the alignments and every row have the same number of cells, each cleaned inline Markdown.
    std::vector<std::string> header;
    std::vector<Alignment> alignments;
    std::vector<std::vector<std::string>> rows;
    bool operator==(const MarkdownTable&) const = default;
};

struct MarkdownBlock;

struct MarkdownListItem {
    struct Marker {
        enum class Kind { number, task, bullet };
        Kind kind = Kind::bullet;
        std::string digits;  // `number`: as written, «07» stays «07»
        bool done = false;   // `task`
        bool operator==(const Marker&) const = default;
    };
    Marker marker;
    std::vector<MarkdownBlock> blocks;  // the item's body, parsed like a document
    std::string anchor;                 // "item-" and the item's number within the parse

    // The text of the first paragraph among `blocks`; empty when there is none.
    std::string text() const;
    bool operator==(const MarkdownListItem&) const;
};

struct MarkdownBlock {
    struct Heading {
        int level = 1;
        std::string text;
        std::string anchor;
        bool operator==(const Heading&) const = default;
    };
    struct Paragraph {
        std::string text;  // never empty
        bool operator==(const Paragraph&) const = default;
    };
    struct List {
        std::vector<MarkdownListItem> items;
        bool operator==(const List&) const = default;
    };
    struct Code {
        std::optional<std::string> language;
        std::string text;  // raw, lines joined with line feeds, none after the last
        bool operator==(const Code&) const = default;
    };
    struct Quote {
        std::optional<std::string> kind;  // from a first line "[!kind]", capitalized
        std::vector<MarkdownBlock> blocks;
        bool operator==(const Quote&) const = default;
    };
    struct Details {
        std::string summary;
        bool open = false;
        std::vector<MarkdownBlock> blocks;
        bool operator==(const Details&) const = default;
    };
    struct Section {
        std::string label;
        std::string anchor;
        std::vector<MarkdownBlock> blocks;
        bool operator==(const Section&) const = default;
    };
    struct Rule {
        bool operator==(const Rule&) const = default;
    };

    std::variant<Heading, Paragraph, List, Code, Quote, MarkdownTable, Details, Section, Rule> value;
    bool operator==(const MarkdownBlock&) const = default;
};

namespace MarkdownBlocks {

// How single line breaks inside a paragraph read: `soft` joins the lines with a space (a line
// ending in two spaces or a backslash still breaks), `hard` keeps every one as a line feed.
enum class Breaks { soft, hard };

struct Parsed {
    std::vector<MarkdownBlock> blocks;
    bool truncated = false;  // more top-level blocks existed than the limit let through
    bool operator==(const Parsed&) const = default;
};

// One line of the heading outline.
struct Entry {
    int level = 0;
    std::string text;
    std::string anchor;
    const std::string& id() const { return anchor; }
    bool operator==(const Entry&) const = default;
};

// How many quotes, list items and HTML blocks may hold one another; markers deeper than that read as
// text, so that the parse (and whatever walks its tree) needs a stack of bounded depth.
inline constexpr std::size_t deepestNesting = 100;

// The whole parse; `limit` counts top-level blocks (nested blocks are never cut).
Parsed parse(std::string_view text, std::size_t limit, Breaks breaks = Breaks::soft);

// Headings with their plain text, and each section (level 2) followed by its own outline with
// levels below 3 raised to 3. Quotes, details and lists add nothing.
std::vector<Entry> outline(const std::vector<MarkdownBlock>& blocks);

// `text` without HTML comments: an unclosed "<!--" drops the rest of the text; comments inside
// fenced code stay.
std::string withoutComments(std::string_view text);

}
