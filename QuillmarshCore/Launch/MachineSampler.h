#pragma once
// Takes samples of the machine for `MachineStats`. The figures come from a `Host`: the real one
// reads Linux's own counters (/proc/stat, /proc/meminfo, getloadavg, statvfs), and a test can hand
// in its own. Sampling never fails: a figure that cannot be read is absent or 0, a folder that is
// missing or whose volume cannot be read is left out.
//
// The processor figure is the busy share of the ticks since the previous sample, so the sampler
// keeps the previous ticks; `sample` may be called from any thread, and reading, comparing and
// storing them happen together under one lock.
#include "QuillmarshCore/Launch/MachineStats.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class MachineSampler {
public:
    struct Ticks {
        std::uint64_t busy = 0;
        std::uint64_t total = 0;  // busy and idle
        bool operator==(const Ticks&) const = default;
    };
    struct Memory {
        std::int64_t used = 0;
        std::int64_t total = 0;
    };
    // What the platform tells about the volume a folder lies on.
    struct VolumeFacts {
        std::string name;                           // empty when the volume has none
        std::string path;                           // where it is mounted
        std::optional<std::int64_t> total;          // capacity in bytes
        std::optional<std::int64_t> importantFree;  // what a person's own files may still take
        std::optional<std::int64_t> free;           // available capacity
    };
    struct Host {
        std::function<std::optional<Ticks>()> processorTicks;
        std::function<int()> cores;
        std::function<std::optional<std::int64_t>()> memoryUsed;  // none when it cannot be read
        std::function<std::int64_t()> memoryTotal;
        std::function<std::optional<double>()> load;  // the one-minute load average
        // None for a folder whose volume cannot be read.
        std::function<std::optional<VolumeFacts>(const std::filesystem::path&)> volume;

        // This computer, through Linux's counters.
        static Host thisMachine();
    };

    MachineSampler();
    explicit MachineSampler(Host host);

    MachineStats sample(const std::vector<std::filesystem::path>& paths);

private:
    Host host_;
    std::mutex lock_;
    std::optional<Ticks> lastTicks_;
};
