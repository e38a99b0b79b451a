#pragma once
// Which channel (`ChannelSource`), which of its events (`ChannelRead`) and which message
// (`ChannelPost`), and the service routes they make (`ItemChannelRoutes`). Plain values and pure
// functions.
//
// Every route names the log, and the work-session routes a session, as one path segment: "", "."
// and ".." would name another route (and carry the token there), so they throw `APIError` `invalid`
// before anything is sent. Query values and segments keep Unicode letters, marks and numbers and
// "-._~"; every other character is percent-encoded.
#include "Platform/EnumWords.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace Pennoak {
struct RunSummary;
}

struct ChannelSource {
    std::string item;  // the log's number on its board, in decimal
    std::optional<std::string> board = std::nullopt;
    std::optional<std::string> run = std::nullopt;  // the unattended run whose channel is meant

    // The channel of an unattended run: its log's number and its id, no board (`run` names the field).
    static ChannelSource ofRun(const Pennoak::RunSummary& summary);
    static ChannelSource log(std::int64_t number, std::string board);

    // What stores file the channel under: the run id, else "item:" with "<board>/" and the number.
    std::string key() const;
    bool operator==(const ChannelSource&) const = default;
};

struct ChannelRead {
    struct Tail {  // the latest events, at most `count` (1 to 200)
        std::int64_t count = 0;
        bool operator==(const Tail&) const = default;
    };
    struct Since {  // the events after `sequence`; a `wait` of 1 or more asks for a long poll
        std::int64_t sequence = 0;
        std::int64_t wait = 0;
        bool operator==(const Since&) const = default;
    };
    std::variant<Tail, Since> value;

    static ChannelRead tail(std::int64_t count) { return {Tail{count}}; }
    static ChannelRead since(std::int64_t sequence, std::int64_t wait) { return {Since{sequence, wait}}; }
    bool operator==(const ChannelRead&) const = default;
};

enum class ChannelPostKind { message, wrapUp };

template <>
struct EnumWords<ChannelPostKind> {
    static constexpr std::pair<ChannelPostKind, std::string_view> cases[] = {{ChannelPostKind::message, "message"},
                                                                             {ChannelPostKind::wrapUp, "wrap_up"}};
};

struct ChannelPost {
    using Kind = ChannelPostKind;
    // The longest text, in characters, a message may have; the sessions store refuses a longer one.
    static constexpr std::size_t limit = 8000;

    std::string text;
    Kind kind = Kind::message;
    std::optional<std::string> session = std::nullopt;  // the work session it is addressed to
    std::optional<std::string> key = std::nullopt;      // the caller's own key, sent along
    bool operator==(const ChannelPost&) const = default;
};

namespace ItemChannelRoutes {

// `text` for one path segment or query value.
std::string safe(std::string_view text);

// Relative to the service's base address, with their query strings.
std::string sessions(const ChannelSource& source);
std::string channel(const ChannelSource& source, const ChannelRead& read, bool heartbeats);
std::string post(const ChannelSource& source);  // without the run: it goes in the body
std::string open(const ChannelSource& source);  // without the run
std::string session(std::string_view item, std::string_view workSession, bool renew);
// The log's run record: the board (never the run), then `after` when at least 1, then `limit`
// clamped to 1...500.
std::string run(const ChannelSource& source, std::optional<std::int64_t> after = std::nullopt,
                std::optional<std::int64_t> limit = std::nullopt);

}
