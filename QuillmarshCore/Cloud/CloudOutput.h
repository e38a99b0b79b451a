#pragma once
// Finds a cloud session's link in the raw output of the terminal that started it: the agent tool
// prints it on a line that begins "View:". A bounded tail of the output is searched again as each
// chunk arrives, so a link cut between two chunks is found once the rest comes. Pure values.
#include "QuillmarshCore/Launch/CloudSession.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct CloudOutput {
    static constexpr std::size_t tailBytes = 16'384;

    std::string recent;                    // the tail not yet searched to a result
    std::optional<CloudSession> session;  // once found, never changes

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
