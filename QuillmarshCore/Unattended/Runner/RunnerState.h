#pragma once
// What the local runner is doing as the person sees it, how long to wait before starting again a
// runner that ended on its own, and the sentence that says how it ended.
#include "Platform/Iso8601.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct RunnerState {
    enum class Kind { running, restarting, stopped, off, checking };

    Kind kind = Kind::off;
    std::int32_t pid = 0;  // running
    Date since{};          // running
    Date at{};             // restarting: when it starts again
    std::string reason;    // restarting, stopped
    int attempt = 0;       // restarting: consecutive unexpected ends

    static RunnerState running(std::int32_t pid, Date since);
    static RunnerState restarting(Date at, std::string reason, int attempt);
    static RunnerState stopped(std::string reason);
    static RunnerState off();
    static RunnerState checking();

    bool isRunning() const { return kind == Kind::running; }
    bool isLive() const { return kind == Kind::running || kind == Kind::restarting; }

    bool operator==(const RunnerState&) const = default;
};

struct RunnerBackoff {
    double base = 2;          // seconds before the first restart
    double cap = 300;         // the longest wait
    double stableAfter = 60;  // a run this long counts as healthy

    static RunnerBackoff standard() { return {}; }

    // The count of consecutive unexpected ends after one more, which ran for `ranFor` seconds.
    int failures(int after, double ranFor) const;
    // Seconds to wait before the next start.
    double delay(int failures) const;

    bool operator==(const RunnerBackoff&) const = default;
};

namespace RunnerExit {

// "Exited with code 3: <last line>" or "Ended by signal 15." (the line cut to 240 characters).
std::string sentence(std::int32_t status, bool signalled, const std::optional<std::string>& lastLine);
// The refusal when the runner refused to start (not signalled), else the sentence above with the
// last non-blank line.
std::string sentence(std::int32_t status, bool signalled, const std::vector<std::string>& lines);
// "The runner says this Mac can't launch cloud sessions yet: <reasons>." from the last such line
// and the "  - " lines right after it; nothing without both.
std::optional<std::string> refusal(const std::vector<std::string>& lines);

}
