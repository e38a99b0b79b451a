#pragma once
// Turning the agents' transcript lines (one JSON event per line) into the lines a person reads in
// the run watcher, and cleaning every text taken from a run folder before it reaches a terminal:
// control characters out, tabs widened, keys and tokens masked. Nothing here fails: what cannot be
// read gives fewer lines or none.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace RunTranscript {

// Whether lines carry terminal escape sequences. Styled pieces are wrapped one by one, never nested.
struct Style {
    bool colour = false;

    std::string bold(std::string_view text) const;
    std::string dim(std::string_view text) const;
    std::string red(std::string_view text) const;

    bool operator==(const Style&) const = default;
};

// `text` without control characters (C0 but the line feed, DEL, C1), each tab as four spaces, and
// the service's keys, GitHub's tokens and Anthropic's API keys cut to their prefix and "…".
std::string clean(std::string_view text);

// The terminal lines for one transcript line: possibly none, possibly empty lines among them.
std::vector<std::string> lines(std::string_view line, const Style& style);

// `text` when it has at most `limit` user-perceived characters, else its first `limit` - 1 and "…".
std::string cut(std::string_view text, std::size_t limit);

// The first non-empty line of `text`, without blanks at either end; empty when there is none.
std::string firstLine(std::string_view text);

}
