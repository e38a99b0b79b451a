/*
 * Grades one machine sample and turns it into texts for display and speech. `cpuLevel`,
 * `memoryLevel` and the static volume `level` each compare one figure with fixed thresholds, and
 * `worstLevel` takes the highest of them. `summary` builds a `Reading` for every figure, sorts the
 * graded ones by severity to pick a lead, and keeps fine figures in `rest`. The formatting helpers
 * print byte counts in decimal bands (`bytes`, one-count `compact`) or binary units (two-count
 * `compact`, `memory`) through `snprintf`. No state is kept between calls.
 */
#include "QuillmarshCore/Launch/MachineStats.h"

#include "Platform/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Binary units, used only by the two-count `compact` and by `memory`. The decimal bands divide by
// powers of ten instead.
constexpr double mebi = 1048576.0;
constexpr double gibi = 1073741824.0;

std::string formatted(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

std::string formatted(const char* format, double first, double second) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, format, first, second);
    return buffer;
}

// Decimal bands shared by `bytes` and the one-count `compact`.
std::string decimalBands(std::int64_t count, const char* mega, const char* gigaTenth, const char* giga,
                         const char* teraTenth) {
    // A negative count prints as zero in the smallest band rather than as a negative figure.
    if (count < 0) return formatted(mega, 0.0);
    auto n = double(count);
    // 512,000,000 gives "512 MB". 999,999,999 rounds to "1000 MB" rather than moving to the next
    // band.
    if (count < 1'000'000'000) return formatted(mega, n / 1e6);
    // The inclusive bound keeps one decimal up to 10 GB. 3,200,000,000 gives "3.2 GB", and
    // 9,999,999,999 rounds to "10.0 GB"; 10,000,000,000 then falls to the next line as "10 GB".
    if (count <= 9'999'999'999) return formatted(gigaTenth, n / 1e9);
    if (count < 1'000'000'000'000) return formatted(giga, n / 1e9);
    return formatted(teraTenth, n / 1e12);
}

}

std::optional<MachineStats::Level> MachineStats::level(int rawValue) {
    // Maps any stored integer only to a declared level and nothing else.
    if (rawValue < 0 || rawValue > 2) return std::nullopt;
    return Level(rawValue);
}

// A total of zero or less gives 0, so there is never a division by zero.
double MachineStats::Volume::usedFraction() const { return total <= 0 ? 0 : double(total - free) / double(total); }

std::string MachineStats::Reading::text() const {
    // The detail sits between label and value, as in "DISK data 3.2G free".
    return detail ? label + " " + *detail + " " + value : label + " " + value;
}

MachineStats::Level MachineStats::Summary::level() const { return lead ? lead->level : Level::fine; }

std::optional<std::string> MachineStats::Summary::more() const {
    if (moreShort.empty()) return std::nullopt;
    // Counts only `moreShort`, not the lead: a lead plus two other graded figures gives "+2 more".
    return "+" + std::to_string(moreShort.size()) + " more";
}

// Shows the lead with a warning sign, then the count of the other graded figures, then the fine
// ones, joined by two spaces. While `reading` is set, only the placeholder text is shown.
std::string MachineStats::Summary::text() const {
    if (reading) return readingText;
    std::vector<std::string> parts;
    if (lead) parts.push_back("⚠ " + lead->text());
    if (auto extra = more()) parts.push_back(*extra);
    for (const auto& fine : rest) parts.push_back(fine.text());
    return Text::joined(parts, "  ");
}

// Unlike `text`, names every graded figure in full with its grade word instead of folding
// `moreShort` into a count.
std::string MachineStats::Summary::spoken() const {
    if (reading) return "Machine: reading the machine";
    std::vector<std::string> parts;
    auto graded = [&](const Reading& reading) {
        // Used only for the lead and `moreShort`, which are never fine, so anything below critical
        // is read as "running short".
        parts.push_back(reading.text() + ", " + (reading.level == Level::critical ? "critical" : "running short"));
    };
    if (lead) graded(*lead);
    for (const auto& reading : moreShort) graded(reading);
    for (const auto& fine : rest) parts.push_back(fine.text());
    return "Machine: " + Text::joined(parts, "; ");
}

double MachineStats::memoryFraction() const { return memoryTotal <= 0 ? 0 : double(memoryUsed) / double(memoryTotal); }

MachineStats::Level MachineStats::memoryLevel() const {
    if (memoryTotal <= 0) return Level::fine;
    auto fraction = memoryFraction();
    // 13 of 16 GB is 0.8125, which grades tight; 15 of 16 is 0.9375, which grades critical.
    return fraction >= 0.92 ? Level::critical : fraction >= 0.8 ? Level::tight : Level::fine;
}

MachineStats::Level MachineStats::cpuLevel() const {
    // There is no processor figure on the first sample, so it grades fine.
    if (!cpu) return Level::fine;
    return *cpu >= 0.95 ? Level::critical : *cpu >= 0.8 ? Level::tight : Level::fine;
}

MachineStats::Level MachineStats::level(const Volume& volume) {
    // Uses decimal gigabytes of free space, whatever the volume's size. 3.2e9 free is critical,
    // 12e9 is tight, and 20e9 or more is fine.
    auto gigabytes = double(volume.free) / 1e9;
    return gigabytes < 5 ? Level::critical : gigabytes < 20 ? Level::tight : Level::fine;
}

MachineStats::Level MachineStats::worstLevel() const {
    // `max` works because the enum values rise with severity.
    auto worst = std::max(cpuLevel(), memoryLevel());
    for (const auto& volume : volumes) worst = std::max(worst, level(volume));
    return worst;
}

MachineStats::Summary MachineStats::summary() const {
    Reading processor{"CPU", std::nullopt, cpu ? percent(*cpu) : "—", cpuLevel()};
    Reading memoryReading{"MEM", std::nullopt, compact(memoryUsed, memoryTotal), memoryLevel()};

    auto sorted = volumes;
    // The stable sort by free space puts the fullest volume first and keeps input order among
    // ties. That first volume is the one shown in `rest` when no volume is graded.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Volume& a, const Volume& b) { return a.free < b.free; });
    std::vector<Reading> graded;
    if (processor.level != Level::fine) graded.push_back(processor);
    if (memoryReading.level != Level::fine) graded.push_back(memoryReading);
    bool volumeGraded = false;
    for (const auto& volume : sorted)
        if (auto grade = level(volume); grade != Level::fine) {
            graded.push_back({"DISK", volume.name, compact(volume.free) + " free", grade});
            volumeGraded = true;
        }
    // Sorts in descending order of level, and stability keeps CPU, memory, then volumes within
    // each level. With a tight CPU and a critical disk, the disk leads and the CPU goes to
    // `moreShort`.
    std::stable_sort(graded.begin(), graded.end(),
                     [](const Reading& a, const Reading& b) { return a.level > b.level; });

    Summary summary;
    if (!graded.empty()) {
        summary.lead = graded.front();
        summary.moreShort.assign(graded.begin() + 1, graded.end());
    }
    if (processor.level == Level::fine) summary.rest.push_back(processor);
    if (memoryReading.level == Level::fine) summary.rest.push_back(memoryReading);
    // Adds at most one fine DISK entry, for the volume with the least free space, and only when no
    // volume was graded.
    if (!volumeGraded && !sorted.empty())
        summary.rest.push_back({"DISK", std::nullopt, compact(sorted.front().free) + " free", Level::fine});
    // True only on a sample with nothing graded and no processor figure yet.
    summary.reading = graded.empty() && !cpu;
    return summary;
}

std::string MachineStats::percent(double fraction) {
    // The clamp turns 1.3 into "100%" and a negative fraction into "0%".
    auto held = std::clamp(fraction, 0.0, 1.0);
    return std::to_string(std::lround(held * 100)) + "%";
}

std::string MachineStats::bytes(std::int64_t count) {
    return decimalBands(count, "%.0f MB", "%.1f GB", "%.0f GB", "%.1f TB");
}

std::string MachineStats::compact(std::int64_t count) {
    return decimalBands(count, "%.0fM", "%.1fG", "%.0fG", "%.1fT");
}

// Both figures use the unit chosen by the total. 8 of 16 GiB gives "8/16G", a total of 8 GiB gives
// "4.0/8.0G", and a total under 1 GiB is shown in M.
std::string MachineStats::compact(std::int64_t used, std::int64_t of) {
    // A negative used figure shows as 0, and a negative total prints as 0M.
    auto shown = double(std::max<std::int64_t>(used, 0));
    if (of < 0) return formatted("%.0f/%.0fM", shown / mebi, 0.0);
    auto total = double(of);
    if (total >= 10 * gibi) return formatted("%.0f/%.0fG", shown / gibi, total / gibi);
    if (total >= gibi) return formatted("%.1f/%.1fG", shown / gibi, total / gibi);
    return formatted("%.0f/%.0fM", shown / mebi, total / mebi);
}

std::string MachineStats::memory(std::int64_t count) {
    // A negative count gives "0 MB" before any division.
    if (count < 0) return "0 MB";
    auto n = double(count);
    if (n >= 10 * gibi) return formatted("%.0f GB", n / gibi);
    if (n >= gibi) return formatted("%.1f GB", n / gibi);
    return formatted("%.0f MB", n / mebi);
}
