#pragma once
// Whether the computer can take several agents starting at once: the reasons to ask the person
// first (none: start without asking), a line describing the machine, and a smaller number of
// agents to offer instead. Pure; the desktop application asks and starts the agents.
#include "QuillmarshCore/Launch/MachineStats.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ParallelStart {

inline constexpr int unasked = 3;                              // start without asking up to this many
inline constexpr std::int64_t memoryPerAgent = 2'000'000'000;  // an agent with its builds, estimated
inline constexpr std::chrono::seconds setupWait{120};          // for the caller that starts them
inline constexpr std::chrono::seconds gap{2};

struct Assessment {
    int count = 0;    // agents to start
    int running = 0;  // agents already in their sessions here
    std::vector<std::string> reasons;
    std::optional<std::string> machine;  // "8 cores, load 3.2 · CPU 45% · memory 12 GB of 16 GB"
    std::optional<int> fewer;            // a smaller number to offer

    bool asks() const { return !reasons.empty(); }
    bool operator==(const Assessment&) const = default;
};

Assessment assess(int starting, int running, const std::optional<MachineStats>& stats);

}
