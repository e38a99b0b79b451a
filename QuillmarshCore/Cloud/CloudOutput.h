#pragma once
// Finds a cloud session's link in the raw output of the terminal that started it: the agent tool
// prints it on a line that begins "View:". The output is read as one stream, each byte once: where
// the reading stands is kept between chunks (a character or an escape sequence cut in two, the
// line's start, a link whose end has not come), so a link cut between chunks is found once the
// rest comes, and the same link is found however the terminal cuts its output. Pure values.
#include "QuillmarshCore/Launch/CloudSession.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct CloudOutput {
    // The longest link kept while its end has not come; a longer one is never taken.
    static constexpr std::size_t tailBytes = 16'384;

    // Where the reading stands after the last chunk.
    struct Scan {
        enum class Escape : std::uint8_t { none, started, control, command, commandEscape };
        enum class Line : std::uint8_t { start, inside, marker, gap, link };
        Escape escape = Escape::none;  // inside which escape sequence
        Line line = Line::start;       // at a line's start, past it, in "View:", before or in the link
        std::uint8_t matched = 0;      // letters of "View:" read so far
        std::string pending;           // the first bytes of a character the chunk cut in two
        bool operator==(const Scan&) const = default;
    };

    std::string recent;                    // the link read after "View:" while its end has not come
    std::optional<CloudSession> session;  // once found, never changes
    Scan scan;

    // The session when this chunk completed its link; nothing before, and nothing ever after.
    std::optional<CloudSession> feed(std::string_view bytes);

    // (Named apart from the field `session`, which C++ cannot share a name with.)
    // The first "View:" at a line's start followed by a cloud session's link that something
    // follows (a link at the very end may still be on its way). A link ends at white space, ESC,
    // BEL or where an escape sequence stood, so a colour reset after it never joins what follows.
    static std::optional<CloudSession> sessionIn(std::string_view in);
    // `text` without terminal escape sequences (control sequences, operating-system commands and
    // two-character escapes).
    static std::string strip(std::string_view text);

    bool operator==(const CloudOutput&) const = default;
};
