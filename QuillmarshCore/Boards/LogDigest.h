#pragma once
// A short summary of a log's text for its card and detail: a lead sentence, the problem when it
// adds something, up to six key points from the log's own Markdown (acceptance criteria, else
// goals, else its outline), what it leaves out of scope, and a line of facts.
#include "QuillmarshCore/Markdown/MarkdownBlocks.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct LogDigest {
    enum class Kind { acceptance, goals, outline };

    struct Point {
        std::string text;
        std::optional<std::string> anchor;
        std::string id() const { return anchor.value_or("") + text; }
        bool operator==(const Point&) const = default;
    };

    static constexpr std::size_t pointLimit = 6;

    std::optional<std::string> lead;
    std::optional<std::string> problem;  // only beside a summary it differs from
    std::optional<Kind> kind;            // absent when there are no points
    std::vector<Point> points;
    std::size_t more = 0;  // further points of the same source not taken
    std::optional<std::string> moreAnchor;
    std::vector<Point> outOfScope;
    std::vector<std::string> facts;  // sections, tables, code blocks, reading time

    // "Done when", "Goals" or "In this log"; none without points.
    std::optional<std::string> title() const;

    // `blocks` is `description` parsed by the caller. Never fails.
    static LogDigest make(const std::string& problem, const std::string& description,
                          const std::vector<MarkdownBlock>& blocks, const std::optional<std::string>& summary);
    // More than one outline entry, or else at least 150 words.
    static bool isLong(const std::string& text, const std::vector<MarkdownBlock>& blocks);

    bool operator==(const LogDigest&) const = default;
};
