#pragma once
// The pacing of the long poll that follows one channel while the person watches it: the loop (in
// the application) calls the sessions store's `follow` with `wait`, measures the step and asks
// `after` how long to pause before the next call, or whether to stop. One counter, no clock.
#include "QuillmarshCore/Channel/TarnSessions.h"

#include <cstdint>
#include <optional>

struct ChannelFollow {
    static constexpr std::int64_t wait = 20;  // seconds, the long poll's wait
    static constexpr double firstDelay = 2;
    static constexpr double longestDelay = 60;
    static constexpr double idleDelay = 3;

    std::int64_t failures = 0;  // failed steps in a row

    // Whether a follow loop should run: sessions on screen, the channel route answering, the run live.
    static bool follows(bool showing, bool hasFeed, bool live) { return showing && hasFeed && live; }
    // The pause in seconds before the next `follow`; nothing when following is to stop. Failures in a
    // row pause 2, 4, 8, 16, 32 and then 60 s; an empty read that came back in under a second, 3 s.
    std::optional<double> after(const TarnSessions::Step& step, double seconds);

    bool operator==(const ChannelFollow&) const = default;
};
