#pragma once
// One sample of how loaded the computer is (processor, memory, load average, free space on the
// volumes that matter), each figure graded fine, tight or critical, with the texts the status area
// shows and speaks. All pure; `MachineSampler` takes the samples.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct MachineStats {
    enum class Level { fine = 0, tight = 1, critical = 2 };
    // Nothing outside 0...2.
    static std::optional<Level> level(int rawValue);

    struct Volume {
        std::string name;
        std::string path;  // where the volume is mounted; identifies it
        std::int64_t total = 0;
        std::int64_t free = 0;
        double usedFraction() const;  // 0 for a volume without a size
        bool operator==(const Volume&) const = default;
    };

    // One graded figure: "CPU 45%", "DISK data 3.2G free".
    struct Reading {
        std::string label;
        std::optional<std::string> detail;
        std::string value;
        Level level = Level::fine;
        std::string text() const;  // label, detail and value joined with spaces
        bool operator==(const Reading&) const = default;
    };

    struct Summary {
        static constexpr const char* readingText = "Reading the machine…";

        std::optional<Reading> lead;     // the most pressing graded figure
        std::vector<Reading> moreShort;  // the other graded figures
        std::vector<Reading> rest;       // figures that are fine
        bool reading = false;            // nothing graded and no processor figure yet

        Level level() const;
        std::optional<std::string> more() const;  // "+2 more"
        std::string text() const;
        std::string spoken() const;
        bool operator==(const Summary&) const = default;
    };

    std::optional<double> cpu;  // busy fraction since the previous sample; none on the first
    int cores = 0;
    std::int64_t memoryUsed = 0;
    std::int64_t memoryTotal = 0;
    double load = 0;  // one-minute load average
    std::vector<Volume> volumes;

    double memoryFraction() const;
    Level memoryLevel() const;
    Level cpuLevel() const;
    static Level level(const Volume& volume);
    Level worstLevel() const;
    Summary summary() const;

    // 0.456 gives "46%"; the fraction is held to 0...1 first.
    static std::string percent(double fraction);
    // Decimal units: "1000 MB", "10.0 GB", "10 GB", "2.0 TB".
    static std::string bytes(std::int64_t count);
    // The same bands, short: "512M", "3.2G", "12G", "2.0T".
    static std::string compact(std::int64_t count);
    // Binary units, both in the total's: "8/16G", "4.0/8.0G", "256/512M".
    static std::string compact(std::int64_t used, std::int64_t of);
    // Binary units: "512 MB", "4.0 GB", "16 GB".
    static std::string memory(std::int64_t count);

    bool operator==(const MachineStats&) const = default;
};
