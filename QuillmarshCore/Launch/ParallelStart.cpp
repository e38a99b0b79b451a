/*
 * Decides whether starting several agents at once should first be put to the person. `assess`
 * collects reasons: more than `unasked` agents, memory graded above fine or too little free memory
 * at `memoryPerAgent` each, a graded processor, and load at or above the core count. It adds a
 * line about running agents only when another reason already exists. It then describes the machine
 * and offers a smaller count, capped by `unasked` and by how many agents fit in free memory.
 */
#include "QuillmarshCore/Launch/ParallelStart.h"

#include "Platform/Text.h"

#include <algorithm>
#include <cstdio>

namespace ParallelStart {
namespace {

// Formats the load average with one decimal.
std::string tenths(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

}

Assessment assess(int starting, int running, const std::optional<MachineStats>& stats) {
    Assessment assessment{starting, running, {}, std::nullopt, std::nullopt};
    auto& reasons = assessment.reasons;
    if (starting > unasked)
        reasons.push_back("That is " + std::to_string(starting) + " agents at once. Up to " + std::to_string(unasked) +
                          " start without asking.");

    std::optional<std::int64_t> fits;
    if (stats && stats->memoryTotal > 0) {
        auto free = stats->memoryTotal - stats->memoryUsed;
        // Integer division: 5e9 bytes free fits 2 agents. A negative free figure counts as 0.
        fits = std::max<std::int64_t>(free, 0) / memoryPerAgent;
        // When memory is already graded, the general memory reason is used in place of the
        // per-agent estimate, so the two never both appear.
        if (stats->memoryLevel() != MachineStats::Level::fine)
            reasons.push_back("Memory is " + MachineStats::percent(stats->memoryFraction()) + " used, with " +
                              MachineStats::bytes(free) + " free.");
        else if (*fits < starting)
            reasons.push_back(std::to_string(starting) + " agents with their builds are about " +
                              MachineStats::bytes(starting * memoryPerAgent) + " (" +
                              MachineStats::bytes(memoryPerAgent) + " each, an estimate), and " +
                              MachineStats::bytes(free) + " of memory is free.");
    }
    if (stats && stats->cpu && stats->cpuLevel() != MachineStats::Level::fine)
        reasons.push_back("The processor is at " + MachineStats::percent(*stats->cpu) + ".");
    // For example, a load of 8.0 on 8 cores. A core count of zero skips this check.
    if (stats && stats->cores > 0 && stats->load >= stats->cores)
        reasons.push_back("Load is " + tenths(stats->load) + " on " + std::to_string(stats->cores) +
                          " cores, so work is already queuing.");
    // This line only adds context and never by itself makes the assessment ask.
    if (!reasons.empty() && running > 0)
        reasons.push_back(running == 1 ? "1 agent is already in its session here."
                                       : std::to_string(running) + " agents are already in their sessions here.");

    // The machine line is built whenever stats exist, even when there is no reason to ask.
    if (stats) {
        std::vector<std::string> parts{std::to_string(stats->cores) + " cores, load " + tenths(stats->load)};
        if (stats->cpu) parts.push_back("CPU " + MachineStats::percent(*stats->cpu));
        parts.push_back("memory " + MachineStats::bytes(stats->memoryUsed) + " of " +
                        MachineStats::bytes(stats->memoryTotal));
        assessment.machine = Text::joined(parts, " · ");
    }

    // With 5e9 bytes free, `fits` is 2 and 2 is offered, so starting 4 sets `fewer` to 2. A `fits`
    // of 0 still offers 1. Without memory figures the cap is `unasked`.
    auto cap = fits ? std::min<std::int64_t>(*fits, unasked) : unasked;
    auto offered = int(std::max<std::int64_t>(cap, 1));
    if (!reasons.empty() && offered < starting) assessment.fewer = offered;
    return assessment;
}

}
