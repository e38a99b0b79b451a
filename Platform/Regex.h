#pragma once
// Regular expressions in ICU syntax (std::regex has another syntax and no time limit). A pattern
// that comes from outside, such as a repository's file, is matched with a time limit so that a
// pattern with catastrophic backtracking cannot hang the caller: a match that runs out of time
// counts as no match.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Regex {

// ICU's time limit counts steps of its match engine, on the order of milliseconds each.
using TimeLimit = std::int32_t;
// The limit for a pattern that comes from a repository's file.
inline constexpr TimeLimit repositoryLimit = 200;

struct Options {
    bool caseInsensitive = false;  // full Unicode case folding
};

class Pattern {
public:
    // Nothing when `source` does not compile (as ICU syntax).
    static std::optional<Pattern> compile(std::string_view source, Options options = {});

    // Whether a match is found anywhere in `text`; false when `limit` runs out first.
    bool findsMatch(std::string_view text, std::optional<TimeLimit> limit = std::nullopt) const;

    // The groups (0 is the whole match; an unmatched group is empty) when the pattern matches all of `text`.
    std::optional<std::vector<std::string>> wholeMatch(std::string_view text) const;

    // The groups of every match in `text`, left to right.
    std::vector<std::vector<std::string>> allMatches(std::string_view text) const;

    // Where a match and its groups stand in the UTF-8 text, in bytes.
    struct Span {
        std::size_t offset = 0;
        std::size_t length = 0;
        bool operator==(const Span&) const = default;
    };
    struct Match {
        std::vector<std::optional<Span>> groups;  // 0 is the whole match; an unmatched group is absent
        bool operator==(const Match&) const = default;
    };

    // Every match in `text`, leftmost first, each one searched from where the previous one ended.
    std::vector<Match> matches(std::string_view text) const;

    // `text` with every match replaced by `replacement`, in which "$n" stands for group n and "\\$"
    // for a dollar sign (ICU's replacement syntax); `text` unchanged when nothing matches.
    std::string replacingAll(std::string_view text, std::string_view replacement) const;

private:
    struct Compiled;
    std::shared_ptr<const Compiled> compiled_;  // safe to share between threads; matchers are per call
};

}
