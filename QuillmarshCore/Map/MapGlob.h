#pragma once
// The path patterns of a map (a node's `paths`, the manifest's `ignore`): checking, compiling once
// and matching against repository-relative paths.
//
// Segments are separated by "/"; inside one, "*" matches any run of that segment (the empty run
// too) and nothing else is special ("?", "[", "\" are plain). A segment that is exactly "**" matches
// zero or more whole segments; a trailing "/" names a folder and matches only what lies beneath it.
// Matching is case-sensitive over UTF-16 code units, with no normalisation. A pattern with "**" is
// matched by a memoised search over (part, segment) states, so its time never grows exponentially.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace MapGlob {

using Units = std::u16string;

// A text as the UTF-16 code units it is compared by; an ill-formed sequence is one U+FFFD.
Units unitsOf(std::string_view text);

struct Compiled {
    struct Any {  // "**": zero or more whole segments
        bool operator==(const Any&) const = default;
    };
    struct Some {  // the folder mark of a trailing "/": one or more whole segments, always last
        bool operator==(const Some&) const = default;
    };
    using Part = std::variant<Units, Any, Some>;  // a segment (may hold "*"), any or some

    struct Path {
        explicit Path(std::string_view path);
        std::vector<Units> segments;  // never empty: the empty path is one empty segment
    };

    explicit Compiled(std::string_view pattern);

    std::vector<Part> parts;
    bool fixed = true;          // only segments: no "**" and no trailing "/"
    std::vector<bool> literal;  // per part: a segment without "*"

    bool matches(const Path& path) const;
    bool matches(std::string_view path) const { return matches(Path(path)); }
    // The leading parts that are segments without "*" (none when the first holds one or is
    // "**"): a path can only match when it begins with these segments, so callers may file
    // patterns under them.
    std::vector<Units> literalLead() const;

    bool operator==(const Compiled&) const = default;
};

// The first fault of a pattern as a sentence, or nothing when it is acceptable.
std::optional<std::string> problem(std::string_view pattern);

bool matches(std::string_view pattern, std::string_view path);

// One segment that may hold "*" against one path segment.
bool matchSegment(const Units& pattern, const Units& text);

}
